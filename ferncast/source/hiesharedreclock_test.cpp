/*
 * Tests for the holder table behind a shared, reentrant lock and for the lock itself. They check
 * that thread ids spread over the buckets and that colliding ids spill into an overflow area that
 * grows in steps of five. They also check that each holder's count is found wherever its entry
 * sits, and that a thread holds the lock once however often it reenters while several readers hold
 * it together.
 */
#include "hiesharedreclock.h"

#include "hiethread.h"
#include "hthread_testutil.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <thread>
#include <vector>

namespace {

// Ids that all land in the bucket of `first`.
std::vector<std::uint32_t> CollidingIds(std::uint32_t first, int count)
{
    // The scan starts at first + 1 and keeps every id whose bucket matches, so for count 3 the
    // result is first and the next two matching ids in increasing order.
    std::vector<std::uint32_t> ids{first};
    const int bucket = HIEUtil::SharedRecHolderTable::Bucket(first);
    for (std::uint32_t id = first + 1; static_cast<int>(ids.size()) < count; ++id) {
        if (HIEUtil::SharedRecHolderTable::Bucket(id) == bucket) {
            ids.push_back(id);
        }
    }
    return ids;
}

TEST(SharedRecHolderTable, BucketsSpreadThreadIds)
{
    std::vector<int> used(HIEUtil::SharedRecHolderTable::kBuckets, 0);
    for (std::uint32_t id = 1000; id < 6000; ++id) {
        const int b = HIEUtil::SharedRecHolderTable::Bucket(id);
        ASSERT_GE(b, 0);
        // The test expects 50 buckets; a result outside 0 to 49 would index past the end of used.
        ASSERT_LT(b, 50);
        ++used[b];
    }
    for (int count : used) {
        EXPECT_GT(count, 50) << "5000 consecutive ids should reach every bucket often";
    }
}

TEST(SharedRecHolderTable, CollisionsOverflowAndTheOverflowGrowsByFive)
{
    HIEUtil::SharedRecHolderTable table;
    const std::vector<std::uint32_t> ids = CollidingIds(4242, 11);
    EXPECT_EQ(table.OverflowCapacity(), 3);
    // Two bucket slots, then three overflow entries, then growth.
    for (int i = 0; i < 5; ++i) {
        // Enter returns the caller's count after entering, so 1 marks a new holder and a second
        // Enter by the same id returns 2.
        EXPECT_EQ(table.Enter(ids[i]), 1);
    }
    EXPECT_EQ(table.OverflowCapacity(), 3);
    EXPECT_EQ(table.Enter(ids[5]), 1);
    // Five holders fill two slots and three overflow entries, so the sixth grows the overflow from
    // 3 to 8; the eleventh needs a ninth overflow entry and grows it to 13.
    EXPECT_EQ(table.OverflowCapacity(), 8);
    for (int i = 6; i < 11; ++i) {
        table.Enter(ids[i]);
    }
    EXPECT_EQ(table.OverflowCapacity(), 13);

    // Every holder is found again, wherever it sits.
    for (std::uint32_t id : ids) {
        EXPECT_EQ(table.Enter(id), 2) << id;
        EXPECT_EQ(table.Count(id), 2);
    }
    // Leaving frees the entry, which the next newcomer reuses without growth.
    EXPECT_EQ(table.Leave(ids[0]), 1);
    EXPECT_EQ(table.Leave(ids[0]), 0);
    EXPECT_EQ(table.Count(ids[0]), 0);
    // Leave returns the count left: 0 when the entry is freed, and -1 once the id no longer holds.
    EXPECT_EQ(table.Leave(ids[0]), -1);
    EXPECT_EQ(table.Leave(ids[3]), 1);
    EXPECT_EQ(table.Leave(ids[3]), 0);
    const std::vector<std::uint32_t> more = CollidingIds(ids.back() + 1, 2);
    table.Enter(more[0]);
    table.Enter(more[1]);
    EXPECT_EQ(table.OverflowCapacity(), 13);
    EXPECT_EQ(table.Count(more[0]), 1);
    EXPECT_EQ(table.Count(more[1]), 1);
    // The last overflow holder keeps its count of 2 after earlier entries were freed and taken
    // again.
    EXPECT_EQ(table.Count(ids[10]), 2);
}

TEST(SharedRecLock, SameThreadReentersAndHoldsOnce)
{
    HIEUtil::SharedRecLock lock;
    {
        HIEUtil::SharedRecLock::Guard outer(lock);
        HIEUtil::SharedRecLock::Guard inner(lock);
        EXPECT_EQ(lock.HolderCount(), 1);
    }
    EXPECT_EQ(lock.HolderCount(), 0);
    lock.ReleaseShared();  // not a holder: ignored
    EXPECT_EQ(lock.HolderCount(), 0);
}

TEST(SharedRecLock, ReadersHoldItTogether)
{
    HIEUtil::SharedRecLock lock;
    constexpr int kReaders = 4;
    std::mutex mutex;
    std::condition_variable cv;
    int inside = 0;
    int max_holders = 0;
    std::vector<std::thread> readers;
    for (int i = 0; i < kReaders; ++i) {
        readers.emplace_back([&] {
            HIEUtil::SharedRecLock::Guard guard(lock);
            HIEUtil::SharedRecLock::Guard again(lock);
            std::unique_lock<std::mutex> l(mutex);
            ++inside;
            cv.notify_all();
            // Everyone is inside at once only if the lock is shared.
            EXPECT_TRUE(cv.wait_for(l, std::chrono::seconds(10), [&] { return inside == kReaders; }));
            // HolderCount is read while every reader still holds both guards, so the largest value
            // seen counts distinct holding threads, not Guard objects.
            max_holders = std::max(max_holders, lock.HolderCount());
        });
    }
    for (auto& t : readers) {
        t.join();
    }
    EXPECT_EQ(max_holders, kReaders);
    EXPECT_EQ(lock.HolderCount(), 0);
}

}  // namespace
