#include "hevent.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

struct HEvent::Impl {
    std::mutex mutex;
    std::condition_variable cv;
    bool signalled = false;
    // Advanced by every Set, so that all threads blocked at that moment are released even
    // when the first of them has already reset the event (the manual-reset behaviour).
    std::uint64_t generation = 0;
};

HEvent::HEvent() = default;
HEvent::~HEvent() = default;

int HEvent::Create()
{
    mp_impl = std::make_unique<Impl>();
    return 0;
}

// No named events here.
int HEvent::CreateNamed(const HString&) { return -1; }

bool HEvent::IsCreated() const { return mp_impl != nullptr; }

void* HEvent::NativeHandle() const { return nullptr; }

int HEvent::Set()
{
    if (!mp_impl) {
        return -1;
    }
    {
        std::lock_guard<std::mutex> lock(mp_impl->mutex);
        mp_impl->signalled = true;
        ++mp_impl->generation;
    }
    mp_impl->cv.notify_all();
    return 0;
}

int HEvent::Wait(int milliseconds)
{
    if (!mp_impl) {
        return -1;
    }
    Impl& impl = *mp_impl;
    std::unique_lock<std::mutex> lock(impl.mutex);
    const std::uint64_t start_generation = impl.generation;
    auto ready = [&] { return impl.signalled || impl.generation != start_generation; };
    if (milliseconds <= 0) {
        impl.cv.wait(lock, ready);
    } else if (!impl.cv.wait_for(lock, std::chrono::milliseconds(milliseconds), ready)) {
        return -2;
    }
    impl.signalled = false;
    return 0;
}
