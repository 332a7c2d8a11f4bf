/*
 * Forms the receive and call side of the TCP client. It cuts incoming bytes into packets and runs
 * each packet either on the receive thread or on one of two pools. It also drives the session
 * handshake (hello, key offer, session request, session answer), sends heartbeats, and matches
 * answers to blocking and async calls. Outgoing calls and answers to incoming calls go out through
 * SendPackets under the session's send lock. A disconnect fails the socket's calls, resets the
 * session parameters and swaps in a fresh TLTCPSession under m_session_lock. mi_state is atomic
 * and records how far the handshake has got. m_params and the keys are read and written under
 * m_params_lock.
 */
#include "tidelink/tlclientrecvbuffermgrv2.h"

#include <chrono>
#include <cstring>
#include <ctime>
#include <thread>

#include "hqxac1.h"
#include "hrandom.h"
#include "htickcount.h"
#include "tidelink/tlcrypto.h"
#include "tidelink/tllog.h"
#include "tidelink/tlsocket.h"
#include "tidelink/tltcpclient.h"

namespace {

int64_t NowSeconds() { return static_cast<int64_t>(std::time(nullptr)); }

HString WideOf(const std::string& s) { return HString::FromBytes(s); }

std::string NarrowOf(const HString& s) { return s.ToUtf8(); }

// Sets each pool to between 1 and 32 workers and idle_s seconds of idleness allowed.
void ConfigurePool(HThreadPool& pool, int idle_s) {
  pool.SetMaxWorkers(32);
  pool.SetMinWorkers(1);
  pool.SetIdleLimit(idle_s);
  pool.SetClosePollSteps(10, 10);
}

}  // namespace

// ------------------------------------------------------------------ packet tasks

void TLDoPacketThread::Run() {
  // If processing fails, the socket is shut down and no replies are sent. The in_progress
  // decrement comes last and balances the increment made in QueueAll.
  TLTCPSession* session = m_session.get();
  std::vector<TLSendPacket> replies;
  const int r = mp_procer->ProcessPacket(session, m_packet, replies);
  if (r != 0) {
    TLSockShutdown(session->socket.load());
  } else {
    for (TLSendPacket& reply : replies) mp_procer->SendPackets(session, reply);
  }
  session->in_progress.fetch_sub(1);
}

// A call from the server, served on the incoming-call pool.
class TLClientCallInterFaceThread : public HThreadBase {
 public:
  TLClientCallInterFaceThread(TLClientRecvBufferMgrV2* mgr, const TLCallHeader& header,
                              std::unique_ptr<TLCallObject> call, TLSessionRef session)
      : mp_mgr(mgr), m_header(header), m_call(std::move(call)), m_session(std::move(session)) {}
  void Run() override { mp_mgr->ServeIncoming(m_header, std::move(m_call), std::move(m_session)); }

 private:
  TLClientRecvBufferMgrV2* mp_mgr;
  TLCallHeader m_header;
  std::unique_ptr<TLCallObject> m_call;
  TLSessionRef m_session;
};

// ------------------------------------------------------------------ cutting and queueing

TLClientPacketDeal::TLClientPacketDeal() : mp_session(new TLTCPSession) {
  // Pool 0 runs call packets and pool 1 runs every other kind, as SelectPool decides.
  ConfigurePool(m_pools[0], 100);
  ConfigurePool(m_pools[1], 100);
}

TLClientPacketDeal::~TLClientPacketDeal() {
  ClosePools();
  mp_session->Release();
}

void TLClientPacketDeal::ClosePools() {
  m_pools[0].Close();
  m_pools[1].Close();
}

// Adds a reference before wrapping the pointer, the same pattern QueueAll and OnCallPacket use
// when they hand a session to a task.
TLSessionRef TLClientPacketDeal::CurrentSession() {
  HLockGuard guard(m_session_lock);
  mp_session->AddRef();
  return TLSessionRef(mp_session);
}

void TLClientPacketDeal::AttachSocket(TLSocket socket) {
  HLockGuard guard(m_session_lock);
  if (mp_session->socket.load() != socket) mp_session->Attach(socket, m_codec);
}

// Only the session that holds the dropped socket takes ownership of it, so the socket is closed
// when that session's last reference is released rather than by the caller. Marking the session
// closed makes queued tasks fail in ProcessPacket and makes SendPackets refuse to send. The new
// session has no socket until data arrives on one.
void TLClientPacketDeal::SwapSession(TLSocket socket, bool& close) {
  HLockGuard guard(m_session_lock);
  TLTCPSession* old = mp_session;
  if (old->socket.load() == kTLInvalidSocket) return;
  if (old->socket.load() == socket) {
    close = false;
    old->owns_socket.store(true);
  }
  old->closed.store(true);
  mp_session = new TLTCPSession;
  old->Release();  // the last holder closes the socket
}

int TLClientPacketDeal::SelectPool(const TLRecvPacket& packet) {
  return (packet.head.kind == kTLPacketCall || packet.head.kind == kTLPacketCallWithBuffer) ? 0 : 1;
}

// Small call packets, no larger than kTLInlineCallBytes, run on the receive thread itself. Larger
// calls and all other kinds go to a pool.
bool TLClientPacketDeal::RunsOnReceiveThread(const TLRecvPacket& packet) {
  return SelectPool(packet) == 0 && packet.body_length <= kTLInlineCallBytes;
}

// On the inline path the task's own Run decrements in_progress. When Submit fails Run never runs,
// so the task is deleted here and QueueAll undoes the count.
int TLClientPacketDeal::QueuePacket(TLDoPacketThread* task) {
  if (RunsOnReceiveThread(task->Packet())) {
    task->Run();
    delete task;
    return 0;
  }
  const int r = m_pools[SelectPool(task->Packet())].Submit(task);
  if (r != 0) {
    delete task;
  }
  return r;
}

// Each packet takes one in_progress count and one session reference for its task. The packets are
// moved out, so the vector is cleared afterwards.
void TLClientPacketDeal::QueueAll(TLSessionRef& session, std::vector<TLRecvPacket>& packets) {
  for (TLRecvPacket& packet : packets) {
    session->in_progress.fetch_add(1);
    session->AddRef();
    auto* task = new TLDoPacketThread(std::move(packet), TLSessionRef(session.get()), mp_procer);
    if (QueuePacket(task) != 0) session->in_progress.fetch_sub(1);
  }
  packets.clear();
}

// Reads straight into the cutter's buffer for at most 256 turns. Reading stops when the socket
// would block or a read comes back short; for example, wanting 4096 bytes and getting 1000 means
// the socket is drained. End of stream, a read error or a cutting error queues whatever was
// already cut and returns -2.
int TLClientPacketDeal::OnReadable(TLSocket socket) {
  TLSessionRef session = CurrentSession();
  TLDirectCutter* cutter = nullptr;
  {
    HLockGuard guard(m_session_lock);
    // After SwapSession the fresh session adopts the first socket that delivers data, unless it is
    // already closed.
    if (session->socket.load() == kTLInvalidSocket && !session->closed.load()) session->Attach(socket, m_codec);
    // Data for a socket that is no longer the session's is ignored and reported as 0.
    if (session->socket.load() != socket) return 0;  // a socket already dropped
    cutter = session->cutter.get();
  }
  std::vector<TLRecvPacket> packets;
  for (int turn = 0; turn < 256; ++turn) {
    uint64_t wanted = 0;
    uint8_t* area = cutter->ReadArea(wanted);
    const int64_t n = TLSockRecv(socket, area, wanted);
    if (n == kTLRecvWouldBlock) break;
    if (n <= 0) {
      QueueAll(session, packets);
      return -2;
    }
    session->total_received.fetch_add(static_cast<uint64_t>(n));
    session->last_recv_ms.store(HGetTickCount64());
    if (cutter->Commit(static_cast<uint64_t>(n), packets) != kTLPacketOk) {
      QueueAll(session, packets);
      return -2;
    }
    if (static_cast<uint64_t>(n) < wanted) break;  // drained for now
  }
  QueueAll(session, packets);
  return 0;
}

// Appends the bytes to m_stream and lets the codec take whole packets. The unconsumed tail is
// kept; for example, 150 bytes with 100 consumed leaves 50 for the next call. A bad stream is
// discarded and returns -2. An incomplete packet returns -9.
int TLClientPacketDeal::OnData(TLSocket socket, const uint8_t* data, uint64_t length) {
  TLSessionRef session = CurrentSession();
  {
    HLockGuard guard(m_session_lock);
    if (session->socket.load() == kTLInvalidSocket && !session->closed.load()) session->Attach(socket, m_codec);
    if (session->socket.load() != socket) return 0;
  }
  session->total_received.fetch_add(length);
  session->last_recv_ms.store(HGetTickCount64());
  m_stream.insert(m_stream.end(), data, data + length);
  std::vector<TLRecvPacket> packets;
  uint64_t consumed = 0;
  const int r = m_codec.GetPackets(socket, m_stream.data(), m_stream.size(), consumed, packets);
  m_stream.erase(m_stream.begin(), m_stream.begin() + static_cast<ptrdiff_t>(consumed));
  QueueAll(session, packets);
  if (r == kTLPacketBad) {
    m_stream.clear();
    return -2;
  }
  return r == kTLPacketNeedMore ? -9 : 0;
}

// ------------------------------------------------------------------ the manager

TLClientRecvBufferMgrV2::TLClientRecvBufferMgrV2(TLTCPClient* client) : mp_client(client) {
  // The manager processes its own packets, so every TLDoPacketThread ends up in this class's
  // ProcessPacket.
  mp_procer = this;
  mb_direct_mode = client->settings.direct_mode;
  m_ready_event.Create();
  ConfigurePool(m_incoming, 300);
}

TLClientRecvBufferMgrV2::~TLClientRecvBufferMgrV2() { Shutdown(); }

int TLClientRecvBufferMgrV2::Start() { return m_async.Start(); }

// Closes the packet pools first, then the incoming-call pool, and finally stops the async manager,
// which completes the remaining async calls with -2.
void TLClientRecvBufferMgrV2::Shutdown() {
  ClosePools();
  m_incoming.Close();
  m_async.Stop();
}

TLSessionParams TLClientRecvBufferMgrV2::Params() {
  HLockGuard guard(m_params_lock);
  return m_params;
}

std::string TLClientRecvBufferMgrV2::SessionKey() {
  HLockGuard guard(m_params_lock);
  return mstr_session_key;
}

std::string TLClientRecvBufferMgrV2::ServerKeyText() {
  HLockGuard guard(m_params_lock);
  return mstr_server_key;
}

// Polls the state in 50 ms waits and returns -4 once the time is used up.
int TLClientRecvBufferMgrV2::WaitReady(int timeout_ms) {
  const uint64_t end = HGetTickCount64() + static_cast<uint64_t>(timeout_ms);
  while (mi_state.load() != kTLSessionReady) {
    if (HGetTickCount64() >= end) return -4;
    m_ready_event.Wait(50);
  }
  return 0;
}

// The session key is given out only while a session id exists. Before the handshake completes,
// calls get an empty key.
TLCallSession TLClientRecvBufferMgrV2::CallSession(std::string& call_key) {
  TLCallSession s;
  for (int i = 0; i < 4; ++i) s.default_ciphers[i] = mp_client->settings.default_ciphers[i];
  HLockGuard guard(m_params_lock);
  s.has_session_id = !m_params.strSessionId.empty();
  s.forced = m_params.cForced != 0;
  s.forced_cipher = m_params.cForcedCipher;
  call_key = s.has_session_id ? mstr_session_key : std::string();
  s.session_key = call_key;
  return s;
}

// The state is stored before the event is set, so a woken WaitReady sees it as ready.
void TLClientRecvBufferMgrV2::SetReady() {
  mi_last_error.store(0);
  mb_handshake_running.store(false);
  mi_last_heartbeat_s.store(NowSeconds());
  mi_state.store(kTLSessionReady);
  m_ready_event.Set();
}

// ---- transport events

void TLClientRecvBufferMgrV2::OnDisconnect(TLSocket socket, bool& close) {
  if (mi_state.load() == kTLSessionReady) {
    if (TLTCCallback* cb = mp_client->Callback()) cb->OnState(1);
  }
  mi_state.store(kTLSessionNotReady);
  mb_handshake_running.store(false);
  mi_hello_time_ms.store(0);
  mi_last_heartbeat_s.store(0);
  {
    HLockGuard guard(m_params_lock);
    m_params.Reset();
  }
  m_calls.FailSocket(socket);
  m_async.FailSocket(socket);
  SwapSession(socket, close);
}

// Runs the handshake only when the session is not ready. The OnConnected callback fires only for a
// blocking connect that succeeds.
int TLClientRecvBufferMgrV2::OnConnected(TLSocket socket, const HString& server, int port, bool blocking) {
  AttachSocket(socket);
  TLSessionRef session = CurrentSession();
  int r = 0;
  if (mi_state.load() != kTLSessionReady) {
    {
      HLockGuard guard(m_params_lock);
      m_params.Reset();
    }
    r = Handshake(session.get(), blocking);
  }
  if (blocking && r == 0) {
    if (TLTCCallback* cb = mp_client->Callback()) cb->OnConnected();
  }
  return r;
}

// When the session is ready, sends a heartbeat once the interval has passed. When it is not,
// retries the handshake only after an earlier success and while no blocking handshake is running.
// A retry happens when no hello is pending or when handshake_s has passed since the last hello;
// for example, with the default of 20 s, a hello sent at 1000 ms is retried at 21000 ms.
int TLClientRecvBufferMgrV2::OnTimer() {
  if (!mp_io || !mp_io->IsConnected()) return 0;
  const int64_t now = NowSeconds();
  if (mi_state.load() == kTLSessionReady) {
    if (now - mi_last_heartbeat_s.load() >= mi_heartbeat_interval_s.load()) {
      TLSessionRef session = CurrentSession();
      HeartbeatStep(session.get());
    }
    return 0;
  }
  if (!mb_succeeded_once.load() || mb_blocking_handshake.load()) return 0;
  const int handshake_s = mp_client->settings.handshake_time_s > 0 ? mp_client->settings.handshake_time_s : 20;
  const uint64_t hello = mi_hello_time_ms.load();
  if (hello == 0 || HGetTickCount64() - hello >= static_cast<uint64_t>(handshake_s) * 1000) {
    OnConnected(mp_io->Socket(), mp_client->settings.server_list, mp_client->settings.port, false);
  }
  return 0;
}

// ---- handshake

int TLClientRecvBufferMgrV2::BuildSectionPacket(uint8_t kind, const uint8_t* archive, uint64_t length, int cipher,
                                                const std::string& key, TLSendPacket& packet) {
  // Only RC4 or plain is used. The CRC covers the plaintext. RC4 runs on a copy, so the caller's
  // archive is left unchanged.
  static const TLPacketEncodeExtraHead codec;
  packet.Release();
  codec.InitHead(1, kind, packet);
  TLHeaderSectionDesc d;
  d.cipher = static_cast<uint8_t>(cipher == kTLCipherRc4 ? kTLCipherRc4 : kTLCipherPlain);
  d.length = static_cast<uint32_t>(length);
  d.crc = TLCrc32(archive, length);
  TLBuffer head = TLAlloc(kTLHeaderDescSize);
  TLBuffer body = TLCopyBytes(archive, length);
  if (!head || !body) return kTLCallNoMemory;
  if (d.cipher == kTLCipherRc4) TLRc4Apply(key, body.get(), length);
  TLPutHeaderDesc(head.get(), d);
  packet.AddOwned(std::move(head), kTLHeaderDescSize);
  packet.AddOwned(std::move(body), length);
  TLPacketEncodeExtraHead::Seal(packet);
  return 0;
}

// Rejects a body whose described length plus extra exceeds what follows the descriptor; for
// example, 8 + 4 against 10 bytes is bad. A positive result from TLOpenHeaderSection is passed
// through, and callers decode only on 0.
int TLClientRecvBufferMgrV2::OpenSectionPacket(TLRecvPacket& packet, const std::string& key, TLBuffer& holder,
                                               const uint8_t*& plain, uint64_t& length) {
  if (!packet.body || packet.body_length < kTLHeaderDescSize) return kTLCallBad;
  const TLHeaderSectionDesc d = TLGetHeaderDesc(packet.body.get());
  if (uint64_t(d.length) + d.extra > packet.body_length - kTLHeaderDescSize) return kTLCallBad;
  length = d.length;
  const int r = TLOpenHeaderSection(d, packet.body.get() + kTLHeaderDescSize, key, holder, plain);
  return r < 0 ? kTLCallBad : r;
}

// Encrypts the session key plus a trailing NUL under the server key to form the header section. If
// that encryption fails, the envelope is sent empty. The identity section is RC4'd with the
// session key, and its CRC is taken before RC4. The zeroed head carries both descriptors.
int TLClientRecvBufferMgrV2::BuildSessionRequest(const std::string& server_key, const std::string& session_key,
                                                 const TLClientIdentity& identity, TLSendPacket& packet) {
  static const TLPacketEncodeExtraHead codec;
  packet.Release();
  TLSessionKeyEnvelope envelope;
  {
    std::vector<uint8_t> message(session_key.begin(), session_key.end());
    message.push_back(0);
    HQxac1Cipher cipher;
    std::vector<uint8_t> out;
    if (cipher.SetKey(std::string_view(server_key)) == 0 && cipher.Encrypt(message, out) == 0)
      envelope.vecEnvelope = std::move(out);
  }
  TLBuffer s1, s2;
  uint64_t l1 = 0, l2 = 0;
  if (envelope.Encode(s1, l1) < 0 || identity.Encode(s2, l2) < 0) return kTLCallNoMemory;
  TLHeaderSectionDesc hd;
  hd.cipher = kTLCipherQxac1;
  hd.length = static_cast<uint32_t>(l1);
  hd.crc = TLCrc32(s1.get(), l1);
  TLDataSectionDesc dd;
  dd.cipher = kTLCipherRc4;
  dd.compress = 0;
  dd.original = dd.stored = l2;
  dd.crc = TLCrc32(s2.get(), l2);
  TLRc4Apply(session_key, s2.get(), l2);
  TLBuffer head = TLAlloc(kTLCallHeadSize);
  if (!head) return kTLCallNoMemory;
  std::memset(head.get(), 0, kTLCallHeadSize);
  TLPutHeaderDesc(head.get(), hd);
  TLPutDataDesc(head.get() + kTLHeaderDescSize, dd);
  codec.InitHead(1, kTLPacketSessionRequest, packet);
  packet.AddOwned(std::move(head), kTLCallHeadSize);
  packet.AddOwned(std::move(s1), l1);
  packet.AddOwned(std::move(s2), l2);
  TLPacketEncodeExtraHead::Seal(packet);
  return 0;
}

// A non-blocking handshake runs only after a blocking one has succeeded. When default_ciphers[0]
// is 0, no handshake is run. The session key is drawn once and then reused. A non-blocking attempt
// is skipped while a hello sent less than handshake_s ago is pending.
int TLClientRecvBufferMgrV2::Handshake(TLTCPSession* session, bool blocking) {
  if (mi_state.load() == kTLSessionReady) return 0;
  if (!blocking && !mb_succeeded_once.load()) return 0;
  if (mp_client->settings.default_ciphers[0] == 0) {
    // No session: calls go plain, without session id and key.
    SetReady();
    // The timer re-opens "sessions" after reconnects only once one has succeeded.
    if (blocking) mb_succeeded_once.store(true);
    return 0;
  }
  {
    HLockGuard guard(m_params_lock);
    if (mstr_session_key.empty()) mstr_session_key = HRandom::Instance().RandomTextNarrow();
  }
  const int handshake_s = mp_client->settings.handshake_time_s > 0 ? mp_client->settings.handshake_time_s : 20;
  if (!blocking) {
    HLockGuard guard(session->send_lock);
    const uint64_t hello = mi_hello_time_ms.load();
    if (hello != 0 && HGetTickCount64() - hello < static_cast<uint64_t>(handshake_s) * 1000) return 0;
  }
  mi_last_error.store(0);
  mi_state.store(kTLSessionHelloSent);
  mb_handshake_running.store(true);
  mi_hello_time_ms.store(HGetTickCount64());
  TLHelloRecord hello;
  TLBuffer archive;
  uint64_t length = 0;
  TLSendPacket packet;
  int r = hello.Encode(archive, length);
  if (r >= 0) r = BuildSectionPacket(kTLPacketHello, archive.get(), length, kTLCipherPlain, {}, packet);
  if (r >= 0) r = SendPackets(session, packet);
  if (r != 0) {
    mi_state.store(kTLSessionNotReady);
    mb_handshake_running.store(false);
    mi_hello_time_ms.store(0);
    return -2;
  }
  // A blocking caller polls every 100 ms until the state is ready or not ready, or until
  // handshake_s runs out. On failure it returns the server's error if one was recorded. Otherwise
  // it returns -14, -16 or -13, depending on the state the handshake stopped in.
  if (!blocking) return 0;

  const uint64_t start = HGetTickCount64();
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  for (;;) {
    const int state = mi_state.load();
    if (state == kTLSessionNotReady || state == kTLSessionReady) break;
    if (HGetTickCount64() - start >= static_cast<uint64_t>(handshake_s) * 1000) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  const int state = mi_state.load();
  if (state != kTLSessionReady) {
    int result = mi_last_error.load();
    if (result == 0) result = state == kTLSessionHelloSent ? -14 : state == kTLSessionRequestSent ? -16 : -13;
    mi_state.store(kTLSessionNotReady);
    mb_handshake_running.store(false);
    return result;
  }
  mb_succeeded_once.store(true);
  session->last_call_ms.store(HGetTickCount64());
  return 0;
}

// Ignored once a session id exists. The server key text is modulus ':' multiplier, or empty if
// either part is missing. The state moves to RequestSent before the request is sent, and a send
// failure is not reported.
int TLClientRecvBufferMgrV2::OnKeyOffer(TLTCPSession* session, TLRecvPacket& packet) {
  std::string session_key;
  {
    HLockGuard guard(m_params_lock);
    if (!m_params.strSessionId.empty()) return 0;
    session_key = mstr_session_key;
  }
  TLBuffer holder;
  const uint8_t* plain = nullptr;
  uint64_t length = 0;
  const int opened = OpenSectionPacket(packet, session_key, holder, plain, length);
  if (opened < 0) return kTLCallBad;
  TLKeyOfferRecord offer;
  if (opened == 0 && offer.Decode(plain, length) < 0) return kTLCallBad;
  std::string key;
  if (!offer.vecModulus.empty() && !offer.vecMultiplier.empty()) {
    key.assign(offer.vecModulus.begin(), offer.vecModulus.end());
    key += ':';
    key.append(offer.vecMultiplier.begin(), offer.vecMultiplier.end());
  }
  {
    HLockGuard guard(m_params_lock);
    mstr_server_key = key;
  }
  mi_state.store(kTLSessionRequestSent);
  TLClientIdentity identity;
  identity.strClientId = NarrowOf(mp_client->settings.client_id);
  identity.strClientName = NarrowOf(mp_client->settings.client_name);
  TLSendPacket request;
  if (BuildSessionRequest(key, session_key, identity, request) == 0) SendPackets(session, request);
  return 0;
}

int TLClientRecvBufferMgrV2::OnSessionAnswer(TLTCPSession* session, TLRecvPacket& packet) {
  const std::string session_key = SessionKey();
  TLBuffer holder;
  const uint8_t* plain = nullptr;
  uint64_t length = 0;
  const int opened = OpenSectionPacket(packet, session_key, holder, plain, length);
  if (opened < 0) return kTLCallBad;
  TLSessionParams params;
  if (opened == 0 && params.Decode(plain, length) < 0) return kTLCallBad;
  // Storing the server's result lets a blocking Handshake return it instead of a generic code.
  if (params.iResult != 0) {
    mi_last_error.store(params.iResult);
    mi_state.store(kTLSessionNotReady);
    mb_handshake_running.store(false);
    mi_hello_time_ms.store(0);
    return params.iResult;
  }
  {
    HLockGuard guard(m_params_lock);
    m_params = params;
  }
  mi_heartbeat_interval_s.store(params.iHeartbeatSeconds);
  SetReady();
  mp_client->NoteReady(HGetTickCount64());
  if (TLTCCallback* cb = mp_client->Callback()) cb->OnState(2);
  return 0;
}

// The timestamp is updated first, so the timer does not retry at once even when the connection is
// dropped. In on-demand mode an idle link is dropped instead of kept alive: nothing in progress
// and the last call at least limit_ms ago, for example 60 s → 60000 ms.
void TLClientRecvBufferMgrV2::HeartbeatStep(TLTCPSession* session) {
  mi_last_heartbeat_s.store(NowSeconds());
  static const TLPacketEncodeExtraHead codec;
  TLSendPacket packet;
  codec.InitHead(1, kTLPacketHeartbeat, packet);
  TLPacketEncodeExtraHead::Seal(packet);
  if (mp_io && mp_io->mb_on_demand.load()) {
    const uint64_t last_call = session->last_call_ms.load();
    const uint64_t limit_ms = static_cast<uint64_t>(mp_io->mi_idle_limit_s.load()) * 1000;
    if (session->in_progress.load() == 0 && last_call != 0 && HGetTickCount64() - last_call >= limit_ms) {
      mp_io->DropForIdleness();
      return;
    }
  }
  SendPackets(session, packet);
}

// ---- packets

int TLClientRecvBufferMgrV2::ProcessPacket(TLTCPSession* session, TLRecvPacket& packet,
                                           std::vector<TLSendPacket>& replies) {
  // A closed session returns -2, which makes the task shut the socket down.
  if (session->closed.load()) return -2;
  switch (packet.head.kind) {
    case kTLPacketKeyOffer:
      return OnKeyOffer(session, packet);
    case kTLPacketSessionAnswer:
      return OnSessionAnswer(session, packet);
    case kTLPacketCall:
    case kTLPacketCallWithBuffer:
      return OnCallPacket(session, packet);
    case kTLPacketHeartbeat:
      HeartbeatStep(session);
      return 0;
    default:
      return 0;
  }
}

// Holding the session's send lock keeps packets from different threads from interleaving on the
// socket.
int TLClientRecvBufferMgrV2::SendPackets(TLTCPSession* session, TLSendPacket& packet) {
  HLockGuard guard(session->send_lock);
  const TLSocket s = session->socket.load();
  if (s == kTLInvalidSocket || session->closed.load()) return -2;
  return m_codec.SendPacket(s, packet);
}

// Decodes with the current session key. Requests from the server go to the incoming-call pool.
// Answers go first to the async manager and then to blocking waiters, and an answer with no waiter
// is logged and dropped.
int TLClientRecvBufferMgrV2::OnCallPacket(TLTCPSession* session, TLRecvPacket& packet) {
  std::string key;
  CallSession(key);
  TLCallHeader header;
  std::unique_ptr<TLCallObject> call;
  if (TLDecodeCall(packet, key, header, call) != 0) return kTLCallBad;
  call->handler_result = header.iResult;
  if (header.bIsRequest) {
    session->AddRef();
    auto* task = new TLClientCallInterFaceThread(this, header, std::move(call), TLSessionRef(session));
    if (m_incoming.Submit(task) != 0) delete task;
    return 0;
  }
  TL_LOG(4, HString(u"recv ANS , callid:") + WideOf(header.strCallId));
  if (m_async.Offer(header, call)) return 0;
  m_calls.Deliver(header, std::move(call));
  return 0;
}

// Handlers are tried in order, and -200 means "not mine". With no handler and no callback, the
// result is 0. The answer reuses the request header, flipped to an answer, and carries the current
// session id.
void TLClientRecvBufferMgrV2::ServeIncoming(const TLCallHeader& request, std::unique_ptr<TLCallObject> call,
                                            TLSessionRef session) {
  TLCallInfo info;
  info.call_id = WideOf(request.strCallId);
  info.from_id = WideOf(request.strFromId);
  info.client_id = WideOf(request.strClientId);
  info.client_name = WideOf(request.strClientName);
  int result = -200;
  for (TLCallHandler* handler : mp_client->Handlers()) {
    result = handler->Serve(*call, info);
    if (result != -200) break;
  }
  if (result == -200) {
    TLTCCallback* cb = mp_client->Callback();
    result = cb ? cb->OnCall(*call, info) : 0;
  }
  std::string key;
  const TLCallSession cs = CallSession(key);
  TLCallHeader header = request;
  header.bIsRequest = false;
  header.strCallName = NarrowOf(call->call_name);
  header.iResult = result;
  header.strSessionId = Params().strSessionId;
  TLResolveCiphers(*call, false, cs);
  TLSendPacket packet;
  if (TLEncodeCall(header, key, call.get(), packet) == 0) SendPackets(session.get(), packet);
}

// The call is encoded before anything is registered. The waiter is registered before sending, so
// even an immediate answer finds it. in_progress stays raised through the wait, which keeps
// HeartbeatStep from dropping the connection as idle.
int TLClientRecvBufferMgrV2::Call(const HString& target, TLCallObject& call) {
  TLSessionRef session = CurrentSession();
  const TLSocket socket = session->socket.load();
  if (socket == kTLInvalidSocket) return -2;
  std::string key;
  const TLCallSession cs = CallSession(key);
  TLCallHeader header;
  header.bIsRequest = true;
  header.strCallName = NarrowOf(call.call_name);
  header.strSessionId = Params().strSessionId;
  header.strCallId = NarrowOf(call.call_id);
  header.strFromId = NarrowOf(mp_client->settings.client_id);
  header.strTarget = NarrowOf(target);
  header.iTimeout = call.timeout_ms;
  header.iErrorCode = 0;
  header.strClientId = header.strFromId;
  header.strClientName = NarrowOf(mp_client->settings.client_name);
  header.iResult = 0;
  TLResolveCiphers(call, true, cs);
  TLSendPacket packet;
  if (int r = TLEncodeCall(header, key, &call, packet); r != 0) return r;

  auto waiter = std::make_shared<TLCallWaiter>();
  waiter->event.Create();
  waiter->socket = socket;
  m_calls.Add(header.strCallId, waiter);
  session->in_progress.fetch_add(1);
  session->last_call_ms.store(HGetTickCount64());
  if (SendPackets(session.get(), packet) != 0) {
    session->in_progress.fetch_sub(1);
    m_calls.Remove(header.strCallId);
    return -2;
  }
  TL_LOG(4, HString(u"send call:") + call.call_id);
  // A timeout of 0 or less is passed as 0. A woken waiter with no answer object, for example one
  // failed with -2 by FailSocket, returns its error code.
  const int waited = waiter->event.Wait(call.timeout_ms > 0 ? call.timeout_ms : 0);
  session->in_progress.fetch_sub(1);
  std::shared_ptr<TLCallWaiter> taken;
  // Taken in every case, so a timed-out call leaves no entry behind.
  m_calls.Take(header.strCallId, taken);
  if (waited != 0) {
    TL_LOG(3, HString(u"recv ANS error_code:") + HString(-4));
    return -4;
  }
  const int result = waiter->answer_header.iErrorCode;
  if (waiter->answer) {
    call.call_name = WideOf(waiter->answer_header.strCallName);
    // The answer object's request sections hold the answer and are moved into the call's answer
    // sections.
    call.answer_data = std::move(waiter->answer->request_data);
    call.answer_buffer = std::move(waiter->answer->request_buffer);
    call.handler_result = waiter->answer_header.iResult;
    waiter->answer.reset();
  }
  if (result == -24) {
    // The server refused the session: the next Connect (or on-demand call) starts anew.
    mp_io->Stop();
    mi_state.store(kTLSessionNotReady);
    mp_io->ClearDisconnecting();
  }
  return result;
}
