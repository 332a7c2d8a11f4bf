/*
 * Checks HLock's counting, owner check and time-out, and HLockGuard's rule of releasing only what
 * it acquired. Holder keeps the lock busy on a second thread: its constructor returns only after
 * that thread has acquired, and its destructor tells it to release and then joins it. Contention
 * therefore lasts exactly for a Holder's scope.
 */
#include "hlock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {

// Holds the lock on another thread until released.
class Holder {
public:
    explicit Holder(HLock& lock) : m_thread([this, &lock] {
        lock.Acquire();
        m_held = true;
        while (!m_stop) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        lock.Release();
    }) {
        while (!m_held) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~Holder() {
        m_stop = true;
        m_thread.join();
    }

private:
    // Atomic because each flag is written by one thread and polled by the other.
    std::atomic<bool> m_held{false}, m_stop{false};
    std::thread m_thread;
};

TEST(HLock, HoldingCountIsReentrant) {
    HLock lock;
    EXPECT_EQ(lock.Acquire(), 1);
    EXPECT_EQ(lock.Acquire(), 2);
    EXPECT_EQ(lock.HoldingCount(), 2);
    EXPECT_EQ(lock.Release(), 1);
    EXPECT_EQ(lock.Release(), 0);
    EXPECT_EQ(lock.Release(), HLock::kNotHeld);  // not held any more: no unlock of a free mutex
}

TEST(HLock, ReleaseFromAnotherThreadIsRefused) {
    HLock lock;
    lock.Acquire();
    int result = 0;
    // The release runs on a second thread; it must fail and leave the count at 1, so the owner can
    // still release afterwards.
    std::thread([&] { result = lock.Release(); }).join();
    EXPECT_EQ(result, HLock::kNotHeld);
    EXPECT_EQ(lock.HoldingCount(), 1);
    lock.Release();
}

TEST(HLock, TimeoutGivesMinus100AfterRetries) {
    HLock lock(250);
    Holder holder(lock);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(lock.Acquire(), HLock::kTimedOut);
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_GE(waited, std::chrono::milliseconds(250));  // three 100 ms sleeps at least
    EXPECT_EQ(lock.HoldingCount(), 1);                   // the holder's count is untouched
}

TEST(HLock, TimedAcquireSucceedsWhenFree) {
    HLock lock(50);
    EXPECT_EQ(lock.Acquire(), 1);
    EXPECT_EQ(lock.Release(), 0);
}

TEST(HLockGuard, ReleasesOnlyWhatItAcquired) {
    // A time-out of 120 ms keeps the failing guard's wait short while still exceeding one 100 ms
    // retry.
    HLock lock(120);
    {
        HLockGuard guard(lock);
        EXPECT_TRUE(guard.Acquired());
        EXPECT_EQ(guard.Result(), 1);
        EXPECT_EQ(lock.HoldingCount(), 1);
    }
    EXPECT_EQ(lock.HoldingCount(), 0);
    {
        Holder holder(lock);
        {
            HLockGuard guard(lock);
            EXPECT_FALSE(guard.Acquired());
            EXPECT_EQ(guard.Result(), HLock::kTimedOut);
        }
        EXPECT_EQ(lock.HoldingCount(), 1);  // the failed guard gave nothing back
    }
    EXPECT_EQ(lock.HoldingCount(), 0);
}

TEST(HLockGuard, SerialisesThreads) {
    HLock lock;
    int counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 10000; ++i) {
                HLockGuard guard(lock);
                ++counter;
            }
        });
    for (auto& t : threads) t.join();
    // Four threads each add 10,000 times under the guard; a lost update would leave the sum below
    // 40,000.
    EXPECT_EQ(counter, 40000);
}

}  // namespace
