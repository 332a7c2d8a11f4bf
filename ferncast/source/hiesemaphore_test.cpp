#include "hiesemaphore.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

TEST(Semaphore, CountsWhatWasReleased)
{
    HIEUtil::Semaphore semaphore(2);
    semaphore.Acquire();
    semaphore.Acquire();
    semaphore.Release();
    semaphore.Acquire();  // would block for ever if the release were lost

    std::atomic<bool> through{false};
    std::thread waiter([&] {
        semaphore.Acquire();
        through = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(through.load());  // nothing left to take
    semaphore.Release();
    waiter.join();
    EXPECT_TRUE(through.load());
}

// A token passed round a ring of threads: every hand-over wakes exactly one blocked thread, the
// pattern under which a lost wake-up stops the ring for ever.
TEST(Semaphore, TokenRingUnderContention)
{
    constexpr int kThreads = 4;
    constexpr int kRounds = 5000;
    std::vector<std::unique_ptr<HIEUtil::Semaphore>> turns;
    for (int i = 0; i < kThreads; ++i) {
        turns.push_back(std::make_unique<HIEUtil::Semaphore>(i == 0 ? 1 : 0));
    }
    std::atomic<int> passes{0};
    std::vector<std::thread> ring;
    for (int i = 0; i < kThreads; ++i) {
        ring.emplace_back([&, i] {
            for (int round = 0; round < kRounds; ++round) {
                turns[i]->Acquire();
                passes.fetch_add(1);
                turns[(i + 1) % kThreads]->Release();
            }
        });
    }
    for (auto& t : ring) {
        t.join();
    }
    EXPECT_EQ(passes.load(), kThreads * kRounds);
}

}  // namespace
