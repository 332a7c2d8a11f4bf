/*
 * Keeps a per-thread recursion count for a shared lock, so a thread that already holds it enters
 * again without waiting. The counts live in a fixed hash table of bucket slots with a growable
 * overflow array. AcquireShared and ReleaseShared take the state mutex first and the table mutex
 * inside it. Only a thread's first entry and its last leave touch the holder count and the two
 * conditions.
 */
#include "hiesharedreclock.h"

#include "hiethread.h"

namespace HIEUtil {

int SharedRecHolderTable::Bucket(std::uint32_t thread_id)
{
    // Mixes the id's bits before taking it modulo 50, so the bucket is always 0 to 49.
    std::uint32_t h = thread_id ^ (thread_id >> 16);
    h *= 73244475u;
    h ^= h >> 16;
    h *= 73244475u;
    h ^= h >> 16;
    return static_cast<int>(h % kBuckets);
}

int* SharedRecHolderTable::Find(std::uint32_t thread_id)
{
    for (Slot& slot : m_buckets[Bucket(thread_id)]) {
        if (slot.count != 0 && slot.thread_id == thread_id) {
            return &slot.count;
        }
    }
    for (OverflowEntry& entry : m_overflow) {
        if (entry.in_use && entry.thread_id == thread_id) {
            return &entry.count;
        }
    }
    return nullptr;
}

int SharedRecHolderTable::Count(std::uint32_t thread_id) const
{
    const int* count = const_cast<SharedRecHolderTable*>(this)->Find(thread_id);
    return count != nullptr ? *count : 0;
}

int SharedRecHolderTable::Enter(std::uint32_t thread_id)
{
    if (int* count = Find(thread_id)) {
        return ++*count;
    }
    for (Slot& slot : m_buckets[Bucket(thread_id)]) {
        if (slot.count == 0) {
            slot = {thread_id, 1};
            return 1;
        }
    }
    for (OverflowEntry& entry : m_overflow) {
        if (!entry.in_use) {
            entry = {thread_id, 1, true};
            return 1;
        }
    }
    // Every entry is in use, so the array grows by 5 and the first new entry is used: 3 full
    // entries become 8, and index 3 is taken.
    const std::size_t first_new = m_overflow.size();
    m_overflow.resize(first_new + kOverflowGrowth);
    m_overflow[first_new] = {thread_id, 1, true};
    return 1;
}

int SharedRecHolderTable::Leave(std::uint32_t thread_id)
{
    for (Slot& slot : m_buckets[Bucket(thread_id)]) {
        if (slot.count != 0 && slot.thread_id == thread_id) {
            if (--slot.count == 0) {
                slot.thread_id = 0;
            }
            return slot.count;
        }
    }
    for (OverflowEntry& entry : m_overflow) {
        if (entry.in_use && entry.thread_id == thread_id) {
            if (--entry.count == 0) {
                entry = {};
            }
            return entry.count;
        }
    }
    return -1;
}

void SharedRecLock::AcquireShared()
{
    const std::uint32_t me = CurrentThreadId();
    std::unique_lock<std::mutex> section(m_section);
    int level = 0;
    {
        std::lock_guard<std::mutex> table(m_table_section);
        level = m_table.Enter(me);
    }
    if (level > 1) {
        return;  // already a holder: never blocks, even behind a waiting writer
    }
    // A first-time holder waits while the lock is held exclusively (negative) or a writer is
    // queued, and checks again after each wake.
    while (mi_holders < 0 || mb_writer_waiting) {
        m_readers.Wait(section);
    }
    ++mi_holders;
}

void SharedRecLock::ReleaseShared()
{
    const std::uint32_t me = CurrentThreadId();
    std::lock_guard<std::mutex> section(m_section);
    int level = 0;
    {
        std::lock_guard<std::mutex> table(m_table_section);
        level = m_table.Leave(me);
    }
    if (level != 0) {
        return;  // still held by this thread, or never was
    }
    --mi_holders;
    // The last reader out wakes one writer only once no holders remain; with no writer waiting,
    // every blocked reader is woken.
    if (mi_writers_waiting > 0) {
        if (mi_holders == 0) {
            m_writers.Signal();
        }
    } else {
        mb_writer_waiting = false;
        m_readers.Broadcast();
    }
}

int SharedRecLock::HolderCount() const
{
    std::lock_guard<std::mutex> section(m_section);
    return mi_holders;
}

}  // namespace HIEUtil
