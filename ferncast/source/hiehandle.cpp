#include "hiehandle.h"

namespace HIEUtil {

void Shared::DecRef()
{
    if (mi_ref.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        // The flag doubles as "being destroyed", so the object is deleted only once.
        bool expected = false;
        if (mb_no_delete.compare_exchange_strong(expected, true)) {
            delete this;
        }
    }
}

HandleWrapper::~HandleWrapper()
{
    const std::uintptr_t handle = mh_handle.exchange(0);
    if (handle != 0 && mf_closer != nullptr) {
        mf_closer(handle);
    }
}

}  // namespace HIEUtil
