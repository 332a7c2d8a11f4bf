/*
 * Backs the semaphore with an unnamed POSIX semaphore shared only among this process's threads
 * (pshared 0).
 */
#include "hiesemaphore.h"

#include "hieexception.h"

#include <semaphore.h>

#include <cerrno>

namespace HIEUtil {

struct Semaphore::Impl {
    sem_t semaphore;
};

Semaphore::Semaphore(unsigned initial) : mp_impl(std::make_unique<Impl>())
{
    if (sem_init(&mp_impl->semaphore, 0, initial) != 0) {
        throw ThreadSyscallException(__FILE__, __LINE__, errno);
    }
}

Semaphore::~Semaphore() { sem_destroy(&mp_impl->semaphore); }

void Semaphore::Acquire()
{
    // A wait cut short by a signal handler fails with EINTR and is retried; any other error throws
    // with errno.
    while (sem_wait(&mp_impl->semaphore) != 0) {
        if (errno != EINTR) {
            throw ThreadSyscallException(__FILE__, __LINE__, errno);
        }
    }
}

void Semaphore::Release()
{
    if (sem_post(&mp_impl->semaphore) != 0) {
        throw ThreadSyscallException(__FILE__, __LINE__, errno);
    }
}

}  // namespace HIEUtil
