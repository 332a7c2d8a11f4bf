#include "hiecond.h"

#include <system_error>

namespace HIEUtil {

namespace {

// The standard semaphores report failures as system_error; this class reports them as
// ThreadSyscallException with the system's code.
template <class Fn>
void SemaphoreCall(Fn&& fn, int line)
{
    try {
        fn();
    } catch (const std::system_error& e) {
        throw ThreadSyscallException(__FILE__, line, e.code().value());
    }
}

}  // namespace

void Cond::WaitImpl(Relockable& lock)
{
    SemaphoreCall([&] { m_gate.acquire(); }, __LINE__);
    ++mi_blocked;
    SemaphoreCall([&] { m_gate.release(); }, __LINE__);

    lock.Unlock();
    try {
        SemaphoreCall([&] { m_queue.acquire(); }, __LINE__);
        PostWait();
    } catch (...) {
        lock.Lock();
        throw;
    }
    lock.Lock();
}

void Cond::PostWait()
{
    std::unique_lock<std::mutex> internal(m_internal);
    ++mi_gone;
    if (mi_to_unblock == 0) {
        return;
    }
    const bool last = --mi_to_unblock == 0;
    internal.unlock();
    // Pass the wake-up on, or end it by opening the gate.
    if (last) {
        SemaphoreCall([&] { m_gate.release(); }, __LINE__);
    } else {
        SemaphoreCall([&] { m_queue.release(); }, __LINE__);
    }
}

void Cond::Wake(bool broadcast)
{
    SemaphoreCall([&] { m_gate.acquire(); }, __LINE__);
    std::unique_lock<std::mutex> internal(m_internal);
    if (mi_gone != 0) {
        mi_blocked -= mi_gone;
        mi_gone = 0;
    }
    if (mi_blocked == 0) {
        internal.unlock();
        SemaphoreCall([&] { m_gate.release(); }, __LINE__);
        return;
    }
    mi_to_unblock = broadcast ? mi_blocked : 1;
    internal.unlock();
    // The gate stays taken until the last woken waiter releases it.
    SemaphoreCall([&] { m_queue.release(); }, __LINE__);
}

}  // namespace HIEUtil
