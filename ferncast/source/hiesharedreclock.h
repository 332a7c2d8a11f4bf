// HIEUtil::SharedRecLock: a shared lock that a holding thread may take again without blocking,
// even while a writer waits. Only the shared (reader) side is used by this program.
//
// The holders are found without a scan: 50 hash buckets of two slots each, and an overflow
// array (3 entries at first, growing by 5) for threads whose bucket is full.
#pragma once

#include "hiecond.h"

#include <array>
#include <cstdint>
#include <mutex>
#include <vector>

namespace HIEUtil {

// The table of holder threads and their recursion counts.
class SharedRecHolderTable {
public:
    static constexpr int kBuckets = 50;
    static constexpr int kFirstOverflow = 3;
    static constexpr int kOverflowGrowth = 5;

    SharedRecHolderTable() : m_overflow(kFirstOverflow) {}

    // The bucket of a thread id.
    static int Bucket(std::uint32_t thread_id);

    // Adds one to the thread's count; returns the new count (1 for a thread that was not there).
    int Enter(std::uint32_t thread_id);
    // Takes one from the thread's count and removes it at 0; returns the new count, or -1 for a
    // thread that does not hold the lock.
    int Leave(std::uint32_t thread_id);
    // The thread's recursion count, 0 when absent.
    int Count(std::uint32_t thread_id) const;
    int OverflowCapacity() const { return static_cast<int>(m_overflow.size()); }

private:
    struct Slot {
        std::uint32_t thread_id = 0;
        int count = 0;  // 0 = free
    };
    struct OverflowEntry {
        std::uint32_t thread_id = 0;
        int count = 0;
        bool in_use = false;
    };

    int* Find(std::uint32_t thread_id);

    std::array<std::array<Slot, 2>, kBuckets> m_buckets{};
    std::vector<OverflowEntry> m_overflow;
};

class SharedRecLock {
public:
    SharedRecLock() = default;
    SharedRecLock(const SharedRecLock&) = delete;
    SharedRecLock& operator=(const SharedRecLock&) = delete;

    // Takes the lock shared; a thread that already holds it only counts one more level.
    void AcquireShared();
    // Gives back one level taken by this thread. A thread that holds nothing is ignored.
    void ReleaseShared();
    // Number of threads holding the lock (negative while a writer would hold it).
    int HolderCount() const;

    // Holds the lock shared for its lifetime.
    class Guard {
    public:
        explicit Guard(SharedRecLock& lock) : m_lock(lock) { m_lock.AcquireShared(); }
        ~Guard() { m_lock.ReleaseShared(); }
        Guard(const Guard&) = delete;
        Guard& operator=(const Guard&) = delete;

    private:
        SharedRecLock& m_lock;
    };

private:
    mutable std::mutex m_section;        // the lock state and both conditions
    std::mutex m_table_section;          // the holder table
    int mi_holders = 0;
    int mi_writers_waiting = 0;
    bool mb_writer_waiting = false;
    Cond m_readers;
    Cond m_writers;
    SharedRecHolderTable m_table;
};

}  // namespace HIEUtil
