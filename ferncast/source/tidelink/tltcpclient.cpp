/*
 * Connect builds the manager and connection objects once, copies the settings into the
 * connection's atomics on every call, then runs one blocking connect and handshake. Call checks
 * creation, connection and session state, in that order, before handing the call to the manager.
 * The destructor stops the connection before shutting the manager down.
 */
#include "tidelink/tltcpclient.h"

#include "tidelink/tlclientrecvbuffermgrv2.h"
#include "tidelink/tlioclient.h"
#include "tidelink/tllog.h"
#include "tidelink/tlsocket.h"

HString TLNewClientId() {
  HString id = TLNewCallId();
  // Removes every '-' from the new call id before adding the "M" prefix.
  id.ReplaceAll(HString(u"-"), HString());
  return HString(u"M") + id;
}

TLClientSettings::TLClientSettings() : client_id(TLNewClientId()) {}

TLTCPClient::TLTCPClient() = default;

TLTCPClient::~TLTCPClient() {
  // mp_io was built with a pointer to mp_mgr, so it is stopped and freed before the manager it
  // uses.
  if (mp_io) mp_io->Stop();
  if (mp_mgr) mp_mgr->Shutdown();
  mp_io.reset();
  mp_mgr.reset();
}

void TLTCPClient::SetCallback(TLTCCallback* callback) {
  HLockGuard guard(m_callback_lock);
  mp_callback = callback;
}

TLTCCallback* TLTCPClient::Callback() {
  HLockGuard guard(m_callback_lock);
  return mp_callback;
}

void TLTCPClient::AddHandler(TLCallHandler* handler) {
  HLockGuard guard(m_callback_lock);
  m_handlers.push_back(handler);
}

std::vector<TLCallHandler*> TLTCPClient::Handlers() {
  HLockGuard guard(m_callback_lock);
  return m_handlers;
}

int TLTCPClient::Connect(bool force) {
  HLockGuard guard(m_connect_lock);
  // Socket library startup runs only on the first Connect. If it fails, -6 is returned and later
  // calls do not try again, because the flag is already set.
  if (!mb_connected_before) {
    mb_connected_before = true;
    if (TLSockStartup() != 0) return -6;
  }
  if (!mp_io) {
    mp_mgr = std::make_unique<TLClientRecvBufferMgrV2>(this);
    mp_mgr->Start();
    mp_io = std::make_unique<TLIOClient>(mp_mgr.get());
    mp_io->mb_direct_mode.store(settings.direct_mode);
    mp_mgr->SetIOClient(mp_io.get());
    // Set only after mp_io and mp_mgr are both built; Call, SessionState and LocalAddress read it
    // before touching either pointer.
    mb_created.store(true);
  }
  TLIOClient& io = *mp_io;
  // Settings are copied on every Connect, so changes made between connects take effect on the next
  // one.
  io.mi_connect_timeout_s.store(settings.connect_timeout_s);
  io.mi_reconnect_delay_ms.store(settings.reconnect_delay_ms);
  io.mi_reconnect_jitter_ms.store(settings.reconnect_jitter_ms);
  io.mb_no_delay.store(settings.no_delay);
  io.mb_dns_query.store(settings.dns_query);
  io.mb_on_demand.store(settings.on_demand);
  io.mi_idle_limit_s.store(settings.idle_limit_s);
  io.mi_rotation_delay_ms.store(int64_t(settings.rotation_delay_s) * 1000);
  io.SetServer(settings.server_list, settings.port);
  mp_mgr->HoldTimer(true);
  int r = io.ConnectOnce(force, false);
  // The session is opened only when the socket connect returned 0; otherwise the connect error is
  // returned.
  if (r == 0) r = mp_mgr->OnConnected(io.Socket(), settings.server_list, settings.port, true);
  mp_mgr->HoldTimer(false);
  return r;
}

int TLTCPClient::Disconnect() {
  TL_LOG(4, HString(u"disconnect wait io end"));
  if (mp_io) mp_io->Stop();
  TL_LOG(4, HString(u"disconnect success"));
  return 0;
}

int TLTCPClient::Call(TLCallObject& call, const HString& target) {
  // The result of this connect is ignored; the state checks below decide what Call returns.
  if (settings.on_demand) Connect(true);
  if (!mb_created.load()) return -26;
  if (mp_io->Status() != 0) return -2;
  if (mp_mgr->State() != kTLSessionReady) return -17;
  return mp_mgr->Call(target, call);
}

int TLTCPClient::SessionState() { return mb_created.load() ? mp_mgr->State() : kTLSessionNotReady; }

HString TLTCPClient::LocalAddress() {
  if (!mb_created.load() || mp_mgr->State() != kTLSessionReady) return HString();
  return mp_io->LocalAddress();
}
