#include "hiecond.h"

#include "hthread_testutil.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

using hthread_test::kQuietPeriod;
using hthread_test::WaitUntil;

namespace {

// A condition with its lock and waiter threads that count how many reached Wait and returned.
class CondFixture : public ::testing::Test {
protected:
    ~CondFixture() override
    {
        for (auto& t : m_threads) {
            t.join();
        }
    }

    // Starts one waiter and returns once it is blocked inside Wait: it counts itself under the
    // lock, and Wait counts it as blocked before it lets the lock go.
    void StartBlockedWaiter()
    {
        const int before = Entered();
        m_threads.emplace_back([this] {
            std::unique_lock<std::mutex> lock(m_mutex);
            ++mi_entered;
            m_cond.Wait(lock);
            EXPECT_TRUE(lock.owns_lock());
            ++mi_woken;
        });
        ASSERT_TRUE(WaitUntil([&] { return Entered() == before + 1; }));
    }

    int Entered()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return mi_entered;
    }
    int Woken() { return mi_woken.load(); }

    std::mutex m_mutex;
    HIEUtil::Cond m_cond;
    int mi_entered = 0;
    std::atomic<int> mi_woken{0};
    std::vector<std::thread> m_threads;
};

TEST_F(CondFixture, SignalWithoutWaiterIsLost)
{
    m_cond.Signal();
    m_cond.Broadcast();
    StartBlockedWaiter();
    std::this_thread::sleep_for(kQuietPeriod);
    EXPECT_EQ(Woken(), 0) << "an earlier signal woke a later waiter";

    m_cond.Signal();
    EXPECT_TRUE(WaitUntil([&] { return Woken() == 1; }));
}

TEST_F(CondFixture, SignalWakesExactlyOne)
{
    for (int i = 0; i < 3; ++i) {
        StartBlockedWaiter();
    }
    m_cond.Signal();
    ASSERT_TRUE(WaitUntil([&] { return Woken() == 1; }));
    std::this_thread::sleep_for(kQuietPeriod);
    EXPECT_EQ(Woken(), 1);

    m_cond.Signal();
    ASSERT_TRUE(WaitUntil([&] { return Woken() == 2; }));
    m_cond.Signal();
    EXPECT_TRUE(WaitUntil([&] { return Woken() == 3; }));
}

TEST_F(CondFixture, BroadcastWakesExactlyTheBlocked)
{
    for (int i = 0; i < 4; ++i) {
        StartBlockedWaiter();
    }
    m_cond.Broadcast();
    // A waiter arriving after the broadcast is not part of it.
    StartBlockedWaiter();
    ASSERT_TRUE(WaitUntil([&] { return Woken() == 4; }));
    std::this_thread::sleep_for(kQuietPeriod);
    EXPECT_EQ(Woken(), 4);

    m_cond.Broadcast();
    EXPECT_TRUE(WaitUntil([&] { return Woken() == 5; }));
}

TEST_F(CondFixture, RepeatedRoundsKeepCounting)
{
    // Wake-ups of earlier rounds must not leak into later ones.
    for (int round = 1; round <= 20; ++round) {
        StartBlockedWaiter();
        StartBlockedWaiter();
        if (round % 2 == 0) {
            m_cond.Broadcast();
        } else {
            m_cond.Signal();
            ASSERT_TRUE(WaitUntil([&] { return Woken() == 2 * round - 1; }));
            m_cond.Signal();
        }
        ASSERT_TRUE(WaitUntil([&] { return Woken() == 2 * round; })) << "round " << round;
    }
}

TEST(Cond, WaitWithoutHoldingTheLockThrows)
{
    HIEUtil::Cond cond;
    std::mutex mutex;
    std::unique_lock<std::mutex> lock(mutex, std::defer_lock);
    EXPECT_THROW(cond.Wait(lock), HIEUtil::ThreadLockedException);
    EXPECT_FALSE(lock.owns_lock());
}

// Producer and consumers through one lock and condition, as the block writer uses it.
TEST(Cond, QueueHandOverLosesNothing)
{
    std::mutex mutex;
    HIEUtil::Cond cond;
    std::vector<int> queue;
    int taken = 0;
    constexpr int kItems = 2000;

    std::vector<std::thread> consumers;
    for (int c = 0; c < 3; ++c) {
        consumers.emplace_back([&] {
            std::unique_lock<std::mutex> lock(mutex);
            for (;;) {
                while (queue.empty() && taken < kItems) {
                    cond.Wait(lock);
                }
                if (taken == kItems) {
                    cond.Broadcast();
                    return;
                }
                queue.pop_back();
                ++taken;
            }
        });
    }
    for (int i = 0; i < kItems; ++i) {
        std::unique_lock<std::mutex> lock(mutex);
        queue.push_back(i);
        cond.Signal();
    }
    // The last consumer to take broadcasts; a final broadcast covers one that saw it early.
    ASSERT_TRUE(WaitUntil([&] {
        std::lock_guard<std::mutex> lock(mutex);
        return taken == kItems;
    }));
    {
        std::lock_guard<std::mutex> lock(mutex);
        cond.Broadcast();
    }
    for (auto& t : consumers) {
        t.join();
    }
    EXPECT_EQ(taken, kItems);
}

}  // namespace

namespace {

TEST(Cond, WaitsThroughAnHLockHeldTwice)
{
    HLock lock(200);  // the test's own acquires give up instead of hanging a broken build
    HIEUtil::Cond cond;
    bool waiting = false;
    bool ready = false;
    std::thread waiter([&] {
        HLockGuard outer(lock);
        HLockGuard inner(lock);
        ASSERT_TRUE(inner.Acquired());
        waiting = true;
        while (!ready) {
            cond.Wait(lock, inner);
        }
        EXPECT_EQ(lock.HoldingCount(), 2);
    });
    // The waiter gives back both holdings while it waits, or this guard would never get in.
    const bool signalled = WaitUntil([&] {
        HLockGuard guard(lock);
        if (!guard.Acquired() || !waiting) return false;
        EXPECT_EQ(lock.HoldingCount(), 1);
        ready = true;
        cond.Signal();
        return true;
    });
    ASSERT_TRUE(signalled);
    waiter.join();
    EXPECT_EQ(lock.HoldingCount(), 0);
}

TEST(Cond, WaitThroughAGuardThatTimedOutThrows)
{
    HLock lock(100);
    HIEUtil::Cond cond;
    HLockGuard holder(lock);
    std::thread other([&] {
        HLockGuard guard(lock);
        ASSERT_EQ(guard.Result(), HLock::kTimedOut);
        EXPECT_THROW(cond.Wait(lock, guard), HIEUtil::ThreadLockedException);
    });
    other.join();
}

}  // namespace
