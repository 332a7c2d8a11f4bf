/*
 * Counts nested acquires by the owning thread, so the mutex is entered and left only once per
 * outermost pair.
 */
#include "hrecursivelock.h"

void HRecursiveLock::Acquire()
{
    const std::thread::id me = std::this_thread::get_id();
    // Only this thread ever stores its own id, so a relaxed load that equals it can be relied on.
    if (m_owner.load(std::memory_order_relaxed) == me) {
        ++mi_nesting;
        return;
    }
    m_section.lock();
    m_owner.store(me, std::memory_order_relaxed);
    mi_nesting = 1;
}

void HRecursiveLock::Release()
{
    if (!IsHeldByMe()) {
        return;  // a release by a thread that holds nothing changes nothing
    }
    if (--mi_nesting == 0) {
        // The owner is cleared before unlock, so this store cannot overwrite the id of the next
        // holder.
        m_owner.store(std::thread::id(), std::memory_order_relaxed);
        m_section.unlock();
    }
}

bool HRecursiveLock::IsHeldByMe() const
{
    return m_owner.load(std::memory_order_relaxed) == std::this_thread::get_id();
}
