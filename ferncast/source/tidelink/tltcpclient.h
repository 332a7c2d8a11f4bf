// One RPC client: the object an application creates per server, configures, connects
// and calls through. It owns the connection manager (TLIOClient), the session-and-call
// manager (TLClientRecvBufferMgrV2) and their threads.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "hlock.h"
#include "hstring.h"
#include "tidelink/tlcallobject.h"

class TLIOClient;
class TLClientRecvBufferMgrV2;

// Who made a call that the server sends to the client.
struct TLCallInfo {
  HString call_id;
  HString from_id;
  HString client_id;
  HString client_name;
};

// The application's side of a client: connection events and calls from the server.
class TLTCCallback {
 public:
  virtual ~TLTCCallback() = default;
  // Serves a call from the server; may fill the call's answer sections.
  virtual int OnCall(TLCallObject& call, const TLCallInfo& info) { return -123456; }
  // A blocking connect and handshake has succeeded.
  virtual int OnConnected() { return 0; }
  // 1: the ready session was lost; 2: the session has become ready.
  virtual int OnState(int event) { return -123456; }
  virtual int OnOther(int a, int b, void* c) { return -123456; }
};

// An interface handler registered with a client: serves one kind of server call and
// answers -200 for calls it does not serve.
class TLCallHandler {
 public:
  virtual ~TLCallHandler() = default;
  virtual int Serve(TLCallObject& call, const TLCallInfo& info) = 0;
};

// Settings of a client, with their defaults. Set them before the first Connect.
struct TLClientSettings {
  HString server_list{u"127.0.0.1"};
  int port = 20000;
  HString client_id;  // "M" + 32 upper-case hex digits of a new GUID
  HString client_name;
  bool on_demand = false;
  int idle_limit_s = 180;
  int rotation_delay_s = 30;
  int handshake_time_s = 60;  // 20 when 0 or less
  int connect_timeout_s = 8;
  int reconnect_delay_ms = 3000;
  int reconnect_jitter_ms = 17000;
  bool no_delay = false;
  bool dns_query = true;
  // Request data, request buffer, answer data, answer buffer. A request-data default of
  // 0 means that no session is opened.
  int32_t default_ciphers[4] = {13, 13, 13, 13};
  bool inner_log = true;
  int inner_log_level = 0;
  bool inner_log_echo = false;
  HString inner_log_suffix;
  bool file_download_client = false;
  bool direct_mode = true;  // receive straight into the session's buffers

  TLClientSettings();
};

class TLTCPClient : public TLCallTransport {
 public:
  TLTCPClient();
  ~TLTCPClient() override;
  TLTCPClient(const TLTCPClient&) = delete;
  TLTCPClient& operator=(const TLTCPClient&) = delete;

  TLClientSettings settings;

  void SetServer(const HString& server_list, int port) {
    settings.server_list = server_list;
    settings.port = port;
  }
  void SetClientId(const HString& id) { settings.client_id = id; }
  void SetCallback(TLTCCallback* callback);
  TLTCCallback* Callback();
  // Handlers are asked in the order added, before the callback. The client does not own them.
  void AddHandler(TLCallHandler* handler);
  std::vector<TLCallHandler*> Handlers();

  // Connects and opens the session (blocking): 0, -2, -3, -6, or a handshake result.
  int Connect(bool force = false);
  // Stops the receive thread and drops the connection; 0.
  int Disconnect();
  // The entry of generated proxies: -26 before Connect, -2 not connected, -17 session not
  // ready, otherwise the call's result.
  int Call(TLCallObject& call, const HString& target) override;
  int Call(TLCallObject& call) { return Call(call, HString()); }

  // The session state (TLSessionState), 0 before Connect.
  int SessionState();
  // The local address of the connection while the session is ready, else empty.
  HString LocalAddress();
  // Tick (ms) at which the last session became ready; 0 before.
  uint64_t ReadyTimeMs() const { return mi_ready_time_ms.load(); }
  void NoteReady(uint64_t tick_ms) { mi_ready_time_ms.store(tick_ms); }

  TLIOClient* IOClient() { return mp_io.get(); }
  TLClientRecvBufferMgrV2* Manager() { return mp_mgr.get(); }

 private:
  HLock m_connect_lock;
  HLock m_callback_lock;
  TLTCCallback* mp_callback = nullptr;
  std::vector<TLCallHandler*> m_handlers;
  bool mb_connected_before = false;
  std::unique_ptr<TLClientRecvBufferMgrV2> mp_mgr;
  std::unique_ptr<TLIOClient> mp_io;
  std::atomic<bool> mb_created{false};
  std::atomic<uint64_t> mi_ready_time_ms{0};
};

// "M" followed by the 32 upper-case hexadecimal digits of a new GUID.
HString TLNewClientId();
