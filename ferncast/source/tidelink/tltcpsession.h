// The state of one TCP connection, shared by reference count between the receive path,
// the packet workers and the callers that send on it.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "hlock.h"
#include "tidelink/tlpacketencodeextrahead.h"

class TLTCPSession : public TLRefParam {
 public:
  TLTCPSession() = default;
  // Closes the socket it still owns (a session detached from a dropped connection).
  ~TLTCPSession() override;

  // Binds the session to a socket and starts cutting its stream anew.
  void Attach(TLSocket socket, const TLPacketEncodeExtraHead& codec);

  std::atomic<TLSocket> socket{kTLInvalidSocket};
  // Closes the socket when the session is destroyed (set when the connection was
  // dropped while others still held the session).
  std::atomic<bool> owns_socket{false};
  // Head and body buffers of the direct receive mode; used by the receive thread only.
  std::unique_ptr<TLDirectCutter> cutter;
  std::atomic<uint64_t> total_received{0};
  std::atomic<uint64_t> last_recv_ms{0};
  std::atomic<uint64_t> last_call_ms{0};
  // Packets and calls in progress on the session.
  std::atomic<int> in_progress{0};
  // The connection was dropped while the session was still in use.
  std::atomic<bool> closed{false};
  // Serialises SendPacket on the socket.
  HLock send_lock;
};

// Holds one reference to a session for a scope.
class TLSessionRef {
 public:
  TLSessionRef() = default;
  // Takes over a reference the caller already added.
  explicit TLSessionRef(TLTCPSession* session) : session_(session) {}
  TLSessionRef(TLSessionRef&& other) noexcept : session_(other.session_) { other.session_ = nullptr; }
  TLSessionRef& operator=(TLSessionRef&& other) noexcept {
    if (this != &other) {
      Reset();
      session_ = other.session_;
      other.session_ = nullptr;
    }
    return *this;
  }
  TLSessionRef(const TLSessionRef&) = delete;
  TLSessionRef& operator=(const TLSessionRef&) = delete;
  ~TLSessionRef() { Reset(); }
  void Reset() {
    if (session_) session_->Release();
    session_ = nullptr;
  }
  TLTCPSession* get() const { return session_; }
  TLTCPSession* operator->() const { return session_; }
  explicit operator bool() const { return session_ != nullptr; }

 private:
  TLTCPSession* session_ = nullptr;
};
