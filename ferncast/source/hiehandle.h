// Reference counting for the HIEUtil classes: `Shared` is the counted base, `Handle<T>` the
// counting pointer, and `HandleWrapper` a counted owner of one system handle.
#pragma once

#include "hieexception.h"

#include <atomic>
#include <cstdint>
#include <utility>

namespace HIEUtil {

// Base of reference-counted objects. The count is changed with interlocked operations; the
// object deletes itself when the count drops to 0, once.
class Shared {
public:
    Shared() = default;
    Shared(const Shared&) : Shared() {}  // a copy starts with its own count
    Shared& operator=(const Shared&) { return *this; }
    virtual ~Shared() = default;

    void IncRef() { mi_ref.fetch_add(1, std::memory_order_relaxed); }
    // Deletes the object when this was the last reference and deletion is allowed.
    void DecRef();
    int GetRef() const { return mi_ref.load(std::memory_order_acquire); }
    // With true the object is never deleted by DecRef (it lives on the stack or elsewhere).
    void SetNoDelete(bool no_delete) { mb_no_delete.store(no_delete); }

private:
    std::atomic<int> mi_ref{0};
    std::atomic<bool> mb_no_delete{false};  // also set once the object is being destroyed
};

// A counting pointer to a `Shared` object. Dereferencing an empty handle raises
// NullHandleException.
template <class T>
class Handle {
public:
    Handle() = default;
    Handle(T* p) : mp(p) { if (mp) mp->IncRef(); }  // NOLINT: implicit like a plain pointer
    Handle(const Handle& other) : Handle(other.mp) {}
    Handle(Handle&& other) noexcept : mp(std::exchange(other.mp, nullptr)) {}
    template <class U>
    Handle(const Handle<U>& other) : Handle(other.Get()) {}  // NOLINT: upcast
    ~Handle() { if (mp) mp->DecRef(); }

    Handle& operator=(Handle other) noexcept
    {
        std::swap(mp, other.mp);
        return *this;
    }

    T* Get() const { return mp; }
    T* operator->() const
    {
        if (!mp) throw NullHandleException(__FILE__, __LINE__);
        return mp;
    }
    T& operator*() const
    {
        if (!mp) throw NullHandleException(__FILE__, __LINE__);
        return *mp;
    }
    explicit operator bool() const { return mp != nullptr; }
    friend bool operator==(const Handle& a, const Handle& b) { return a.mp == b.mp; }

private:
    T* mp = nullptr;
};

// Owns one system handle and closes it when the last reference goes. The handle is kept as an
// integer wide enough for a pointer (a Windows HANDLE, a pthread_t); `closer` says how to close it.
class HandleWrapper : public Shared {
public:
    using Closer = void (*)(std::uintptr_t);

    HandleWrapper(std::uintptr_t handle, Closer closer) : mh_handle(handle), mf_closer(closer) {}
    ~HandleWrapper() override;
    HandleWrapper(const HandleWrapper&) = delete;
    HandleWrapper& operator=(const HandleWrapper&) = delete;

    std::uintptr_t Get() const { return mh_handle.load(); }
    // Gives up ownership: returns the handle and leaves nothing to close.
    std::uintptr_t Release() { return mh_handle.exchange(0); }

private:
    std::atomic<std::uintptr_t> mh_handle;
    Closer mf_closer;
};

using HandleWrapperPtr = Handle<HandleWrapper>;

}  // namespace HIEUtil
