/*
 * Shows that nested acquires keep another thread out until the outermost release.
 */
#include "hrecursivelock.h"

#include "hthread_testutil.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

TEST(HRecursiveLock, HolderReentersOthersWaitForTheOutermostRelease)
{
    HRecursiveLock lock;
    std::atomic<bool> other_got_it{false};
    lock.Acquire();
    lock.Acquire();
    EXPECT_TRUE(lock.IsHeldByMe());
    std::thread other([&] {
        lock.Release();  // not the holder: must not free the lock
        HRecursiveLockGuard guard(lock);
        EXPECT_TRUE(lock.IsHeldByMe());
        other_got_it = true;
    });
    lock.Release();
    // The wait gives the other thread time to get in if the inner release had freed the lock.
    std::this_thread::sleep_for(hthread_test::kQuietPeriod);
    EXPECT_FALSE(other_got_it) << "an inner release let the lock go";
    lock.Release();
    EXPECT_FALSE(lock.IsHeldByMe());
    // Joining first makes the other thread's write visible before the last check.
    other.join();
    EXPECT_TRUE(other_got_it);
}
