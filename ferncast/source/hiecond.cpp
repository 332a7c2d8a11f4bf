#include "hiecond.h"

namespace HIEUtil {

namespace {

// Gives back every holding of an HLock and takes them all again.
class HLockRelocker final : public Cond::Relockable {
public:
    explicit HLockRelocker(HLock& lock) : m_lock(lock) {}
    void Unlock() override
    {
        mi_holdings = 0;
        int left = 0;
        do {
            left = m_lock.Release();
            ++mi_holdings;
        } while (left > 0);
    }
    void Lock() override
    {
        for (int taken = 0; taken < mi_holdings;) {
            if (m_lock.Acquire() > 0) {
                ++taken;  // a time-out (-100) is retried: the caller must hold the lock again
            }
        }
    }

private:
    HLock& m_lock;
    int mi_holdings = 0;
};

}  // namespace

void Cond::Wait(HLock& lock, const HLockGuard& guard)
{
    if (!guard.Acquired()) {
        throw ThreadLockedException(__FILE__, __LINE__);
    }
    HLockRelocker relock(lock);
    WaitImpl(relock);
}

void Cond::WaitImpl(Relockable& lock)
{
    m_gate.Acquire();
    ++mi_blocked;
    m_gate.Release();

    lock.Unlock();
    try {
        m_queue.Acquire();
        PostWait();
    } catch (...) {
        lock.Lock();
        throw;
    }
    lock.Lock();
}

void Cond::PostWait()
{
    std::unique_lock<std::mutex> internal(m_internal);
    ++mi_gone;
    if (mi_to_unblock == 0) {
        return;
    }
    const bool last = --mi_to_unblock == 0;
    internal.unlock();
    // Pass the wake-up on, or end it by opening the gate.
    if (last) {
        m_gate.Release();
    } else {
        m_queue.Release();
    }
}

void Cond::Wake(bool broadcast)
{
    m_gate.Acquire();
    std::unique_lock<std::mutex> internal(m_internal);
    if (mi_gone != 0) {
        mi_blocked -= mi_gone;
        mi_gone = 0;
    }
    if (mi_blocked == 0) {
        internal.unlock();
        m_gate.Release();
        return;
    }
    mi_to_unblock = broadcast ? mi_blocked : 1;
    internal.unlock();
    // The gate stays taken until the last woken waiter releases it.
    m_queue.Release();
}

}  // namespace HIEUtil
