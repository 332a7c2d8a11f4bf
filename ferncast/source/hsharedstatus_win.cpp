/*
 * Windows layer of the region client. The constructor creates the global lock and signal objects.
 * OpenView opens the agent's mapping read-only, maps it and checks its header, keeping the mapping
 * and view only when the check passes. The destructor releases all of them.
 */
#include "hsharedstatus.h"

#include <windows.h>

#include <string>

#include "hnamedobject.h"

namespace {

SECURITY_ATTRIBUTES* Attributes() {
  return static_cast<SECURITY_ATTRIBUTES*>(HNamedObject::SecurityAttributes());
}

std::string NarrowGlobal(const char* name) { return std::string("Global\\") + name; }

// Size of the mapped view as the memory manager sees it (whole pages).
size_t ViewSize(const void* view) {
  MEMORY_BASIC_INFORMATION info{};
  if (VirtualQuery(view, &info, sizeof(info)) != sizeof(info)) return 0;
  return info.RegionSize;
}

}  // namespace

void SharedStatusRegion::CreateCompanions() {
  // The mutex starts unowned, and the event is manual-reset and unsignaled. A failed create leaves
  // a null handle, which the destructor skips.
  mh_lock_ = CreateMutexA(Attributes(), FALSE, NarrowGlobal(mstr_lock_name_).c_str());
  mh_signal_ = CreateEventA(Attributes(), TRUE, FALSE, NarrowGlobal(mstr_signal_name_).c_str());
}

SharedStatusRegion::~SharedStatusRegion() {
  if (const unsigned char* view = mp_view_.load()) UnmapViewOfFile(view);
  if (mh_mapping_) CloseHandle(mh_mapping_);
  if (mh_lock_) CloseHandle(mh_lock_);
  if (mh_signal_) CloseHandle(mh_signal_);
}

int SharedStatusRegion::OpenView() {
  HString name = mb_global_ ? HNamedObject::GlobalName(mstr_region_name_) : mstr_region_name_;
  // This program only reads the region.
  HANDLE mapping = OpenFileMappingW(FILE_MAP_READ, FALSE, name.wstr());
  if (!mapping) return kNoMapping;
  const unsigned char* view =
      static_cast<const unsigned char*>(MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0));
  if (!view) {
    CloseHandle(mapping);
    return kNoView;
  }
  int check = CheckHeader(view, ViewSize(view));
  if (check != 0) {
    // A failed check keeps nothing, so the next Region call tries again.
    UnmapViewOfFile(view);
    CloseHandle(mapping);
    return check;
  }
  mh_mapping_ = mapping;
  mp_view_.store(view);
  return 0;
}

bool SharedStatusRegion::ViewReadable() const {
  const unsigned char* view = mp_view_.load();
  MEMORY_BASIC_INFORMATION info{};
  if (!view || VirtualQuery(view, &info, sizeof(info)) != sizeof(info)) return false;
  const DWORD readable = PAGE_READONLY | PAGE_READWRITE | PAGE_WRITECOPY | PAGE_EXECUTE_READ |
                         PAGE_EXECUTE_READWRITE | PAGE_EXECUTE_WRITECOPY;
  return info.State == MEM_COMMIT && (info.Protect & readable) != 0 &&
         (info.Protect & (PAGE_GUARD | PAGE_NOACCESS)) == 0 && info.RegionSize >= 4;
}
