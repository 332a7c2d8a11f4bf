// Windows only: the Toolhelp process-enumeration entry points of Kernel32.dll, resolved by
// name on first use. An entry the system does not export is null.
#pragma once

#include <windows.h>
#include <tlhelp32.h>

struct HToolhelpEntries {
  using CreateSnapshotFn = HANDLE(WINAPI*)(DWORD flags, DWORD process_id);
  using ProcessWalkFn = BOOL(WINAPI*)(HANDLE snapshot, PROCESSENTRY32W* entry);

  CreateSnapshotFn create_toolhelp32_snapshot = nullptr;  // CreateToolhelp32Snapshot
  ProcessWalkFn process32_first = nullptr;                // Process32FirstW
  ProcessWalkFn process32_next = nullptr;                 // Process32NextW

  // The process-wide table, built once.
  static const HToolhelpEntries& Get();
};
