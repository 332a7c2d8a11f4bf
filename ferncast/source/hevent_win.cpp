/*
 * Wraps a Windows manual-reset event, either unnamed or under a global name with shared security
 * attributes. The handle lives in an Impl that is made only after creation succeeds, so Set and
 * Wait return -1 until Create or CreateNamed has returned 0. Wait resets the event after a
 * successful wait, which consumes the signal, while a Set still releases every thread already
 * blocked.
 */
#include "hevent.h"

#include <windows.h>

#include "hnamedobject.h"
#include "hstring.h"

struct HEvent::Impl {
    HANDLE handle = nullptr;
    // Owns the handle: it is closed when the HEvent is destroyed or when a later Create replaces
    // the Impl.
    ~Impl()
    {
        if (handle != nullptr) {
            CloseHandle(handle);
        }
    }
};

namespace {

// Manual-reset, not signalled. The named variant passes its "Global\" name and the shared
// security attributes here.
HANDLE CreateEventHandle(const wchar_t* name, SECURITY_ATTRIBUTES* attributes)
{
    return CreateEventW(attributes, TRUE, FALSE, name);
}

}  // namespace

HEvent::HEvent() = default;
HEvent::~HEvent() = default;

int HEvent::Create()
{
    HANDLE handle = CreateEventHandle(nullptr, nullptr);
    if (handle == nullptr) {
        return -1;
    }
    mp_impl = std::make_unique<Impl>();
    mp_impl->handle = handle;
    return 0;
}

int HEvent::CreateNamed(const HString& name)
{
    const HString full = HNamedObject::GlobalName(name);
    HANDLE handle = CreateEventHandle(
        full.wstr(), static_cast<SECURITY_ATTRIBUTES*>(HNamedObject::SecurityAttributes()));
    if (handle == nullptr) {
        return -1;
    }
    mp_impl = std::make_unique<Impl>();
    mp_impl->handle = handle;
    return 0;
}

bool HEvent::IsCreated() const { return mp_impl != nullptr; }

void* HEvent::NativeHandle() const { return mp_impl ? mp_impl->handle : nullptr; }

int HEvent::Set()
{
    if (!mp_impl) {
        return -1;
    }
    return SetEvent(mp_impl->handle) ? 0 : -1;
}

int HEvent::Wait(int milliseconds)
{
    if (!mp_impl) {
        return -1;
    }
    // Example: 20 waits up to 20 ms, while 0 or -5 wait without limit.
    const DWORD timeout = milliseconds <= 0 ? INFINITE : static_cast<DWORD>(milliseconds);
    switch (WaitForSingleObject(mp_impl->handle, timeout)) {
    case WAIT_OBJECT_0:
        ResetEvent(mp_impl->handle);
        return 0;
    case WAIT_TIMEOUT:
        return -2;
    default:
        return -1;
    }
}
