/*
 * Reads the running Windows version. Query first takes the numbers from GetVersionExW, trying the
 * extended structure and then the basic one. Only when NeedsEnvironmentBlock flags those numbers
 * does it read the version fields of the process environment block through
 * NtQueryInformationProcess. FromReported then picks the source and derives the family.
 */
#include "hosinfo.h"

#include <windows.h>
#include <winternl.h>

namespace {

// Where the process environment block records the system's own version numbers.
#if defined(_WIN64)
constexpr size_t kPebOsMajor = 0x118;
constexpr size_t kPebOsMinor = 0x11C;
constexpr size_t kPebOsBuild = 0x120;     // 16-bit
constexpr size_t kPebOsPlatform = 0x124;
#else
constexpr size_t kPebOsMajor = 0xA4;
constexpr size_t kPebOsMinor = 0xA8;
constexpr size_t kPebOsBuild = 0xAC;      // 16-bit
constexpr size_t kPebOsPlatform = 0xB0;
#endif

// Any failure returns all-zero numbers, which gives family 0 once FromReported uses them.
HOsVersionNumbers ReadEnvironmentBlock() {
  HOsVersionNumbers v;
  using QueryFn = LONG(WINAPI*)(HANDLE, PROCESSINFOCLASS, PVOID, ULONG, PULONG);
  // The function is looked up by name at run time; if it is not found, the zero record is
  // returned.
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  auto query = ntdll ? reinterpret_cast<QueryFn>(reinterpret_cast<void*>(
                           GetProcAddress(ntdll, "NtQueryInformationProcess")))
                     : nullptr;
  PROCESS_BASIC_INFORMATION basic{};
  // A nonzero status from the query means failure.
  if (!query || query(GetCurrentProcess(), ProcessBasicInformation, &basic, sizeof(basic), nullptr) != 0)
    return v;
  const unsigned char* peb = reinterpret_cast<const unsigned char*>(basic.PebBaseAddress);
  if (!peb) return v;
  v.major = static_cast<int>(*reinterpret_cast<const ULONG*>(peb + kPebOsMajor));
  v.minor = static_cast<int>(*reinterpret_cast<const ULONG*>(peb + kPebOsMinor));
  // The build field is 16 bits wide, so it is read as USHORT rather than ULONG.
  v.build = static_cast<int>(*reinterpret_cast<const USHORT*>(peb + kPebOsBuild));
  v.platform = static_cast<int>(*reinterpret_cast<const ULONG*>(peb + kPebOsPlatform));
  return v;
}

}  // namespace

int HOsInfo::Query() {
  HOsVersionNumbers reported;
  OSVERSIONINFOEXW ex{};
  ex.dwOSVersionInfoSize = sizeof(ex);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  // The extended structure is tried first; if the call rejects it, the basic structure size is
  // tried.
  if (GetVersionExW(reinterpret_cast<OSVERSIONINFOW*>(&ex))) {
    reported = {static_cast<int>(ex.dwPlatformId), static_cast<int>(ex.dwMajorVersion),
                static_cast<int>(ex.dwMinorVersion), static_cast<int>(ex.dwBuildNumber)};
  } else {
    OSVERSIONINFOW basic{};
    basic.dwOSVersionInfoSize = sizeof(basic);
    // Returns -1 only when both calls fail, and the record is then left unchanged.
    if (!GetVersionExW(&basic)) return -1;
    reported = {static_cast<int>(basic.dwPlatformId), static_cast<int>(basic.dwMajorVersion),
                static_cast<int>(basic.dwMinorVersion), static_cast<int>(basic.dwBuildNumber)};
  }
#pragma GCC diagnostic pop
  HOsVersionNumbers block;
  // The block is read only when needed; otherwise it stays zero, and FromReported does not use it.
  if (NeedsEnvironmentBlock(reported.major, reported.minor)) block = ReadEnvironmentBlock();
  *this = FromReported(reported, block);
  return 0;
}
