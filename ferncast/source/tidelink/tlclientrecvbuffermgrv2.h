// The session-and-call manager of one RPC client. The transport reaches it through
// TLIOClientCallBack: it cuts received bytes into packets, hands them to worker pools,
// opens the session (hello, key offer, session request, session answer), sends
// heartbeats, sends calls and matches their answers, serves calls the server makes,
// and fails every call that waits on a connection that breaks.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "hevent.h"
#include "hlock.h"
#include "hthreadpool.h"
#include "tidelink/tlcallcodec.h"
#include "tidelink/tlcallmgr.h"
#include "tidelink/tlioclient.h"
#include "tidelink/tlpacketencodeextrahead.h"
#include "tidelink/tltcpsession.h"
#include "tidelink_gen/tlrecords.h"

class TLTCPClient;
class TLCallLayerPacketProcer;

// Session states.
enum TLSessionState : int {
  kTLSessionNotReady = 0,
  kTLSessionHelloSent = 1,
  kTLSessionRequestSent = 2,
  kTLSessionReady = 3,
};

// One received packet on its way through a worker pool.
class TLDoPacketThread : public HThreadBase {
 public:
  TLDoPacketThread(TLRecvPacket packet, TLSessionRef session, TLCallLayerPacketProcer* procer)
      : m_packet(std::move(packet)), m_session(std::move(session)), mp_procer(procer) {}
  void Run() override;
  const TLRecvPacket& Packet() const { return m_packet; }

 private:
  TLRecvPacket m_packet;
  TLSessionRef m_session;
  TLCallLayerPacketProcer* mp_procer;
};

class TLCallLayerPacketProcer {
 public:
  virtual ~TLCallLayerPacketProcer() = default;
  // Handles one packet; replies are sent by the task. Non-zero shuts the socket down.
  virtual int ProcessPacket(TLTCPSession* session, TLRecvPacket& packet, std::vector<TLSendPacket>& replies) {
    return 0;
  }
  // Seals and sends a packet under the session's send lock.
  virtual int SendPackets(TLTCPSession* session, TLSendPacket& packet) { return 0; }
};

// Body size up to which a call packet is processed on the receive thread (see QueuePacket).
constexpr uint64_t kTLInlineCallBytes = 64 * 1024;

// Cutting of the byte stream (direct and buffered modes) and the packet worker pools.
class TLClientPacketDeal : public TLIOClientCallBack {
 public:
  TLClientPacketDeal();
  ~TLClientPacketDeal() override;

  int OnReadable(TLSocket socket) override;
  int OnData(TLSocket socket, const uint8_t* data, uint64_t length) override;
  virtual int Reserved() { return 2; }
  // Call packets go to pool 0, session and heartbeat packets to pool 1.
  virtual int SelectPool(const TLRecvPacket& packet);
  // Runs the task at once when RunsOnReceiveThread says so, else gives it to its pool.
  virtual int QueuePacket(TLDoPacketThread* task);
  // A call packet of at most kTLInlineCallBytes is processed by the receive thread itself: a
  // request only moves on from there to the incoming-call pool and an answer only wakes its
  // caller, so no handler runs on that thread, and a round trip is spared a hand-over to a
  // worker (a thread wake-up, the largest cost of a call on loopback). Larger call packets,
  // whose decryption and unpacking take real time, and all other kinds go to a pool.
  bool RunsOnReceiveThread(const TLRecvPacket& packet);

  // The current session with a reference for the caller (never null).
  TLSessionRef CurrentSession();
  // Closes the pools (waiting for running tasks). Called before the owner goes away.
  void ClosePools();

 protected:
  // Binds the current session to the socket unless it already is.
  void AttachSocket(TLSocket socket);
  // Detaches the current session from a dropped socket; a new session takes its place and
  // the old one closes the socket when its last holder lets go. close is cleared when
  // the session takes the socket.
  void SwapSession(TLSocket socket, bool& close);
  void QueueAll(TLSessionRef& session, std::vector<TLRecvPacket>& packets);

  bool mb_direct_mode = true;
  TLPacketEncodeExtraHead m_codec;
  TLCallLayerPacketProcer* mp_procer = nullptr;

 private:
  HLock m_session_lock;
  TLTCPSession* mp_session;
  HThreadPool m_pools[2];
  std::vector<uint8_t> m_stream;  // buffered mode: bytes not yet cut
};

class TLClientCallLayerPacketEncode : public TLClientPacketDeal, public TLCallLayerPacketProcer {};

class TLClientRecvBufferMgrV2 : public TLClientCallLayerPacketEncode {
 public:
  explicit TLClientRecvBufferMgrV2(TLTCPClient* client);
  ~TLClientRecvBufferMgrV2() override;

  // Starts the asynchronous-call thread.
  int Start();
  // Closes every pool and stops the asynchronous-call thread.
  void Shutdown();
  void SetIOClient(TLIOClient* io) { mp_io = io; }

  // TLIOClientCallBack
  void OnDisconnect(TLSocket socket, bool& close) override;
  int OnConnected(TLSocket socket, const HString& server, int port, bool blocking) override;
  int OnTimer() override;

  virtual int OnKeyOffer(TLTCPSession* session, TLRecvPacket& packet);
  virtual int OnSessionAnswer(TLTCPSession* session, TLRecvPacket& packet);
  virtual int OnCallPacket(TLTCPSession* session, TLRecvPacket& packet);

  // TLCallLayerPacketProcer
  int ProcessPacket(TLTCPSession* session, TLRecvPacket& packet, std::vector<TLSendPacket>& replies) override;
  int SendPackets(TLTCPSession* session, TLSendPacket& packet) override;

  // 0 (or a blocking handshake's result: -2, -13, -14, -16, a refusal code).
  int Handshake(TLTCPSession* session, bool blocking);
  // The synchronous call (see TLTCPClient::Call for the checks made before).
  int Call(const HString& target, TLCallObject& call);
  // Sends a heartbeat, or drops an idle on-demand connection.
  void HeartbeatStep(TLTCPSession* session);

  // While a blocking Connect runs, the timer starts no handshake of its own.
  void HoldTimer(bool hold) { mb_blocking_handshake.store(hold); }
  int State() const { return mi_state.load(); }
  int LastError() const { return mi_last_error.load(); }
  TLSessionParams Params();
  std::string SessionKey();
  std::string ServerKeyText();
  int HeartbeatInterval() const { return mi_heartbeat_interval_s.load(); }
  TLCallMgr& CallMgr() { return m_calls; }
  TLCallMgrAsync& CallMgrAsync() { return m_async; }
  // Waits until the session is ready: 0, or -4 on time-out.
  int WaitReady(int timeout_ms);

  // The session request of the handshake for a server key text "N:E" (exposed for tests
  // and the test peers).
  static int BuildSessionRequest(const std::string& server_key, const std::string& session_key,
                                 const TLClientIdentity& identity, TLSendPacket& packet);
  // A packet whose body is a 10-byte header descriptor and one plain section (hello,
  // key offer, session answer); cipher 13 enciphers the section with RC4 under key.
  static int BuildSectionPacket(uint8_t kind, const uint8_t* archive, uint64_t length, int cipher,
                                const std::string& key, TLSendPacket& packet);
  // Opens the section of such a packet: 0 and the plain bytes (1 when accepted
  // undecoded), or -10.
  static int OpenSectionPacket(TLRecvPacket& packet, const std::string& key, TLBuffer& holder,
                               const uint8_t*& plain, uint64_t& length);

 private:
  friend class TLClientCallInterFaceThread;
  TLCallSession CallSession(std::string& call_key);
  void ServeIncoming(const TLCallHeader& header, std::unique_ptr<TLCallObject> call, TLSessionRef session);
  void SetReady();

  TLTCPClient* mp_client;
  TLIOClient* mp_io = nullptr;

  HLock m_params_lock;  // over the keys and the parameters
  std::string mstr_server_key;
  std::string mstr_session_key;
  TLSessionParams m_params;

  std::atomic<int> mi_state{kTLSessionNotReady};
  std::atomic<bool> mb_handshake_running{false};
  std::atomic<int> mi_last_error{0};
  std::atomic<bool> mb_succeeded_once{false};
  HEvent m_ready_event;
  std::atomic<bool> mb_blocking_handshake{false};
  std::atomic<uint64_t> mi_hello_time_ms{0};  // tick of the last hello, 0 when none
  std::atomic<int64_t> mi_last_heartbeat_s{0};
  std::atomic<int> mi_heartbeat_interval_s{60};

  TLCallMgr m_calls;
  TLCallMgrAsync m_async;
  HThreadPool m_incoming;
};
