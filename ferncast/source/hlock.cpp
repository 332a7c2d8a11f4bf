/*
 * Implements HLock on a recursive mutex, with an atomic owner id and holding count kept beside it,
 * so Release can refuse a thread that does not hold the lock instead of unlocking a mutex that
 * thread does not own.
 */
#include "hlock.h"

#include <chrono>

HLock::HLock(int timeoutMs) : mi_timeout_ms(timeoutMs) {}

int HLock::Acquire() {
    const int timeoutMs = mi_timeout_ms.load();
    if (timeoutMs <= 0) {
        m_mutex.lock();
    } else {
        const auto start = std::chrono::steady_clock::now();
        while (!m_mutex.try_lock()) {
            if (std::chrono::steady_clock::now() - start >= std::chrono::milliseconds(timeoutMs))
                return kTimedOut;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
    m_owner.store(std::this_thread::get_id());
    // The count rises only once the mutex is held, so it counts the owner's nested acquires.
    return ++mi_count;
}

int HLock::Release() {
    if (m_owner.load() != std::this_thread::get_id() || mi_count.load() <= 0) return kNotHeld;
    const int count = --mi_count;
    if (count == 0) m_owner.store(std::thread::id());
    m_mutex.unlock();
    return count;
}

HLockGuard::HLockGuard(HLock* lock) : mp_lock(lock), mi_result(lock ? lock->Acquire() : HLock::kTimedOut) {}

HLockGuard::~HLockGuard() {
    if (Acquired()) mp_lock->Release();
}
