/*
 * Backs the semaphore with an unnamed Windows kernel semaphore whose count may rise to LONG_MAX;
 * each failing call throws with GetLastError.
 */
#include "hiesemaphore.h"

#include "hieexception.h"

#include <windows.h>

#include <climits>

namespace HIEUtil {

struct Semaphore::Impl {
    HANDLE handle = nullptr;
};

Semaphore::Semaphore(unsigned initial) : mp_impl(std::make_unique<Impl>())
{
    mp_impl->handle = CreateSemaphoreW(nullptr, static_cast<LONG>(initial), LONG_MAX, nullptr);
    if (mp_impl->handle == nullptr) {
        throw ThreadSyscallException(__FILE__, __LINE__, static_cast<int>(GetLastError()));
    }
}

Semaphore::~Semaphore() { CloseHandle(mp_impl->handle); }

void Semaphore::Acquire()
{
    // Waits without a time-out, so any result other than WAIT_OBJECT_0 is a failure.
    if (WaitForSingleObject(mp_impl->handle, INFINITE) != WAIT_OBJECT_0) {
        throw ThreadSyscallException(__FILE__, __LINE__, static_cast<int>(GetLastError()));
    }
}

void Semaphore::Release()
{
    // Releasing past LONG_MAX makes ReleaseSemaphore fail, which throws.
    if (!ReleaseSemaphore(mp_impl->handle, 1, nullptr)) {
        throw ThreadSyscallException(__FILE__, __LINE__, static_cast<int>(GetLastError()));
    }
}

}  // namespace HIEUtil
