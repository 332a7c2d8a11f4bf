/*
 * Checks that the tick count never decreases over many back-to-back reads, and that a 100 ms sleep
 * shows up as roughly that many milliseconds.
 */
#include "htickcount.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

TEST(HGetTickCount64, NeverGoesBackAndFollowsTheClock)
{
    std::uint64_t last = HGetTickCount64();
    for (int i = 0; i < 100000; ++i) {
        const std::uint64_t now = HGetTickCount64();
        ASSERT_GE(now, last);
        last = now;
    }
    const std::uint64_t before = HGetTickCount64();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const std::uint64_t after = HGetTickCount64();
    // Coarse system ticks (about 16 ms on Windows) leave room below 100.
    EXPECT_GE(after - before, 80u);
    // This upper bound is loose; a counter in microseconds would report about 100000 here and fail
    // it.
    EXPECT_LT(after - before, 60000u);
}
