/*
 * Implements a test peer for the RPC protocol: an accept thread hands each connection a reader
 * thread, which cuts incoming bytes into packets with one shared codec, answers hello with a key
 * offer, opens sessions by decrypting the client's envelope with the inverse key, and serves calls
 * through the registered handlers, either inline or on per-connection worker threads. Start must
 * run first, since it fixes the key pair and starts accepting, and Stop joins the accept thread
 * and every reader. Server-wide state (connections, handlers, counters, last seen ids, pending
 * calls to the client) is guarded by m_mutex. Each connection's session fields are guarded by its
 * state_mutex, and its sends by its send_mutex. CallClient sends a request to the newest live
 * connection and waits on m_changed until OnCall files the matching answer. QXPeerMgmtHandler
 * turns install status reports into JSON lines appended to a file.
 */
#include "qxapeer.h"

#include <chrono>
#include <cstdio>
#include <fstream>

#include <tommath.h>

#include "hqxac1.h"
#include "hrandom.h"
#include "tidelink/tlcallcodec.h"
#include "tidelink/tlclientrecvbuffermgrv2.h"
#include "tidelink/tlcrypto.h"
#include "tidelink/tlsocket.h"

namespace {

// One codec object is built on first use and shared by every reader, worker and sender thread.
const TLPacketEncodeExtraHead& Codec() {
  static const TLPacketEncodeExtraHead codec;
  return codec;
}

// Writes the number in base 16 into a fixed 1024-character buffer and returns an empty string when
// the conversion fails.
std::string HexOf(mp_int* v) {
  char text[1024] = {};
  size_t written = 0;
  if (mp_to_radix(v, text, sizeof text, &written, 16) != MP_OKAY) return {};
  return text;
}

// Each 32-bit random word yields up to eight hex digits, lowest nibble first, so 80 digits take
// ten words; a leading '0' becomes 'C' so the number keeps its full digit count.
std::string RandomHex(int digits) {
  std::string s;
  while (static_cast<int>(s.size()) < digits) {
    const uint32_t r = HRandom::Instance().RandomUInt32();
    for (int i = 0; i < 8 && static_cast<int>(s.size()) < digits; ++i) s.push_back("0123456789ABCDEF"[(r >> (4 * i)) & 15]);
  }
  if (s[0] == '0') s[0] = 'C';
  return s;
}

}  // namespace

// Takes "N:E" in hex and returns "N:D", where D is the inverse of E modulo N. It returns empty
// when there is no colon, either half does not parse, or E shares a factor with N. Example: "F:2"
// gives "F:8" because 2*8 = 16 ≡ 1 mod 15, while "F:3" gives empty.
std::string QXPeerInverseKey(const std::string& key_text) {
  const size_t colon = key_text.find(':');
  if (colon == std::string::npos) return {};
  mp_int n, e, inv;
  if (mp_init_multi(&n, &e, &inv, nullptr) != MP_OKAY) return {};
  std::string out;
  if (mp_read_radix(&n, key_text.substr(0, colon).c_str(), 16) == MP_OKAY &&
      mp_read_radix(&e, key_text.substr(colon + 1).c_str(), 16) == MP_OKAY &&
      mp_invmod(&e, &n, &inv) == MP_OKAY)
    out = key_text.substr(0, colon) + ":" + HexOf(&inv);
  // Runs on every path after a successful init, so the three big integers are always released.
  mp_clear_multi(&n, &e, &inv, nullptr);
  return out;
}

// Draws random keys until one has an inverse. Setting the last digit of N to '7' makes N odd, so
// an even E can never share the factor 2 with it.
std::string QXPeerNewKey() {
  for (;;) {
    std::string n = RandomHex(80);
    n.back() = '7';  // odd
    const std::string key = n + ":" + RandomHex(40);
    if (!QXPeerInverseKey(key).empty()) return key;
  }
}

std::string QXPeerJsonEscape(const std::string& utf8) {
  std::string out;
  for (unsigned char c : utf8) {
    if (c == '"' || c == '\\') {
      out.push_back('\\');
      out.push_back(static_cast<char>(c));
    } else if (c < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", c);
      out += buf;
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  return out;
}

// ------------------------------------------------------------------ connections

struct QXPeerServer::Conn {
  // Shared by the reader, the workers and Send; it is closed only under send_mutex and only after
  // the workers are joined.
  TLSocket socket = kTLInvalidSocket;
  std::mutex send_mutex;
  std::mutex state_mutex;  // over the session fields
  std::string session_key;
  std::string session_id;
  std::string client_id;
  // Set by the reader when it ends or by DropConnections; Send refuses from then on, and
  // CallClient skips such connections.
  std::atomic<bool> dead{false};
  std::thread reader;
  std::mutex workers_mutex;
  // Threads serving calls on this connection; they are joined only when the reader ends, so the
  // list grows with every call until then.
  std::vector<std::thread> workers;
  // Touched only by the reader thread, for the drop_after count.
  int packets = 0;
  // Written when a session is granted and at each heartbeat, both on the reader thread.
  std::chrono::steady_clock::time_point last_beat = std::chrono::steady_clock::now();
};

// The delay and forced error are kept in atomics that Serve reads afresh for every call.
QXPeerServer::QXPeerServer(QXPeerOptions options) : m_options(std::move(options)) {
  mi_answer_delay_ms.store(m_options.answer_delay_ms);
  mi_call_error.store(m_options.call_error);
}

QXPeerServer::~QXPeerServer() { Stop(); }

// The key comes from the options, or a new one is made. It returns -2 when no inverse key can be
// derived and -1 when socket startup or listening fails.
int QXPeerServer::Start() {
  mstr_key = m_options.key_text.empty() ? QXPeerNewKey() : m_options.key_text;
  mstr_inverse_key = QXPeerInverseKey(mstr_key);
  if (mstr_inverse_key.empty()) return -2;
  if (TLSockStartup() != 0) return -1;
  mi_listener = TLSockListen(m_options.host, m_options.port, mi_port);
  if (mi_listener == kTLInvalidSocket) return -1;
  mb_stop.store(false);
  m_accept = std::thread([this] { AcceptLoop(); });
  return 0;
}

// Does nothing when not started or already stopped, so the destructor may follow an explicit Stop.
// The accept thread sees the flag within its 100 ms accept timeout. Readers are joined outside
// m_mutex because each reader locks m_mutex as it ends.
void QXPeerServer::Stop() {
  if (!m_accept.joinable()) return;
  mb_stop.store(true);
  m_accept.join();
  TLSockClose(mi_listener);
  mi_listener = kTLInvalidSocket;
  std::vector<std::shared_ptr<Conn>> conns;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    conns.swap(m_conns);
  }
  for (auto& c : conns)
    if (c->reader.joinable()) c->reader.join();
}

void QXPeerServer::AddHandler(std::shared_ptr<QXPeerHandler> handler) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_handlers.push_back(std::move(handler));
}

// Readers notice within their 50 ms wait and clean up; the connections stay in m_conns until Stop.
void QXPeerServer::DropConnections() {
  std::lock_guard<std::mutex> lock(m_mutex);
  for (auto& c : m_conns) {
    c->dead.store(true);
    TLSockShutdown(c->socket);
  }
}

int QXPeerServer::PacketsOfKind(int kind) {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_kinds[kind];
}

std::string QXPeerServer::LastClientId() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return mstr_last_client_id;
}

std::string QXPeerServer::LastSessionKey() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return mstr_last_session_key;
}

std::string QXPeerServer::LastSessionId() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return mstr_last_session_id;
}

TLCallHeader QXPeerServer::LastCallHeader() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_last_call;
}

// Polls every 5 ms and returns false as soon as stop is requested, so a long answer delay holds up
// Stop only briefly.
bool QXPeerServer::SleepUnlessStopped(int ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < end) {
    if (mb_stop.load()) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// The new connection is listed and its reader started under m_mutex, so Stop's swap never sees a
// listed connection without a joinable reader.
void QXPeerServer::AcceptLoop() {
  while (!mb_stop.load()) {
    const TLSocket s = TLSockAccept(mi_listener, 100);
    if (s == kTLInvalidSocket) continue;
    TLSockSetNoDelay(s, true);
    auto conn = std::make_shared<Conn>();
    conn->socket = s;
    mi_accepted.fetch_add(1);
    std::lock_guard<std::mutex> lock(m_mutex);
    m_conns.push_back(conn);
    conn->reader = std::thread([this, conn] { ReadLoop(conn); });
  }
}

// Whole packets go out under send_mutex, so heartbeats and key offers from the reader never
// interleave with worker answers; returns -2 once the connection is dead.
int QXPeerServer::Send(Conn& conn, TLSendPacket& packet) {
  std::lock_guard<std::mutex> lock(conn.send_mutex);
  if (conn.dead.load()) return -2;
  return Codec().SendPacket(conn.socket, packet);
}

// Each round sends a heartbeat if due, waits up to 50 ms for data, drains the socket into the
// cutter until it would block, and handles the cut packets in order.
void QXPeerServer::ReadLoop(std::shared_ptr<Conn> conn) {
  TLDirectCutter cutter(Codec(), conn->socket);
  std::vector<TLSocket> ready;
  std::vector<TLRecvPacket> packets;
  while (!mb_stop.load() && !conn->dead.load()) {
    bool ready_session;
    {
      std::lock_guard<std::mutex> lock(conn->state_mutex);
      ready_session = !conn->session_id.empty();
    }
    // Heartbeats start only once a session exists and heartbeat_s > 0; with heartbeat_s = 5 one
    // goes out every five seconds or so, checked at least every 50 ms.
    if (ready_session && m_options.heartbeat_s > 0 &&
        std::chrono::steady_clock::now() - conn->last_beat >= std::chrono::seconds(m_options.heartbeat_s)) {
      conn->last_beat = std::chrono::steady_clock::now();
      TLSendPacket beat;
      Codec().InitHead(1, kTLPacketHeartbeat, beat);
      Send(*conn, beat);
    }
    // A timeout or error goes round again, so the stop flag, dead flag and heartbeat are
    // rechecked.
    if (TLSockWaitReadable({conn->socket}, 50, ready) <= 0) continue;
    bool closed = false;
    for (;;) {
      uint64_t wanted = 0;
      // A result of 0 (peer closed), a negative error or a cutting error closes the connection,
      // but packets already cut in this round are still handled first.
      uint8_t* area = cutter.ReadArea(wanted);
      const int64_t n = TLSockRecv(conn->socket, area, wanted);
      if (n == kTLRecvWouldBlock) break;
      if (n <= 0 || cutter.Commit(static_cast<uint64_t>(n), packets) != kTLPacketOk) {
        closed = true;
        break;
      }
    }
    for (TLRecvPacket& p : packets) {
      if (conn->dead.load()) break;
      ++conn->packets;
      // With drop_after = 3, the first two packets are handled and the third closes the connection
      // unhandled.
      if (m_options.drop_after > 0 && conn->packets >= m_options.drop_after) {
        closed = true;
        break;
      }
      Handle(conn, p);
    }
    packets.clear();
    if (closed) break;
  }
  // Marking dead makes Send refuse, shutdown unblocks the socket, and workers are joined before
  // the socket is closed under send_mutex, so no send touches a closed socket. The final notify
  // wakes any CallClient waiter.
  conn->dead.store(true);
  TLSockShutdown(conn->socket);
  {
    std::lock_guard<std::mutex> lock(conn->workers_mutex);
    for (std::thread& t : conn->workers) t.join();
    conn->workers.clear();
  }
  {
    std::lock_guard<std::mutex> lock(conn->send_mutex);
    TLSockClose(conn->socket);
  }
  std::lock_guard<std::mutex> lock(m_mutex);
  m_changed.notify_all();
}

// Every packet is counted by kind before dispatch, including the ones that are ignored.
void QXPeerServer::Handle(const std::shared_ptr<Conn>& conn, TLRecvPacket& packet) {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    ++m_kinds[packet.head.kind];
  }
  switch (packet.head.kind) {
    case kTLPacketHello: {
      if (m_options.no_key_offer) return;
      const size_t colon = mstr_key.find(':');
      TLKeyOfferRecord offer;
      // The key text is split at the colon, and the modulus and multiplier are sent as their hex
      // characters.
      offer.vecModulus.assign(mstr_key.begin(), mstr_key.begin() + static_cast<ptrdiff_t>(colon));
      offer.vecMultiplier.assign(mstr_key.begin() + static_cast<ptrdiff_t>(colon) + 1, mstr_key.end());
      TLBuffer archive;
      uint64_t length = 0;
      TLSendPacket out;
      if (offer.Encode(archive, length) >= 0 &&
          TLClientRecvBufferMgrV2::BuildSectionPacket(kTLPacketKeyOffer, archive.get(), length, 0, {}, out) == 0)
        Send(*conn, out);
      return;
    }
    case kTLPacketSessionRequest:
      OnSessionRequest(conn, packet);
      return;
    case kTLPacketCall:
    case kTLPacketCallWithBuffer:
      OnCall(conn, packet);
      return;
    default:
      return;  // heartbeats are only counted
  }
}

void QXPeerServer::OnSessionRequest(const std::shared_ptr<Conn>& conn, TLRecvPacket& packet) {
  // The body is a call head holding two section descriptors, then the envelope (hd.length bytes),
  // then the identity (dd.stored bytes). Any size, CRC or decode failure drops the request with no
  // answer.
  if (!packet.body || packet.body_length < kTLCallHeadSize) return;
  uint8_t* body = packet.body.get();
  const TLHeaderSectionDesc hd = TLGetHeaderDesc(body);
  const TLDataSectionDesc dd = TLGetDataDesc(body + kTLHeaderDescSize);
  // The sum is taken in 64 bits and checked against the bytes after the head, so both sections lie
  // inside the body.
  if (uint64_t(hd.length) + dd.stored > packet.body_length - kTLCallHeadSize) return;
  uint8_t* s1 = body + kTLCallHeadSize;
  uint8_t* s2 = s1 + hd.length;
  TLSessionKeyEnvelope envelope;
  if (TLCrc32(s1, hd.length) != hd.crc || envelope.Decode(s1, hd.length) < 0) return;
  HQxac1Cipher cipher;
  std::vector<uint8_t> message;
  // The envelope is decrypted with the inverse key into the session key, and trailing zero bytes
  // are trimmed from it.
  if (cipher.SetKey(std::string_view(mstr_inverse_key)) != 0 || cipher.Decrypt(envelope.vecEnvelope, message) != 0)
    return;
  std::string key(message.begin(), message.end());
  while (!key.empty() && key.back() == '\0') key.pop_back();
  // The identity section is decrypted in place with RC4 under the session key, and its CRC is
  // checked on the plaintext.
  TLRc4Apply(key, s2, dd.stored);
  TLClientIdentity identity;
  if (TLCrc32(s2, dd.stored) != dd.crc || identity.Decode(s2, dd.stored) < 0) return;
  {
    // Recorded even when the answer is suppressed or refused.
    std::lock_guard<std::mutex> lock(m_mutex);
    mstr_last_client_id = identity.strClientId;
    mstr_last_session_key = key;
  }
  if (m_options.no_session_answer) return;
  TLSessionParams params;
  params.iHeartbeatSeconds = m_options.heartbeat_s;
  // Any character of the random text that is not a letter or digit becomes 'x'.
  params.strSessionId = "S" + HRandom::Instance().RandomTextNarrow();
  for (char& c : params.strSessionId)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = 'x';
  // A negative forced_cipher means no cipher is forced.
  params.cForced = m_options.forced_cipher >= 0 ? 1 : 0;
  params.cForcedCipher = static_cast<uint8_t>(m_options.forced_cipher >= 0 ? m_options.forced_cipher : 0);
  // A non-zero refuse_session still sends an answer but sets no session state, so later calls
  // decode without a session key and no heartbeats start.
  params.iResult = m_options.refuse_session;
  TLBuffer archive;
  uint64_t length = 0;
  TLSendPacket out;
  if (params.Encode(archive, length) < 0 ||
      TLClientRecvBufferMgrV2::BuildSectionPacket(kTLPacketSessionAnswer, archive.get(), length, 0, {}, out) != 0)
    return;
  // The state is set before the answer is sent, so a call the client sends after the answer
  // already finds the session key.
  if (params.iResult == 0) {
    std::lock_guard<std::mutex> lock(conn->state_mutex);
    conn->session_key = key;
    conn->session_id = params.strSessionId;
    conn->client_id = identity.strClientId;
    conn->last_beat = std::chrono::steady_clock::now();
  }
  if (params.iResult == 0) {
    mi_sessions.fetch_add(1);
    std::lock_guard<std::mutex> lock(m_mutex);
    mstr_last_session_id = params.strSessionId;
  }
  Send(*conn, out);
}

// Uses the session key only once a session exists; calls that fail to decode are dropped.
void QXPeerServer::OnCall(const std::shared_ptr<Conn>& conn, TLRecvPacket& packet) {
  std::string key;
  {
    std::lock_guard<std::mutex> lock(conn->state_mutex);
    if (!conn->session_id.empty()) key = conn->session_key;
  }
  TLCallHeader header;
  std::unique_ptr<TLCallObject> call;
  if (TLDecodeCall(packet, key, header, call) != 0) return;
  // An answer to a CallClient request is copied into its pending slot, and bIsRequest = true
  // serves as the answered flag; answers with no slot are ignored.
  if (!header.bIsRequest) {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_pending.find(header.strCallId);
    if (it != m_pending.end()) {
      *it->second = header;
      it->second->bIsRequest = true;  // marks "answered"
      m_changed.notify_all();
    }
    return;
  }
  mi_calls.fetch_add(1);
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_last_call = header;
  }
  // Inline answers run on the reader thread. Otherwise the call's ownership passes through a raw
  // pointer into a worker thread, which wraps it again.
  if (m_options.inline_answers) {
    Serve(conn, header, std::move(call));
    return;
  }
  std::lock_guard<std::mutex> lock(conn->workers_mutex);
  conn->workers.emplace_back([this, conn, header, c = call.release()]() mutable {
    Serve(conn, header, std::unique_ptr<TLCallObject>(c));
  });
}

// The handler list is copied under m_mutex and tried in order. The first result other than -200
// wins, and -200 means the handler does not take the call.
void QXPeerServer::Serve(std::shared_ptr<Conn> conn, TLCallHeader header, std::unique_ptr<TLCallObject> call) {
  if (const int delay = mi_answer_delay_ms.load(); delay > 0 && !SleepUnlessStopped(delay)) return;
  std::vector<std::shared_ptr<QXPeerHandler>> handlers;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    handlers = m_handlers;
  }
  std::string client_id, key, session_id;
  {
    std::lock_guard<std::mutex> lock(conn->state_mutex);
    client_id = conn->client_id.empty() ? header.strClientId : conn->client_id;
    session_id = conn->session_id;
    if (!session_id.empty()) key = conn->session_key;
  }
  int result = -200;
  for (auto& h : handlers) {
    result = h->Serve(header, *call, client_id);
    if (result != -200) break;
  }
  TLCallHeader answer = header;
  answer.bIsRequest = false;
  // With no taker, iResult is 0 and iErrorCode is -200; a handler returning -10 gives iResult -10
  // and iErrorCode 0; a non-zero call_error overrides iErrorCode.
  answer.iResult = result == -200 ? 0 : result;
  answer.iErrorCode = mi_call_error.load() != 0 ? mi_call_error.load() : (result == -200 ? -200 : 0);
  TLCallSession cs;
  cs.session_key = key;
  cs.has_session_id = !session_id.empty();
  cs.forced = m_options.forced_cipher >= 0;
  cs.forced_cipher = static_cast<uint8_t>(cs.forced ? m_options.forced_cipher : 0);
  // The request payload is cleared so the answer carries only the response, and ciphers are
  // resolved for the answering direction.
  call->request_data.Clear();
  call->request_buffer.Clear();
  TLResolveCiphers(*call, false, cs);
  TLSendPacket packet;
  if (TLEncodeCall(answer, key, call.get(), packet) == 0) Send(*conn, packet);
}

// Calls the newest live connection. It returns -2 when there is none or encoding or sending fails,
// -4 on timeout, and 0 with the answer filled in.
int QXPeerServer::CallClient(const std::string& call_name, int timeout_ms, TLCallHeader& answer) {
  std::shared_ptr<Conn> conn;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (auto it = m_conns.rbegin(); it != m_conns.rend(); ++it)
      if (!(*it)->dead.load()) {
        conn = *it;
        break;
      }
  }
  if (!conn) return -2;
  std::string key, session_id;
  {
    std::lock_guard<std::mutex> lock(conn->state_mutex);
    session_id = conn->session_id;
    if (!session_id.empty()) key = conn->session_key;
  }
  TLCallObject call;
  TLCallHeader header;
  header.bIsRequest = true;
  header.strCallName = call_name;
  header.strSessionId = session_id;
  header.strCallId = call.call_id.ToUtf8();
  header.strFromId = "qxa_peer";
  header.iTimeout = timeout_ms;
  TLCallSession cs;
  cs.session_key = key;
  cs.has_session_id = !session_id.empty();
  TLResolveCiphers(call, true, cs);
  TLSendPacket packet;
  if (TLEncodeCall(header, key, &call, packet) != 0) return -2;
  auto slot = std::make_shared<TLCallHeader>();
  slot->bIsRequest = false;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    // The slot is registered before sending, so an answer that comes back at once is not missed.
    m_pending[header.strCallId] = slot;
  }
  if (Send(*conn, packet) != 0) return -2;
  std::unique_lock<std::mutex> lock(m_mutex);
  // Waits under m_mutex, the same lock OnCall holds when it sets the flag and notifies.
  const bool answered = m_changed.wait_for(lock, std::chrono::milliseconds(timeout_ms), [&] { return slot->bIsRequest; });
  // The slot is removed whether or not the answer came.
  m_pending.erase(header.strCallId);
  if (!answered) return -4;
  answer = *slot;
  answer.bIsRequest = false;
  return 0;
}

// ------------------------------------------------------------------ management server

std::string QXPeerMgmtHandler::JsonLine(const QXPNetInsNode& n, const std::string& client_id) {
  // Text fields are escaped UTF-8 in quotes, and the two integers are written bare.
  auto text = [](const HString& s) { return "\"" + QXPeerJsonEscape(s.ToUtf8()) + "\""; };
  std::string line = "{\"client_id\":\"" + QXPeerJsonEscape(client_id) + "\"";
  line += ",\"i_time\":" + std::to_string(n.i_time);
  line += ",\"i_step\":" + std::to_string(n.i_step);
  line += ",\"str_install_guid\":" + text(n.str_install_guid);
  line += ",\"str_package_name\":" + text(n.str_package_name);
  line += ",\"str_cust_time\":" + text(n.str_cust_time);
  line += ",\"str_cust_guid\":" + text(n.str_cust_guid);
  line += ",\"str_main_ip\":" + text(n.str_main_ip);
  line += ",\"str_main_mac\":" + text(n.str_main_mac);
  line += ",\"str_host_name\":" + text(n.str_host_name);
  line += ",\"str_domain_name\":" + text(n.str_domain_name);
  return line + "}";
}

int QXPeerMgmtHandler::Serve(const TLCallHeader& header, TLCallObject& call, const std::string& client_id) {
  // Other call names get -200 so later handlers may take them, and a payload that fails to decode
  // gives -10.
  if (header.strCallName != "QXPVantServerNetInst.report_qxa_install_status.QXPNetInsNode") return -200;
  QXPNetInsNode node;
  if (node.Decode(call.request_data.Data(), call.request_data.Length()) < 0) return -10;
  const std::string line = JsonLine(node, client_id) + "\n";
  // The lock keeps lines from concurrent workers whole; the file is opened in append mode for each
  // report, and -1 is returned if the stream failed.
  std::lock_guard<std::mutex> lock(m_mutex);
  std::ofstream out(mstr_path, std::ios::binary | std::ios::app);
  out << line;
  out.flush();
  mi_reports.fetch_add(1);
  return out ? 0 : -1;
}
