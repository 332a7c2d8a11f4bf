/*
 * Holds a package open through a Win32 handle kept in mh_file, sharing read access only. Acquire
 * drops any earlier hold first.
 */
#include "qxa_setup_net/package_hold.h"

#include <windows.h>

bool PackageHold::Acquire(const HString& path) {
  Release();
  HANDLE file = CreateFileW(path.wstr(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    mi_last_error = GetLastError();
    return false;
  }
  mh_file = file;
  mi_last_error = 0;
  return true;
}

void PackageHold::Release() {
  if (mh_file != nullptr) {
    CloseHandle(static_cast<HANDLE>(mh_file));
    mh_file = nullptr;
  }
}
