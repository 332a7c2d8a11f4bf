/*
 * Keeps track of remote calls that are waiting for an answer and hands each answer to the right
 * waiter. TLCallMgr serves blocking callers: the caller registers a waiter, sleeps on its event,
 * and the receive path fills in the answer and wakes it. TLCallMgrAsync serves callback callers:
 * each entry carries a completion function that runs once, when the answer comes, the socket
 * fails, the deadline passes or the manager stops. Both classes guard their maps with one lock
 * each. The async class also runs a worker thread that expires overdue entries.
 */
#include "tidelink/tlcallmgr.h"

#include <ctime>

#include "tidelink/tllog.h"

// Indexes the call under its socket as well, so FailSocket can find it without scanning every
// call. Reusing an id replaces the stored waiter.
void TLCallMgr::Add(const std::string& call_id, std::shared_ptr<TLCallWaiter> waiter) {
  HLockGuard guard(m_lock);
  m_by_socket[waiter->socket].insert(call_id);
  m_calls[call_id] = std::move(waiter);
}

void TLCallMgr::Remove(const std::string& call_id) {
  // The removed waiter is dropped when this local goes out of scope.
  std::shared_ptr<TLCallWaiter> unused;
  Take(call_id, unused);
}

// Removes the call from both maps. A socket whose last call leaves is dropped from m_by_socket, so
// that map never holds empty sets.
int TLCallMgr::Take(const std::string& call_id, std::shared_ptr<TLCallWaiter>& waiter) {
  HLockGuard guard(m_lock);
  auto it = m_calls.find(call_id);
  if (it == m_calls.end()) return -99;
  waiter = std::move(it->second);
  m_calls.erase(it);
  auto s = m_by_socket.find(waiter->socket);
  if (s != m_by_socket.end()) {
    s->second.erase(call_id);
    if (s->second.empty()) m_by_socket.erase(s);
  }
  return 0;
}

// Runs under the lock but does not remove the entry, so the woken caller still finds it and takes
// it out itself with Take. If an answer arrives twice, the second one replaces the first.
int TLCallMgr::Deliver(const TLCallHeader& header, std::unique_ptr<TLCallObject> answer) {
  HLockGuard guard(m_lock);
  auto it = m_calls.find(header.strCallId);
  if (it == m_calls.end()) {
    TL_LOG(4, HString(u"recv ANS,but no in call map,callid:") + HString::FromBytes(header.strCallId));
    return -1;
  }
  TLCallWaiter& waiter = *it->second;
  waiter.answer_header = header;
  waiter.answer = std::move(answer);
  waiter.event.Set();
  return 0;
}

// Wakes every waiter on the socket with error -2 and leaves no answer object. The entries stay in
// both maps until each woken caller calls Take.
void TLCallMgr::FailSocket(TLSocket socket) {
  HLockGuard guard(m_lock);
  auto s = m_by_socket.find(socket);
  if (s == m_by_socket.end()) return;
  for (const std::string& id : s->second) {
    auto it = m_calls.find(id);
    if (it == m_calls.end()) continue;
    it->second->answer_header.iErrorCode = -2;
    it->second->event.Set();
  }
}

size_t TLCallMgr::Count() {
  HLockGuard guard(m_lock);
  return m_calls.size();
}

// ------------------------------------------------------------------ asynchronous calls

class TLCallMgrAsync::Worker : public HIEUtil::Thread {
 public:
  explicit Worker(TLCallMgrAsync* owner) : owner_(owner) {}
  // Waits up to 30 s or until woken, then expires against the current calendar second. The stop
  // flag is checked again after the wait so that Stop's wake-up ends the loop without a final
  // expiry pass.
  void Run() override {
    while (!owner_->mb_stop.load()) {
      owner_->m_wake.Wait(30000);
      if (owner_->mb_stop.load()) break;
      owner_->Expire(static_cast<int64_t>(std::time(nullptr)));
    }
  }

 private:
  TLCallMgrAsync* owner_;
};

TLCallMgrAsync::TLCallMgrAsync() { m_wake.Create(); }

TLCallMgrAsync::~TLCallMgrAsync() { Stop(); }

// Calling it a second time does nothing. If the thread fails to start, it returns -1 and leaves
// the manager unstarted.
int TLCallMgrAsync::Start() {
  if (mb_started) return 0;
  try {
    m_thread = new Worker(this);
    m_control = m_thread->Start();
  } catch (const HIEUtil::Exception&) {
    m_thread = nullptr;
    return -1;
  }
  mb_started = true;
  return 0;
}

// Sets the flag before waking the worker so that the worker sees it when the wait returns. After
// the join, every remaining entry is completed with -2. The callbacks run outside the lock,
// because TakeIf has already released it.
void TLCallMgrAsync::Stop() {
  if (!mb_started) return;
  mb_stop.store(true);
  m_wake.Set();
  m_control.Join();
  mb_started = false;
  m_thread = nullptr;
  for (auto& [id, entry] : TakeIf([](const Entry&) { return true; })) {
    TLCallHeader header;
    header.strCallId = id;
    header.iErrorCode = -2;
    entry.done(-2, header, nullptr);
  }
}

void TLCallMgrAsync::Add(const std::string& call_id, TLSocket socket, int64_t deadline_s, TLAsyncDone done) {
  HLockGuard guard(m_lock);
  m_calls[call_id] = Entry{socket, deadline_s, std::move(done)};
}

// Moves the entry out under the lock and runs the callback after the lock is released, so a
// callback may call back into this manager. The answer is passed on only when the id matched.
// Otherwise the caller keeps it.
bool TLCallMgrAsync::Offer(const TLCallHeader& header, std::unique_ptr<TLCallObject>& answer) {
  Entry entry;
  {
    HLockGuard guard(m_lock);
    auto it = m_calls.find(header.strCallId);
    if (it == m_calls.end()) return false;
    entry = std::move(it->second);
    m_calls.erase(it);
  }
  entry.done(header.iErrorCode, header, std::move(answer));
  return true;
}

// Every entry that matches is moved out and erased in a single pass under the lock. The caller
// runs the callbacks later, lock-free.
std::map<std::string, TLCallMgrAsync::Entry> TLCallMgrAsync::TakeIf(const std::function<bool(const Entry&)>& match) {
  std::map<std::string, Entry> taken;
  HLockGuard guard(m_lock);
  for (auto it = m_calls.begin(); it != m_calls.end();) {
    if (match(it->second)) {
      taken.emplace(it->first, std::move(it->second));
      it = m_calls.erase(it);
    } else {
      ++it;
    }
  }
  return taken;
}

void TLCallMgrAsync::FailSocket(TLSocket socket) {
  for (auto& [id, entry] : TakeIf([socket](const Entry& e) { return e.socket == socket; })) {
    TLCallHeader header;
    header.strCallId = id;
    header.iErrorCode = -2;
    entry.done(-2, header, nullptr);
  }
}

// Uses a strict comparison: an entry with deadline 100 survives Expire(100) and is failed by
// Expire(101) with -4.
void TLCallMgrAsync::Expire(int64_t now_s) {
  for (auto& [id, entry] : TakeIf([now_s](const Entry& e) { return e.deadline_s < now_s; })) {
    TLCallHeader header;
    header.strCallId = id;
    header.iErrorCode = -4;
    entry.done(-4, header, nullptr);
  }
}

size_t TLCallMgrAsync::Count() {
  HLockGuard guard(m_lock);
  return m_calls.size();
}
