// HEvent: a manual-reset event, initially not signalled, whose successful wait consumes the
// signal (the waiter resets it). Every thread blocked at the moment of Set is released.
//
// On Windows the event is a kernel event object (see NativeHandle); elsewhere it is built
// from a mutex and a condition variable with the same behaviour.
#pragma once

#include <memory>

class HString;

class HEvent {
public:
    HEvent();
    ~HEvent();
    HEvent(const HEvent&) = delete;
    HEvent& operator=(const HEvent&) = delete;

    // Creates the (unnamed) event: 0, or -1 when the system cannot. A second call replaces it.
    int Create();

    // Creates or opens the named event "Global\" + name, with the shared security attributes
    // of the named objects (hnamedobject.h): 0, or -1 when the system cannot. Other
    // processes see the same event. Windows only: elsewhere there are no named events (-1).
    int CreateNamed(const HString& name);

    // Signals the event: 0, or -1 when it was never created.
    int Set();
    // Waits at most `milliseconds` (0 or less: without limit). Returns 0 after resetting the
    // event, -2 on time-out, -1 without an event or when the wait itself fails.
    int Wait(int milliseconds);
    // True once Create succeeded.
    bool IsCreated() const;

    // The Windows event HANDLE (as void*), or null without one / on other systems.
    void* NativeHandle() const;

    struct Impl;

private:
    std::unique_ptr<Impl> mp_impl;
};
