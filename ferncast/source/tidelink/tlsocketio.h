// The thin socket seam of the RPC framework: the few socket operations the portable
// code needs, implemented per platform in tlsocketio_win.cpp / tlsocketio_posix.cpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// A socket handle (SOCKET on Windows, a descriptor elsewhere), widened to one type.
using TLSocket = intptr_t;
constexpr TLSocket kTLInvalidSocket = -1;

enum class TLSendStatus { kSent, kWouldBlock, kFailed };

struct TLSendResult {
  TLSendStatus status;
  size_t sent;  // bytes accepted when status is kSent
};

// Where the send loop writes: a non-blocking socket, or a fake in tests.
class TLByteSink {
 public:
  virtual ~TLByteSink() = default;
  virtual TLSendResult Send(const uint8_t* data, size_t length) = 0;
  virtual void ShutdownBoth() = 0;
  virtual void SleepMs(uint32_t ms) = 0;
};

// A sink that keeps everything sent to it: packets on the wire as bytes, for tests, fuzz
// seeds and captures.
class TLMemorySink : public TLByteSink {
 public:
  TLSendResult Send(const uint8_t* data, size_t length) override {
    bytes.insert(bytes.end(), data, data + length);
    return {TLSendStatus::kSent, length};
  }
  void ShutdownBoth() override {}
  void SleepMs(uint32_t) override {}
  std::vector<uint8_t> bytes;
};

// A sink over one non-blocking socket.
class TLSocketSink : public TLByteSink {
 public:
  explicit TLSocketSink(TLSocket socket) : socket_(socket) {}
  TLSendResult Send(const uint8_t* data, size_t length) override;
  void ShutdownBoth() override;
  void SleepMs(uint32_t ms) override;

 private:
  TLSocket socket_;
};
