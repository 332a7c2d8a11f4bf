// HIEUtil::Semaphore: the system's counting semaphore (a kernel semaphore on Windows, a POSIX
// unnamed semaphore elsewhere). Failures raise ThreadSyscallException with the system's code.
//
// The standard library's semaphores are not used: the toolchains here build them on an
// atomic-wait emulation that can miss a wake-up under contention and leave a thread blocked
// for ever.
#pragma once

#include <memory>

namespace HIEUtil {

class Semaphore {
public:
    explicit Semaphore(unsigned initial);
    ~Semaphore();
    Semaphore(const Semaphore&) = delete;
    Semaphore& operator=(const Semaphore&) = delete;

    // Blocks until the count is above 0, then takes one.
    void Acquire();
    // Adds one, waking one blocked thread if any.
    void Release();

private:
    struct Impl;  // the system object
    std::unique_ptr<Impl> mp_impl;
};

}  // namespace HIEUtil
