// The connection manager of one RPC client: the server list, connecting with a time-out,
// the socket, and the receive thread that reads it, reconnects after failures and drives
// the session's periodic work. What happens above the bytes is reached through
// TLIOClientCallBack, so the transport knows nothing of calls.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

#include "hiethread.h"
#include "hlock.h"
#include "hstring.h"
#include "tidelink/tlsocketio.h"

class TLIOClientCallBack {
 public:
  virtual ~TLIOClientCallBack() = default;
  // The connection is being dropped; clear close when the callee closes the socket itself.
  virtual void OnDisconnect(TLSocket socket, bool& close) = 0;
  // A connection has been made; starts the session (blocking when asked).
  virtual int OnConnected(TLSocket socket, const HString& server, int port, bool blocking) = 0;
  // Direct mode: the socket is readable and the callee reads it. 0 = fine.
  virtual int OnReadable(TLSocket socket) = 0;
  // Buffered mode: bytes the receive thread has read. 0 or -9 = fine.
  virtual int OnData(TLSocket socket, const uint8_t* data, uint64_t length) = 0;
  // Every turn of the receive loop while connected.
  virtual int OnTimer() = 0;
};

class TLIOClient;

class TLRecvThread : public HIEUtil::Thread {
 public:
  static constexpr size_t kMaxSockets = 1024;
  static constexpr size_t kBufferSize = 65536;

  explicit TLRecvThread(TLIOClient* manager) : manager_(manager) {}
  void Run() override;

  void AddSocket(TLSocket socket);
  void RemoveSocket(TLSocket socket);

 private:
  std::vector<TLSocket> Sockets();
  // Waits the reconnect delay plus jitter in 100 ms steps, leaving early when the manager
  // becomes connected or a disconnect begins.
  void WaitBeforeReconnect();

  TLIOClient* manager_;
  HLock m_lock;  // over the socket list
  std::vector<TLSocket> m_sockets;
};

class TLIOClient {
 public:
  explicit TLIOClient(TLIOClientCallBack* callback = nullptr);
  ~TLIOClient();  // Stop
  TLIOClient(const TLIOClient&) = delete;
  TLIOClient& operator=(const TLIOClient&) = delete;

  // Settings (copied from the client before each connect).
  // The callback is set before the first connect and never changes afterwards; the other
  // settings may be copied in again before each connect while the receive thread runs.
  TLIOClientCallBack* mp_callback;
  std::atomic<int> mi_connect_timeout_s{8};
  std::atomic<int> mi_reconnect_delay_ms{3000};
  std::atomic<int> mi_reconnect_jitter_ms{17000};
  std::atomic<int64_t> mi_rotation_delay_ms{30000};
  std::atomic<int> mi_idle_limit_s{180};
  std::atomic<bool> mb_no_delay{false};
  std::atomic<bool> mb_dns_query{true};
  std::atomic<bool> mb_on_demand{false};
  // false: the receive thread reads into its own buffer and calls OnData. Fixed before
  // the receive thread starts.
  std::atomic<bool> mb_direct_mode{true};

  // Marks that the next connect tries every entry; a changed list or port is resolved
  // anew and the connection is dropped at the next ConnectOnce.
  void SetServer(const HString& server_list, int port);
  // 0 connected, -2 not connected, -3 a disconnect is in progress.
  int Status();
  // 0, -2 (every attempt failed / on-demand without a connection), -3 (disconnecting),
  // -6 (no socket could be made).
  int ConnectOnce(bool force, bool reconnect);
  // Drops the current socket.
  void CloseSocket();
  // Ends the receive thread (waiting in 20 ms steps) and drops the socket.
  void Stop();
  // Lets the next connect proceed after a Stop.
  void ClearDisconnecting() { mb_disconnecting.store(false); }

  // The connection broke: the receive thread drops it at once, so that waiting calls
  // fail now; the next turn reconnects.
  void ConnectionFailed();
  // On-demand idle drop: marks the connection dropped for idleness and shuts it down.
  void DropForIdleness();

  TLSocket Socket() const { return mi_socket.load(); }
  bool IsConnected() const { return mb_connected.load(); }
  bool IsDisconnecting() const { return mb_disconnecting.load(); }
  // The local address of the connected socket, kept since the connect (under the lock).
  HString LocalAddress();
  HString ServerList();
  int Port();
  // The resolved entries and the current index (tests and tools).
  std::vector<HString> Addresses();
  size_t CurrentIndex();
  // The host name an address came from, or empty for a literal.
  HString HostOf(const HString& address);
  HLock& Lock() { return m_lock; }
  bool ReceiveThreadRunning() const { return mb_thread_running.load(); }

  // Pieces of the server list rules (exposed for tests).
  static bool IsLiteralEntry(const HString& entry);
  // Splits "host:port" when the text after the last ":" is all digits (and the entry has a
  // "."): host and port; otherwise the text and the default port. ipv6 is set for entries
  // without any ".".
  static void SplitEntry(const HString& entry, int default_port, HString& host, int& port, bool& ipv6);

 private:
  friend class TLRecvThread;
  void Resolve();          // under m_lock
  void CloseSocketLocked();
  // 0 connected (out holds the socket), -2 the attempt failed, -6 no socket.
  int TryEntry(size_t index, TLSocket& out);
  void ThreadEnded();

  HLock m_lock;
  std::atomic<TLSocket> mi_socket{kTLInvalidSocket};
  std::atomic<bool> mb_connected{false};
  std::atomic<bool> mb_disconnecting{false};
  std::atomic<bool> mb_idle_dropped{false};
  HString mstr_server_list;
  int mi_port = 0;
  bool mb_server_set = false;
  std::vector<HString> mvt_addresses;
  size_t mi_index = 0;
  std::map<HString, HString> m_host_of;
  uint64_t mi_fail_time_ms = 0;
  bool mb_try_all = false;
  HString mstr_local_address;

  std::mutex m_thread_mutex;  // over the thread handle and control
  HIEUtil::Handle<TLRecvThread> m_thread;
  HIEUtil::ThreadControl m_control;
  bool mb_joinable = false;
  std::atomic<bool> mb_thread_running{false};
};
