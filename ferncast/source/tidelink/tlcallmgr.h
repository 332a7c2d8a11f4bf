// Matching answers to the calls that wait for them.
//
// TLCallMgr holds the synchronous calls in flight: call id -> waiter, and socket -> the
// call ids sent on it, so that a broken connection fails exactly its own calls.
// TLCallMgrAsync keeps calls whose answer goes to a completion callback instead.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "hevent.h"
#include "hiethread.h"
#include "hlock.h"
#include "tidelink/tlcallobject.h"
#include "tidelink/tlsocketio.h"
#include "tidelink_gen/tlrecords.h"

// One synchronous call in flight.
struct TLCallWaiter {
  HEvent event;
  TLSocket socket = kTLInvalidSocket;
  TLCallHeader answer_header;           // iErrorCode carries a failure
  std::unique_ptr<TLCallObject> answer;  // the answer's call object, once it arrived
};

class TLCallMgr {
 public:
  void Add(const std::string& call_id, std::shared_ptr<TLCallWaiter> waiter);
  void Remove(const std::string& call_id);
  // 0 and the waiter, or -99 when the id is unknown.
  int Take(const std::string& call_id, std::shared_ptr<TLCallWaiter>& waiter);
  // Hands an answer to its waiter and wakes it: 0, or -1 when no call waits for it
  // (the answer is logged and dropped).
  int Deliver(const TLCallHeader& header, std::unique_ptr<TLCallObject> answer);
  // Fails every call sent on the socket with -2.
  void FailSocket(TLSocket socket);
  size_t Count();

 private:
  HLock m_lock;
  std::map<std::string, std::shared_ptr<TLCallWaiter>> m_calls;
  std::map<TLSocket, std::set<std::string>> m_by_socket;
};

// Completion of an asynchronous call: the result (0, -2, -4 or the server's error code),
// the answer header and the answer object (null on failure).
using TLAsyncDone = std::function<void(int result, const TLCallHeader& header, std::unique_ptr<TLCallObject> answer)>;

class TLCallMgrAsync {
 public:
  TLCallMgrAsync();
  ~TLCallMgrAsync();  // stops the thread
  TLCallMgrAsync(const TLCallMgrAsync&) = delete;
  TLCallMgrAsync& operator=(const TLCallMgrAsync&) = delete;

  int Start();
  void Stop();
  // Registers a call sent on socket that expires at deadline_s (calendar seconds).
  void Add(const std::string& call_id, TLSocket socket, int64_t deadline_s, TLAsyncDone done);
  // Takes an answer when an asynchronous call has its id: true, and the callback ran.
  bool Offer(const TLCallHeader& header, std::unique_ptr<TLCallObject>& answer);
  // Fails the calls of a socket with -2.
  void FailSocket(TLSocket socket);
  // Fails the calls whose deadline is before now_s with -4 (the thread does this every
  // 30 seconds and when woken).
  void Expire(int64_t now_s);
  size_t Count();

 private:
  class Worker;
  struct Entry {
    TLSocket socket;
    int64_t deadline_s;
    TLAsyncDone done;
  };
  std::map<std::string, Entry> TakeIf(const std::function<bool(const Entry&)>& match);

  HLock m_lock;
  std::map<std::string, Entry> m_calls;
  HEvent m_wake;
  std::atomic<bool> mb_stop{false};
  HIEUtil::Handle<HIEUtil::Thread> m_thread;
  HIEUtil::ThreadControl m_control;
  bool mb_started = false;
};
