// HIEUtil::Cond: a condition variable built from two semaphores and a critical section.
//
// The gate semaphore (initially 1) admits new waiters; the queue semaphore (initially 0) is
// where they block. A signal or broadcast takes the gate and keeps it until the last waiter it
// wakes hands it back, so a waiter that arrives during a wake-up queues behind it and is not
// woken by it. A signal with nobody blocked is lost; nothing is remembered for later waiters.
// There are no spurious wake-ups.
#pragma once

#include "hieexception.h"
#include "hiesemaphore.h"
#include "hlock.h"

#include <mutex>

namespace HIEUtil {

class Cond {
public:
    Cond() = default;
    Cond(const Cond&) = delete;
    Cond& operator=(const Cond&) = delete;

    // Wakes one blocked waiter, if any.
    void Signal() { Wake(false); }
    // Wakes every waiter blocked at this moment.
    void Broadcast() { Wake(true); }

    // Blocks until signalled. `guard` must hold its lock (else ThreadLockedException); the lock
    // is released while waiting and held again on return, also when the wait throws.
    template <class Mutex>
    void Wait(std::unique_lock<Mutex>& guard)
    {
        if (!guard.owns_lock()) {
            throw ThreadLockedException(__FILE__, __LINE__);
        }
        Relocker<std::unique_lock<Mutex>> relock(guard);
        WaitImpl(relock);
    }

    // The same through an HLock held by `guard`, which may be held more than once: every
    // holding is given back while waiting and taken again (whatever its time-out) on return.
    void Wait(HLock& lock, const HLockGuard& guard);

    // Any lock that can be released and taken again by the waiting thread.
    class Relockable {
    public:
        virtual void Unlock() = 0;
        virtual void Lock() = 0;

    protected:
        ~Relockable() = default;
    };

    // The wait itself, for lock types without an overload above; the caller checks ownership.
    void WaitImpl(Relockable& lock);

private:
    template <class Guard>
    class Relocker final : public Relockable {
    public:
        explicit Relocker(Guard& guard) : m_guard(guard) {}
        void Unlock() override { m_guard.unlock(); }
        void Lock() override { m_guard.lock(); }

    private:
        Guard& m_guard;
    };

    void Wake(bool broadcast);
    void PostWait();

    std::mutex m_internal;                      // guards the two counters below
    Semaphore m_gate{1};
    Semaphore m_queue{0};
    int mi_blocked = 0;                         // counted under the gate
    int mi_to_unblock = 0;
    int mi_gone = 0;                            // woken since the last signal or broadcast
};

}  // namespace HIEUtil
