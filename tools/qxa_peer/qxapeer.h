// A test server of the RPC protocol, built on the client's own framework: accepts
// connections, performs the server side of the session handshake, sends heartbeats,
// answers calls through registered handlers and can call the client back. Fault options
// make it misbehave on purpose. Kinds of server (management, Kesto server, repeater) are
// handlers added to it.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tidelink/tlcallobject.h"
#include "tidelink/tlpacketencodeextrahead.h"
#include "tidelink_gen/tlrecords.h"

struct QXPeerOptions {
  std::string host = "127.0.0.1";
  int port = 0;                 // 0: any free port (see QXPeerServer::Port)
  std::string key_text;         // the offered "N:E" in hex; empty: a new pair at start
  int heartbeat_s = 60;         // sent in the session answer; the peer beats at this interval
  int forced_cipher = -1;       // >= 0: the session answer forces this data cipher
  int refuse_session = 0;       // non-zero: the session answer's result
  bool no_key_offer = false;    // never answer a hello
  bool no_session_answer = false;
  int drop_after = 0;           // > 0: drop a connection when it has received this many packets
  int answer_delay_ms = 0;      // wait before answering each call
  int call_error = 0;           // non-zero: every answer carries this error code
  bool inline_answers = false;  // serve calls on the reading thread (one at a time per connection)
};

// A kind of call the peer serves. Serve returns the handler result for the answer's
// header, or -200 when it does not serve the call; it may fill call.answer_data.
class QXPeerHandler {
 public:
  virtual ~QXPeerHandler() = default;
  virtual int Serve(const TLCallHeader& header, TLCallObject& call, const std::string& client_id) = 0;
};

class QXPeerServer {
 public:
  explicit QXPeerServer(QXPeerOptions options = {});
  ~QXPeerServer();
  QXPeerServer(const QXPeerServer&) = delete;
  QXPeerServer& operator=(const QXPeerServer&) = delete;

  // Listens and starts accepting: 0, or -1 (the port cannot be bound), -2 (bad key).
  int Start();
  // Closes every connection and stops accepting.
  void Stop();
  int Port() const { return mi_port; }
  const std::string& KeyText() const { return mstr_key; }

  void AddHandler(std::shared_ptr<QXPeerHandler> handler);
  // Per-call answer delays (tests): set before the calls arrive.
  void SetAnswerDelayMs(int ms) { mi_answer_delay_ms.store(ms); }
  void SetCallError(int code) { mi_call_error.store(code); }
  // Closes every open connection now.
  void DropConnections();

  // Calls the client of the newest connection without a request record: 0 and the
  // answer's header, -2 without a connection, -4 without an answer in time.
  int CallClient(const std::string& call_name, int timeout_ms, TLCallHeader& answer);

  int Accepted() const { return mi_accepted.load(); }
  int PacketsOfKind(int kind);
  int Sessions() const { return mi_sessions.load(); }
  int CallsReceived() const { return mi_calls.load(); }
  std::string LastClientId();
  std::string LastSessionKey();
  std::string LastSessionId();
  // The header of the last call received.
  TLCallHeader LastCallHeader();
  // Waits until pred() is true or timeout_ms passed; returns pred().
  template <class Pred>
  bool WaitFor(Pred pred, int timeout_ms);

 private:
  struct Conn;
  void AcceptLoop();
  void ReadLoop(std::shared_ptr<Conn> conn);
  void Handle(const std::shared_ptr<Conn>& conn, TLRecvPacket& packet);
  void OnSessionRequest(const std::shared_ptr<Conn>& conn, TLRecvPacket& packet);
  void OnCall(const std::shared_ptr<Conn>& conn, TLRecvPacket& packet);
  void Serve(std::shared_ptr<Conn> conn, TLCallHeader header, std::unique_ptr<TLCallObject> call);
  int Send(Conn& conn, TLSendPacket& packet);
  bool SleepUnlessStopped(int ms);

  QXPeerOptions m_options;
  std::string mstr_key;          // "N:E"
  std::string mstr_inverse_key;  // "N:E^-1 mod N"
  int mi_port = 0;
  intptr_t mi_listener = -1;
  std::atomic<bool> mb_stop{false};
  std::thread m_accept;
  std::atomic<int> mi_answer_delay_ms{0};
  std::atomic<int> mi_call_error{0};
  std::atomic<int> mi_accepted{0};
  std::atomic<int> mi_sessions{0};
  std::atomic<int> mi_calls{0};

  std::mutex m_mutex;  // over everything below
  std::condition_variable m_changed;
  std::vector<std::shared_ptr<QXPeerHandler>> m_handlers;
  std::vector<std::shared_ptr<Conn>> m_conns;
  std::map<int, int> m_kinds;
  std::string mstr_last_client_id, mstr_last_session_key, mstr_last_session_id;
  TLCallHeader m_last_call;
  std::map<std::string, std::shared_ptr<TLCallHeader>> m_pending;  // server calls awaiting answers
};

template <class Pred>
bool QXPeerServer::WaitFor(Pred pred, int timeout_ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (!pred()) {
    if (std::chrono::steady_clock::now() >= end) return pred();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// Appends every install status report it receives to a file, one JSON line each.
class QXPeerMgmtHandler : public QXPeerHandler {
 public:
  explicit QXPeerMgmtHandler(std::string log_path) : mstr_path(std::move(log_path)) {}
  int Serve(const TLCallHeader& header, TLCallObject& call, const std::string& client_id) override;
  int Reports() const { return mi_reports.load(); }

  // The JSON line of one report.
  static std::string JsonLine(const QXPNetInsNode& node, const std::string& client_id);

 private:
  std::string mstr_path;
  std::mutex m_mutex;
  std::atomic<int> mi_reports{0};
};

// A new "N:E" pair in hexadecimal whose E is invertible modulo N, N above 2^300.
std::string QXPeerNewKey();
// "N:E^-1 mod N" for a key "N:E"; empty when E has no inverse.
std::string QXPeerInverseKey(const std::string& key_text);
// JSON string body of UTF-8 text (quotes, backslashes and control characters escaped).
std::string QXPeerJsonEscape(const std::string& utf8);
