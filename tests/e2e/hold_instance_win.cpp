// Test helper: takes the installer's single-instance object, as a running installer does,
// and holds it until the file named on the command line exists (or 120 s pass).
#include <windows.h>

#include "hnamedobject.h"
#include "hstring.h"

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) return 2;
  if (!TakeSingleInstance(HString(u"{7FE79C4A-F3C4-4d02-95F8-1A33F23ED672}"))) return 3;
  // Tell the test that the object is held.
  HANDLE ready = CreateFileW((std::wstring(argv[1]) + L".held").c_str(), GENERIC_WRITE, 0, nullptr,
                             CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (ready != INVALID_HANDLE_VALUE) CloseHandle(ready);
  for (int i = 0; i < 1200; ++i) {
    if (GetFileAttributesW(argv[1]) != INVALID_FILE_ATTRIBUTES) return 0;
    Sleep(100);
  }
  return 0;
}
