// HIEUtil::Thread: a reference-counted thread object whose Run is supplied by a derived class,
// and the control object that Start returns.
//
// Create threads with new and hold them in a ThreadPtr (or set SetNoDelete(true) for objects
// that live elsewhere): a running thread keeps its own reference and drops it when Run returns,
// so a thread started without any handle deletes itself at the end.
#pragma once

#include "hieexception.h"
#include "hiehandle.h"

#include <cstddef>
#include <cstdint>
#include <mutex>

namespace HIEUtil {

// The system's id of the calling thread.
std::uint32_t CurrentThreadId();

// Refers to one started system thread.
class ThreadControl {
public:
    ThreadControl() = default;
    ThreadControl(HandleWrapperPtr handle, std::uint32_t id) : m_handle(std::move(handle)), mi_id(id) {}

    // Waits until the thread has ended. A thread can be joined or detached once; otherwise
    // (or without a thread) raises ThreadSyscallException.
    void Join();
    // Lets the thread's resources go when it ends, without anyone joining it.
    void Detach();
    std::uint32_t Id() const { return mi_id; }

private:
    HandleWrapperPtr m_handle;
    std::uint32_t mi_id = 0;
};

class Thread : public Shared {
public:
    Thread() = default;
    ~Thread() override = default;

    // The thread's work, run on the new thread.
    virtual void Run() = 0;

    // Starts the system thread (stack size in bytes, 0 = the system's default). Raises
    // ThreadStartedException when already started, ThreadSyscallException when the system
    // cannot create the thread.
    ThreadControl Start(std::size_t stack_size = 0);
    // The control object of the started thread; ThreadNotStartedException before Start.
    ThreadControl GetThreadControl() const;
    bool IsStarted() const;
    // The system thread id, 0 before Start.
    std::uint32_t Id() const;

    // Number of HIEUtil threads of the process inside Run at the moment.
    static int RunningCount();

private:
    static void Body(void* self);
    void RunBody();

    mutable std::mutex m_section;
    HandleWrapperPtr m_handle;
    std::uint32_t mi_id = 0;
    bool mb_started = false;
};

using ThreadPtr = Handle<Thread>;

// The platform layer under Thread (hiethread_win.cpp / hiethread_posix.cpp).
namespace detail {

// Starts `entry(arg)` on a new thread. On success fills the handle wrapper and the id and
// returns 0; otherwise returns the system error code.
int CreateSystemThread(std::size_t stack_size, void (*entry)(void*), void* arg, HandleWrapperPtr& handle,
                       std::uint32_t& id);
// 0, or the system error code.
int JoinSystemThread(HandleWrapper& handle);
int DetachSystemThread(HandleWrapper& handle);

}  // namespace detail

}  // namespace HIEUtil
