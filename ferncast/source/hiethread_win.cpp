#include "hiethread.h"

#include <windows.h>

#include <process.h>

namespace HIEUtil {

std::uint32_t CurrentThreadId() { return static_cast<std::uint32_t>(GetCurrentThreadId()); }

namespace detail {

namespace {

struct StartRecord {
    void (*entry)(void*);
    void* arg;
};

unsigned __stdcall Trampoline(void* p)
{
    StartRecord record = *static_cast<StartRecord*>(p);
    delete static_cast<StartRecord*>(p);
    record.entry(record.arg);
    return 0;
}

void CloseThreadHandle(std::uintptr_t handle) { CloseHandle(reinterpret_cast<HANDLE>(handle)); }

}  // namespace

int CreateSystemThread(std::size_t stack_size, void (*entry)(void*), void* arg, HandleWrapperPtr& handle,
                       std::uint32_t& id)
{
    if (stack_size > 0xFFFFFFFFu) {
        return ERROR_INVALID_PARAMETER;
    }
    auto* record = new StartRecord{entry, arg};
    unsigned thread_id = 0;
    // _beginthreadex rather than CreateThread: the C library's per-thread state is set up.
    const std::uintptr_t thread =
        _beginthreadex(nullptr, static_cast<unsigned>(stack_size), &Trampoline, record, 0, &thread_id);
    if (thread == 0) {
        const int error = static_cast<int>(GetLastError());
        delete record;
        return error != 0 ? error : ERROR_NOT_ENOUGH_MEMORY;
    }
    handle = new HandleWrapper(thread, &CloseThreadHandle);
    id = thread_id;
    return 0;
}

int JoinSystemThread(HandleWrapper& handle)
{
    const std::uintptr_t thread = handle.Get();
    if (thread == 0) {
        return ERROR_INVALID_HANDLE;
    }
    if (WaitForSingleObject(reinterpret_cast<HANDLE>(thread), INFINITE) != WAIT_OBJECT_0) {
        return static_cast<int>(GetLastError());
    }
    // Joined once, as on other systems: a second join or detach fails.
    if (handle.Release() == thread) {
        CloseThreadHandle(thread);
    }
    return 0;
}

int DetachSystemThread(HandleWrapper& handle)
{
    const std::uintptr_t thread = handle.Release();
    if (thread == 0) {
        return ERROR_INVALID_HANDLE;
    }
    CloseThreadHandle(thread);  // the thread runs on; its object goes when it ends
    return 0;
}

}  // namespace detail

}  // namespace HIEUtil
