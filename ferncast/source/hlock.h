// HLock: a process-local lock with a holding count and an optional acquire time-out.
// HLockGuard: takes an HLock for one scope.
#pragma once

#include <atomic>
#include <mutex>
#include <thread>

class HLock {
public:
    static constexpr int kTimedOut = -100;     // Acquire() result when the time-out passed
    static constexpr int kNotHeld = -1;        // Release() result when the caller does not hold it

    explicit HLock(int timeoutMs = 0);         // 0 or less: Acquire waits without limit
    HLock(const HLock&) = delete;
    HLock& operator=(const HLock&) = delete;

    // Takes the lock (re-entrant for the holding thread). Returns the new holding count, or
    // kTimedOut when a time-out is set and the lock stayed busy that long: the lock is retried
    // every 100 ms and given up once the time-out has passed since the first try.
    int Acquire();
    // Gives one holding back. Returns the new holding count, or kNotHeld (and changes nothing)
    // when the calling thread does not hold the lock.
    int Release();

    void SetTimeout(int timeoutMs) { mi_timeout_ms.store(timeoutMs); }   // applies to later acquires
    int Timeout() const { return mi_timeout_ms.load(); }                  // milliseconds, 0 = none
    int HoldingCount() const { return mi_count.load(); }                  // holdings of the owner

private:
    std::recursive_mutex m_mutex;
    std::atomic<int> mi_count{0};
    std::atomic<int> mi_timeout_ms;
    std::atomic<std::thread::id> m_owner{};
};

class HLockGuard {
public:
    explicit HLockGuard(HLock* lock);          // acquires; a null lock is a no-op guard
    explicit HLockGuard(HLock& lock) : HLockGuard(&lock) {}
    ~HLockGuard();                             // releases only when the acquire succeeded
    HLockGuard(const HLockGuard&) = delete;
    HLockGuard& operator=(const HLockGuard&) = delete;

    int Result() const { return mi_result; }   // the acquire's result (holding count or -100)
    bool Acquired() const { return mp_lock != nullptr && mi_result > 0; }  // true when it holds the lock

private:
    HLock* mp_lock;
    int mi_result;
};
