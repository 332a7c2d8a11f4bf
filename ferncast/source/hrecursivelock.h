// HRecursiveLock: a process-local lock that the holding thread may take again. The underlying
// section is entered once per outermost acquire; nested acquires only count.
#pragma once

#include <atomic>
#include <mutex>
#include <thread>

class HRecursiveLock {
public:
    HRecursiveLock() = default;
    HRecursiveLock(const HRecursiveLock&) = delete;
    HRecursiveLock& operator=(const HRecursiveLock&) = delete;

    void Acquire();
    // Gives back one Acquire of the calling thread; ignored when it holds nothing.
    void Release();
    // True when the calling thread holds the lock.
    bool IsHeldByMe() const;

    // Standard names, so that std::lock_guard and std::unique_lock work with it.
    void lock() { Acquire(); }
    void unlock() { Release(); }

private:
    std::mutex m_section;
    std::atomic<std::thread::id> m_owner{};
    int mi_nesting = 0;  // changed only by the holder
};

// Holds an HRecursiveLock for its lifetime.
class HRecursiveLockGuard {
public:
    explicit HRecursiveLockGuard(HRecursiveLock& lock) : m_lock(lock) { m_lock.Acquire(); }
    ~HRecursiveLockGuard() { m_lock.Release(); }
    HRecursiveLockGuard(const HRecursiveLockGuard&) = delete;
    HRecursiveLockGuard& operator=(const HRecursiveLockGuard&) = delete;

private:
    HRecursiveLock& m_lock;
};
