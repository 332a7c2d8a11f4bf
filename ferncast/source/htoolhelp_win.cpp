/*
 * Resolves the three Toolhelp process-walk functions once, from the already loaded kernel32,
 * inside a function-local static; any name the module lacks stays null.
 */
#include "htoolhelp.h"

namespace {

template <class Fn>
Fn Resolve(HMODULE module, const char* name) {
  // A null module yields null for every entry, without calling GetProcAddress.
  return module ? reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name)))
                : nullptr;
}

}  // namespace

const HToolhelpEntries& HToolhelpEntries::Get() {
  static const HToolhelpEntries entries = [] {
    HToolhelpEntries e;
    HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    e.create_toolhelp32_snapshot = Resolve<CreateSnapshotFn>(kernel, "CreateToolhelp32Snapshot");
    e.process32_first = Resolve<ProcessWalkFn>(kernel, "Process32FirstW");
    e.process32_next = Resolve<ProcessWalkFn>(kernel, "Process32NextW");
    return e;
  }();
  return entries;
}
