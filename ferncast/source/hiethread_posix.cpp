#include "hiethread.h"

#include "hiesemaphore.h"

#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

namespace HIEUtil {

std::uint32_t CurrentThreadId() { return static_cast<std::uint32_t>(::syscall(SYS_gettid)); }

namespace detail {

namespace {

// Carries the entry to the new thread and its id back to the creator.
struct StartRecord {
    void (*entry)(void*);
    void* arg;
    std::uint32_t id = 0;
    Semaphore ready{0};
};

void* Trampoline(void* p)
{
    auto* record = static_cast<StartRecord*>(p);
    void (*entry)(void*) = record->entry;
    void* arg = record->arg;
    record->id = CurrentThreadId();
    record->ready.Release();  // the creator owns the record and may now drop it
    entry(arg);
    return nullptr;
}

void DetachCloser(std::uintptr_t handle) { pthread_detach(static_cast<pthread_t>(handle)); }

}  // namespace

int CreateSystemThread(std::size_t stack_size, void (*entry)(void*), void* arg, HandleWrapperPtr& handle,
                       std::uint32_t& id)
{
    pthread_attr_t attributes;
    int error = pthread_attr_init(&attributes);
    if (error != 0) {
        return error;
    }
    if (stack_size != 0) {
        error = pthread_attr_setstacksize(&attributes, stack_size);
    }
    StartRecord record{entry, arg};
    pthread_t thread{};
    if (error == 0) {
        error = pthread_create(&thread, &attributes, &Trampoline, &record);
    }
    pthread_attr_destroy(&attributes);
    if (error != 0) {
        return error;
    }
    record.ready.Acquire();
    static_assert(sizeof(pthread_t) <= sizeof(std::uintptr_t));
    // An unjoined thread is detached when the last reference to its handle goes.
    handle = new HandleWrapper(static_cast<std::uintptr_t>(thread), &DetachCloser);
    id = record.id;
    return 0;
}

int JoinSystemThread(HandleWrapper& handle)
{
    const std::uintptr_t thread = handle.Release();
    if (thread == 0) {
        return EINVAL;
    }
    return pthread_join(static_cast<pthread_t>(thread), nullptr);
}

int DetachSystemThread(HandleWrapper& handle)
{
    const std::uintptr_t thread = handle.Release();
    if (thread == 0) {
        return EINVAL;
    }
    return pthread_detach(static_cast<pthread_t>(thread));
}

}  // namespace detail

}  // namespace HIEUtil
