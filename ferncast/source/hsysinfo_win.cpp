/*
 * Answers the Windows side of the platform layer with direct system calls, giving an empty text or
 * false on any failure. TempFolder is the one rule with policy: it calls back into HSysInfo for
 * the Windows folder and the account check, expands the system's temporary path to its long form,
 * creates it when missing and proves it writable with a probe file from FolderIsWritable before
 * returning it; every failure along the way yields the Windows folder instead.
 */
#include "hsysinfo.h"

#include <windows.h>
#include <rpc.h>

#include <ctime>
#include <random>
#include <vector>

#include "hfile.h"
#include "htickcount.h"

namespace {

// Writes, finds and deletes a probe file under the folder.
bool FolderIsWritable(const HString& folder) {
  const std::time_t now = std::time(nullptr);
  // Seeded from the clock; the random part, time and tick together make a collision with an
  // existing file unlikely, and CREATE_NEW refuses one anyway.
  std::minstd_rand random(static_cast<unsigned>(now));
  HString probe = folder + HString(u"\\") +
                  HSysInfo::TempProbeName(static_cast<int64_t>(now),
                                          static_cast<int>(random() % 32768), HGetTickCount64());
  HANDLE file = CreateFileW(probe.wstr(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_TEMPORARY, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  CloseHandle(file);
  // The file is checked after closing, so a folder where creation reports success but nothing
  // persists still counts as not writable.
  const bool exists = HFile::Exists(probe);
  DeleteFileW(probe.wstr());
  return exists;
}

}  // namespace

namespace hsysinfo_platform {

HString ModulePath() {
  std::vector<wchar_t> buf(MAX_PATH);
  for (;;) {
    DWORD n = GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
    if (n == 0) return HString();
    // A result equal to the buffer size means the path was cut, so the buffer doubles: 260, 520,
    // 1040 and so on up to 33280, after which the query gives up.
    if (n < buf.size()) return HString(buf.data(), n);
    if (buf.size() >= 32768) return HString();
    buf.resize(buf.size() * 2);
  }
}

HString WindowsFolder() {
  wchar_t buf[MAX_PATH + 1] = {};
  UINT n = GetWindowsDirectoryW(buf, MAX_PATH + 1);
  // On a too-small buffer the call returns the size it needs, which is larger than MAX_PATH here,
  // so that case is treated as failure.
  if (n == 0 || n > MAX_PATH) return HString();
  return HString(buf, n).WithoutTrailingSeparator();
}

HString SystemFolder() {
  wchar_t buf[MAX_PATH + 1] = {};
  UINT n = GetSystemDirectoryW(buf, MAX_PATH + 1);
  if (n == 0 || n > MAX_PATH) return HString();
  return HString(buf, n).WithoutTrailingSeparator();
}

HString TempFolder() {
  const HString windows = HSysInfo::GetWindowsFolder(true);
  // The local system account always gets the Windows folder, without the probe.
  if (HSysInfo::IsRunAsSystem()) return windows;
  wchar_t buf[MAX_PATH + 1] = {};
  DWORD n = GetTempPathW(MAX_PATH + 1, buf);
  if (n == 0 || n > MAX_PATH) return windows;
  HString temp(buf, n);
  // A first call with no buffer returns the needed size including the terminator; the second
  // returns the length without it, so got must not exceed long_len.
  DWORD long_len = GetLongPathNameW(temp.wstr(), nullptr, 0);
  if (long_len > 0) {
    std::vector<wchar_t> long_buf(long_len + 1);
    DWORD got = GetLongPathNameW(temp.wstr(), long_buf.data(), long_len + 1);
    if (got > 0 && got <= long_len) temp = HString(long_buf.data(), got);
  }
  // The separator is removed for the existence check and probe, then added back once at the end.
  temp.RemoveTrailingSeparator();
  if (!HFile::Exists(temp)) HFile::CreateFolderTree(temp);
  if (!FolderIsWritable(temp)) return windows;
  return temp + HString(u"\\");
}

HString UserName() {
  // 257 characters hold the longest account name plus its terminator.
  wchar_t buf[257] = {};
  DWORD n = 257;
  if (!GetUserNameW(buf, &n)) return HString();
  return HString(buf);
}

int UiLanguage() { return static_cast<int>(GetUserDefaultUILanguage()); }

bool ProcessIsWow64() {
  using IsWow64ProcessFn = BOOL(WINAPI*)(HANDLE, PBOOL);
  // IsWow64Process is looked up at run time; where it is absent the process is reported as not
  // WOW64.
  HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
  if (!kernel) return false;
  auto fn = reinterpret_cast<IsWow64ProcessFn>(
      reinterpret_cast<void*>(GetProcAddress(kernel, "IsWow64Process")));
  if (!fn) return false;
  BOOL wow64 = FALSE;
  return fn(GetCurrentProcess(), &wow64) && wow64;
}

bool NewUuid(HString& upper_text) {
  UUID uuid;
  RPC_STATUS status = UuidCreate(&uuid);
  // A UUID unique only to this machine is accepted as well as a global one.
  if (status != RPC_S_OK && status != RPC_S_UUID_LOCAL_ONLY) return false;
  RPC_WSTR text = nullptr;
  if (UuidToStringW(&uuid, &text) != RPC_S_OK || !text) return false;
  upper_text = HString(reinterpret_cast<const wchar_t*>(text)).ToUpper();
  RpcStringFreeW(&text);
  return upper_text.Length() == 36;
}

bool DiskSpace(const HString& root, uint64_t& total_bytes, uint64_t& free_bytes) {
  ULARGE_INTEGER available{}, total{}, total_free{};
  if (!GetDiskFreeSpaceExW(root.wstr(), &available, &total, &total_free)) return false;
  total_bytes = total.QuadPart;
  // Free bytes are those available to the calling user, which can be fewer than the drive's total
  // free space.
  free_bytes = available.QuadPart;
  return true;
}

}  // namespace hsysinfo_platform
