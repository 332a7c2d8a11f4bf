#include "hevent.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

TEST(HEvent, WithoutCreateEverythingFails)
{
    HEvent event;
    EXPECT_FALSE(event.IsCreated());
    EXPECT_EQ(event.Set(), -1);
    EXPECT_EQ(event.Wait(10), -1);
}

TEST(HEvent, WaitTimesOutAndASuccessfulWaitConsumesTheSignal)
{
    HEvent event;
    ASSERT_EQ(event.Create(), 0);
    EXPECT_EQ(event.Wait(20), -2);
    EXPECT_EQ(event.Set(), 0);
    EXPECT_EQ(event.Set(), 0);  // signals do not add up
    EXPECT_EQ(event.Wait(0), 0);  // 0: no limit, but the event is already set
    EXPECT_EQ(event.Wait(20), -2);
    EXPECT_EQ(event.Set(), 0);
    EXPECT_EQ(event.Wait(-5), 0);
}

TEST(HEvent, SetReleasesEveryBlockedWaiter)
{
    HEvent event;
    ASSERT_EQ(event.Create(), 0);
    std::vector<int> results(3, 1);
    std::atomic<int> started{0};
    std::vector<std::thread> waiters;
    for (int& result : results) {
        waiters.emplace_back([&event, &result, &started] {
            ++started;
            result = event.Wait(10000);
        });
    }
    // One Set must release all of them, not only the first (which resets the event).
    while (started < 3) {
        std::this_thread::yield();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(event.Set(), 0);
    for (auto& t : waiters) {
        t.join();
    }
    for (int result : results) {
        EXPECT_EQ(result, 0);
    }
}

}  // namespace
