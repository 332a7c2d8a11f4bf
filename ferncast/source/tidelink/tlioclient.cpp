/*
 * Keeps one client connection to a list of servers, and the thread that reads it. ConnectOnce
 * resolves the comma-separated list into addresses, tries the current entry (or every entry after
 * SetServer), registers the new socket with the single TLRecvThread and starts that thread on the
 * first success. While connected, the thread calls OnTimer, waits up to a second for readable
 * sockets and hands them to the callback in direct or buffered mode; while disconnected, it waits
 * and reconnects through ConnectOnce. Stop raises the disconnecting flag, which ends that loop,
 * then joins the thread and drops the socket. List, index and socket state change under m_lock;
 * the thread handle and its control are guarded by m_thread_mutex.
 */
#include "tidelink/tlioclient.h"

#include <chrono>
#include <thread>

#include "hnetsock.h"
#include "hrandom.h"
#include "htickcount.h"
#include "tidelink/tllog.h"
#include "tidelink/tlsocket.h"

namespace {

void SleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

HString SocketText(TLSocket s) { return HString(static_cast<int64_t>(s)); }

}  // namespace

// ------------------------------------------------------------------ receive thread

void TLRecvThread::AddSocket(TLSocket socket) {
  // A socket already in the list is not added twice; once kMaxSockets (1024) are held, further
  // sockets are silently left out.
  HLockGuard guard(m_lock);
  for (TLSocket s : m_sockets)
    if (s == socket) return;
  if (m_sockets.size() < kMaxSockets) m_sockets.push_back(socket);
}

void TLRecvThread::RemoveSocket(TLSocket socket) {
  HLockGuard guard(m_lock);
  for (auto it = m_sockets.begin(); it != m_sockets.end(); ++it) {
    if (*it == socket) {
      m_sockets.erase(it);
      return;
    }
  }
}

std::vector<TLSocket> TLRecvThread::Sockets() {
  HLockGuard guard(m_lock);
  return m_sockets;
}

// With the defaults the wait is 3000 plus a random 0..16999 ms. The >= 1 check keeps the modulus
// non-zero. It is slept in 100 ms steps, so a connect or disconnect is noticed within about 100
// ms.
void TLRecvThread::WaitBeforeReconnect() {
  int64_t wait = manager_->mi_reconnect_delay_ms;
  if (manager_->mi_reconnect_jitter_ms >= 1)
    wait += HRandom::Instance().RandomUInt32() % static_cast<uint32_t>(manager_->mi_reconnect_jitter_ms);
  for (int64_t waited = 0; waited < wait; waited += 100) {
    if (manager_->IsConnected() || manager_->IsDisconnecting()) return;
    SleepMs(100);
  }
}

void TLRecvThread::Run() {
  TL_LOG(4, HString(u"RecvThread:") + HString(static_cast<uint64_t>(HIEUtil::CurrentThreadId())));
  // In direct mode the callback reads the socket itself, so no buffer is allocated.
  std::vector<uint8_t> buffer(manager_->mb_direct_mode ? 0 : kBufferSize);
  std::vector<TLSocket> ready;
  int status = manager_->Status();
  for (;;) {
    // -3 (disconnecting) ends the loop; any other non-zero status means not connected. The result
    // of ConnectOnce is used as the next turn's status without asking Status again.
    if (status == -3) break;
    if (status != 0) {
      WaitBeforeReconnect();
      if (manager_->IsDisconnecting()) break;
      status = manager_->ConnectOnce(false, true);
      continue;
    }
    if (TLIOClientCallBack* cb = manager_->mp_callback) cb->OnTimer();
    const std::vector<TLSocket> sockets = Sockets();
    if (sockets.empty()) {
      SleepMs(500);
      status = manager_->Status();
      continue;
    }
    // A time-out or wait error only refreshes the status, so OnTimer still runs about once a
    // second while connected.
    if (TLSockWaitReadable(sockets, 1000, ready) <= 0) {
      status = manager_->Status();
      continue;
    }
    bool failed = false;
    for (TLSocket s : ready) {
      TLIOClientCallBack* cb = manager_->mp_callback;
      if (manager_->mb_direct_mode) {
        // The short-circuit means that, once one socket has failed, the remaining ready sockets
        // are not read on this turn.
        failed = failed || (cb && cb->OnReadable(s) != 0);
      } else {
        const int64_t n = TLSockRecv(s, buffer.data(), buffer.size());
        // n <= 0 covers both a closed peer and a receive error.
        if (n == kTLRecvWouldBlock) continue;
        if (n <= 0) {
          failed = true;
          continue;
        }
        if (cb) {
          const int r = cb->OnData(s, buffer.data(), static_cast<uint64_t>(n));
          // -9 counts as success, as TLIOClientCallBack defines for OnData.
          failed = failed || (r != 0 && r != -9);
        }
      }
    }
    if (failed) {
      TL_LOG(3, HString(u"recv check error,set_connect_state"));
      // Drops the socket at once, so calls waiting on it fail now; the refreshed status is then -2
      // and the next turn reconnects.
      manager_->ConnectionFailed();
    }
    status = manager_->Status();
  }
  TL_LOG(3, HString(u"recv thread exit"));
  // Clears mb_thread_running, which Stop polls before it joins.
  manager_->ThreadEnded();
}

// ------------------------------------------------------------------ connection manager

TLIOClient::TLIOClient(TLIOClientCallBack* callback) : mp_callback(callback) {}

TLIOClient::~TLIOClient() { Stop(); }

bool TLIOClient::IsLiteralEntry(const HString& entry) {
  if (entry.IsIPv4() || entry.IsIPv6()) return true;
  const int colon = entry.FindLast(u':');
  return colon >= 0 && colon + 1 < entry.Length() && entry.Mid(colon + 1).IsDigits() &&
         entry.Left(colon).IsIPv4();
}

void TLIOClient::SplitEntry(const HString& entry, int default_port, HString& host, int& port, bool& ipv6) {
  ipv6 = entry.Find(u'.') < 0;
  host = entry;
  port = default_port;
  if (ipv6) return;
  const int colon = entry.FindLast(u':');
  if (colon >= 0 && colon + 1 < entry.Length() && entry.Mid(colon + 1).IsDigits()) {
    host = entry.Left(colon);
    port = entry.Mid(colon + 1).ToInt();
  }
}

// Returns early when every entry is literal and the list is unchanged. Each resolved address of a
// host name carries the host's own port suffix. Names that fail to resolve are skipped.
void TLIOClient::Resolve() {
  std::vector<HString> entries = mstr_server_list.SplitAnyStripped(HString(u","));
  bool all_literal = true;
  for (const HString& e : entries) all_literal = all_literal && IsLiteralEntry(e);
  if (all_literal && entries == mvt_addresses) return;
  std::vector<HString> addresses;
  std::map<HString, HString> host_of;
  for (const HString& e : entries) {
    if (IsLiteralEntry(e)) {
      addresses.push_back(e);
      continue;
    }
    // A host name, possibly with its own port.
    HString host = e;
    HString port_suffix;
    const int colon = e.FindLast(u':');
    if (colon > 0 && colon + 1 < e.Length() && e.Mid(colon + 1).IsDigits()) {
      host = e.Left(colon);
      port_suffix = HString(u":") + e.Mid(colon + 1);
    }
    std::vector<HString> ips;
    if (HNet::ResolveHostName(host, ips) != 0) continue;
    for (const HString& ip : ips) {
      addresses.push_back(ip + port_suffix);
      host_of[ip + port_suffix] = host;
    }
  }
  // A different address list restarts at its first entry, so a rotation position is not carried
  // over from the old list.
  if (addresses != mvt_addresses) mi_index = 0;
  mvt_addresses = std::move(addresses);
  m_host_of = std::move(host_of);
  if (mi_index >= mvt_addresses.size()) mi_index = 0;
}

void TLIOClient::SetServer(const HString& server_list, int port) {
  HLockGuard guard(m_lock);
  mb_try_all = true;
  // mb_try_all is set even for an unchanged list, but that case keeps the connection as it is.
  if (mb_server_set && server_list == mstr_server_list && port == mi_port) return;
  mb_server_set = true;
  mstr_server_list = server_list;
  mi_port = port;
  mvt_addresses.clear();
  m_host_of.clear();
  mi_index = 0;
  mi_fail_time_ms = 0;
  Resolve();
  // Only the flag is cleared; the next ConnectOnce sees "not connected" and its CloseSocketLocked
  // drops the old socket.
  mb_connected.store(false);
}

int TLIOClient::Status() {
  if (mb_disconnecting.load()) return -3;
  return mb_connected.load() ? 0 : -2;
}

int TLIOClient::TryEntry(size_t index, TLSocket& out) {
  HString host;
  int port = 0;
  bool ipv6 = false;
  SplitEntry(mvt_addresses[index], mi_port, host, port, ipv6);
  out = kTLInvalidSocket;
  const TLSocket s = TLSockCreate(ipv6);
  if (s == kTLInvalidSocket) return -6;
  TL_LOG(4, HString(u"connect ") + host + HString(u":") + HString(mi_port));
  if (TLSockConnect(s, host.ToUtf8(), port, ipv6, mi_connect_timeout_s) != 0) {
    TLSockClose(s);
    return -2;
  }
  out = s;
  return 0;
}

int TLIOClient::ConnectOnce(bool force, bool reconnect) {
  HLockGuard guard(m_lock);
  if (mb_disconnecting.load()) {
    if (!force) return -3;
    mb_disconnecting.store(false);
  }
  // In on-demand mode the receive thread's reconnects never open a connection; only a
  // non-reconnect call connects, and that clears the idle mark.
  if (mb_on_demand) {
    if (reconnect) {
      if (mb_idle_dropped.load()) {
        CloseSocketLocked();
        return -2;
      }
      return mb_connected.load() ? 0 : -2;
    }
    mb_idle_dropped.store(false);
  }
  if (mb_connected.load()) return 0;
  CloseSocketLocked();
  if (mvt_addresses.empty()) Resolve();
  // After a failure, once mi_rotation_delay_ms has passed, the next entry is used. Wrapping back
  // to 0 re-resolves the names, e.g. with 3 entries index 2 moves to 0 and Resolve runs.
  if (mi_fail_time_ms != 0 && HGetTickCount64() - mi_fail_time_ms >= static_cast<uint64_t>(mi_rotation_delay_ms)) {
    mi_fail_time_ms = 0;
    if (!mvt_addresses.empty()) {
      mi_index = (mi_index + 1) % mvt_addresses.size();
      if (mi_index == 0) Resolve();
    }
  }
  if (mvt_addresses.empty()) return -2;
  if (mi_index >= mvt_addresses.size()) mi_index = 0;

  TLSocket connected = kTLInvalidSocket;
  // try_all walks every entry once, starting at 0; otherwise only the current entry is tried. -6
  // (no socket could be made) aborts at once.
  const size_t tries = mb_try_all ? mvt_addresses.size() : 1;
  if (mb_try_all) mi_index = 0;
  for (size_t n = 0; n < tries; ++n) {
    const int r = TryEntry(mi_index, connected);
    if (r == 0) break;
    if (r == -6) return -6;
    if (mb_try_all) mi_index = (mi_index + 1) % mvt_addresses.size();
  }
  if (connected == kTLInvalidSocket) {
    // Only the first failure is stamped, so the rotation delay counts from that first failure.
    if (mi_fail_time_ms == 0) mi_fail_time_ms = HGetTickCount64();
    CloseSocketLocked();
    return -2;
  }

  // Later connects stay on the entry that just worked.
  mb_try_all = false;
  mi_fail_time_ms = 0;
  if (mb_no_delay) TLSockSetNoDelay(connected, true);
  mi_socket.store(connected);
  int local_port = 0;
  HNet::GetSocketLocalAddress(static_cast<uintptr_t>(connected), mstr_local_address, local_port);
  mb_connected.store(true);

  bool start = false;
  HIEUtil::Handle<TLRecvThread> thread;
  {
    std::lock_guard<std::mutex> lock(m_thread_mutex);
    // The thread is created only once; later connects only add their socket to it.
    if (!m_thread) {
      m_thread = new TLRecvThread(this);
      start = true;
    }
    thread = m_thread;
  }
  TL_LOG(4, HString(u"add fd:") + SocketText(connected));
  thread->AddSocket(connected);
  if (start) {
    try {
      // Set before Start so that a concurrent Stop waits. If Start throws, the flag is cleared and
      // the handle dropped, so a later connect creates a new thread.
      mb_thread_running.store(true);
      std::lock_guard<std::mutex> lock(m_thread_mutex);
      m_control = thread->Start();
      mb_joinable = true;
    } catch (const HIEUtil::Exception&) {
      mb_thread_running.store(false);
      std::lock_guard<std::mutex> lock(m_thread_mutex);
      m_thread = nullptr;
    }
  }
  return 0;
}

void TLIOClient::CloseSocketLocked() {
  const TLSocket s = mi_socket.load();
  if (s != kTLInvalidSocket) {
    bool close = true;
    // Called before the socket leaves the thread, so the callback can keep it open by clearing
    // close.
    if (mp_callback) mp_callback->OnDisconnect(s, close);
    TL_LOG(4, HString(u"del fd:") + SocketText(s));
    HIEUtil::Handle<TLRecvThread> thread;
    {
      std::lock_guard<std::mutex> lock(m_thread_mutex);
      thread = m_thread;
    }
    if (thread) thread->RemoveSocket(s);
    if (close) TLSockClose(s);
    mi_socket.store(kTLInvalidSocket);
  }
  mb_connected.store(false);
}

void TLIOClient::CloseSocket() {
  HLockGuard guard(m_lock);
  CloseSocketLocked();
}

void TLIOClient::ConnectionFailed() {
  HLockGuard guard(m_lock);
  mb_connected.store(false);
  CloseSocketLocked();
}

// Only shuts the socket down. The receive thread then fails on it, and ConnectOnce in reconnect
// mode sees mb_idle_dropped, closes the socket and returns -2, so no reconnect follows.
void TLIOClient::DropForIdleness() {
  HLockGuard guard(m_lock);
  mb_idle_dropped.store(true);
  TLSockShutdown(mi_socket.load());
}

void TLIOClient::ThreadEnded() { mb_thread_running.store(false); }

void TLIOClient::Stop() {
  mb_disconnecting.store(true);
  while (mb_thread_running.load()) SleepMs(20);
  {
    std::lock_guard<std::mutex> lock(m_thread_mutex);
    if (mb_joinable) {
      // A thread cannot join itself, so a Stop that runs on the receive thread detaches it
      // instead.
      if (m_thread && m_thread->Id() != HIEUtil::CurrentThreadId()) m_control.Join();
      else m_control.Detach();
      mb_joinable = false;
    }
    m_thread = nullptr;
  }
  CloseSocket();
}

HString TLIOClient::LocalAddress() {
  HLockGuard guard(m_lock);
  return mb_connected.load() ? mstr_local_address : HString();
}

HString TLIOClient::ServerList() {
  HLockGuard guard(m_lock);
  return mstr_server_list;
}

int TLIOClient::Port() {
  HLockGuard guard(m_lock);
  return mi_port;
}

std::vector<HString> TLIOClient::Addresses() {
  HLockGuard guard(m_lock);
  return mvt_addresses;
}

size_t TLIOClient::CurrentIndex() {
  HLockGuard guard(m_lock);
  return mi_index;
}

HString TLIOClient::HostOf(const HString& address) {
  HLockGuard guard(m_lock);
  auto it = m_host_of.find(address);
  return it == m_host_of.end() ? HString() : it->second;
}
