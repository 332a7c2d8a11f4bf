// Small queries about the machine, the running process and an installed agent: folders,
// the temporary folder, the account, the UI language, bitness, host and domain name, the
// agent's install locations, the machine identifier and disk space.
//
// Every query degrades instead of failing (an empty text, 0, false or a default folder).
//
// On POSIX builds the Windows-only facts have plain answers so that the portable code
// above them runs and can be tested: the Windows folder and the system folder are "/tmp"
// (the system drive root follows from it by the same rule as on Windows), the
// temporary folder is $TMPDIR or "/tmp/", the user name comes from the password database,
// the UI language is 0x0409, the process is never WOW64, the registry is empty (host name
// and domain are empty) and every drive's space is that of the root file system. Paths
// are still composed with "\" as on Windows.
#pragma once

#include <cstdint>
#include <string_view>

#include "hstring.h"

// Outcome of reading the agent's base-root pointer file.
struct HBaseRootPointer {
  HString root;         // first line: the base root folder as written
  int64_t number = 0;   // second line read as a decimal number
};

// Sizes of one drive, in megabytes, with their display texts.
struct HDriveSize {
  double total_mb = 0;
  double free_mb = 0;
  HString total_text;   // "%.3f GB" or "%.3f MB"
  HString free_text;
};

class HSysInfo {
 public:
  // ---- the running program ----------------------------------------------------------
  static HString GetModulePath();                            // full path of the executable
  static HString GetModuleFolder(bool trailing_separator);   // its folder
  static HString GetModuleName(bool cut_extension);          // its file name (cut before the last ".")

  // ---- system folders ---------------------------------------------------------------
  static HString GetWindowsFolder(bool trailing_separator);
  static HString GetSystemFolder();                          // no trailing separator
  static HString GetSystemDriveRoot();                       // "C:\": first two characters + "\"
  // Temporary folder with a trailing separator; the Windows folder when running as the
  // local system account or when the system's temporary folder is not writable.
  static HString GetTempFolder();

  // ---- account, language, bitness ---------------------------------------------------
  static HString GetCurrentUserName();                       // of the calling thread
  static bool IsRunAsSystem();                               // "SYSTEM" / "СИСТЕМА", any case
  static bool IsUiLanguageChinese();                         // default UI language 2052
  static bool IsWow64();                                     // 32-bit process on 64-bit Windows
  static bool Is64BitWindows();                              // 64-bit process or WOW64 process

  // ---- network identity (registry) --------------------------------------------------
  static HString GetHostName();                              // empty when missing
  static HString GetDomainName();                            // empty when missing

  // ---- installed agent --------------------------------------------------------------
  static HString GetAgentBaseRoot(bool trailing_separator);
  static HString GetAgentPersonalFolder();                   // base root + "personal\"
  static HString GetAgentPublicFolder();                     // base root + "public\"
  static HString GetAgentInstallFolder();                    // with a trailing separator
  static HString GetAgentExePath();                          // install folder + "VantorqAgent.exe"
  static HString GetMachineId();                             // 36 characters, stable per machine

  // ---- disk space -------------------------------------------------------------------
  // Free megabytes on the drive named by the first character of the path; 0 when the
  // path is empty or the query fails.
  static int64_t GetFreeSpaceMB(const HString& path);
  // Total and free size of that drive; false when the path is empty or the query fails.
  static bool GetDriveSize(const HString& path, HDriveSize& out);

  // ---- the process log ---------------------------------------------------------------
  // Gives every HLog's gate its two outside sources: the agent's base root (whose "public"
  // folder may hold the enable mark) and the shared status region's debug-log switch.
  // Runs by itself during static initialisation of any program that links these queries.
  static void InstallLogGateSources();

  // ---- portable pieces (exposed for tests) ------------------------------------------
  // Reads a base-root pointer file's bytes: UTF-16LE after a two-byte mark, lines at LF.
  // True when the file is 1 to 2,039 bytes, has at least two lines, the first longer than
  // 10 characters and the second a non-zero decimal number.
  static bool ParseBaseRootPointer(std::string_view bytes, HBaseRootPointer& out);
  static bool IsSystemAccountName(const HString& name);
  static bool IsValidMachineId(const HString& id) { return id.Length() == 36; }
  // The install folder named by "Main"/"Path" of a pointer file, else the default; always
  // with a trailing separator.
  static HString AgentInstallFolderFrom(const HString& pointer_file, const HString& default_folder);
  // "Main"/"UUID" of an identifier file when it has 36 characters; otherwise a new
  // identifier, stored there (when the file can be written) and returned. Not cached.
  static HString MachineIdFrom(const HString& id_file);
  // The identifier used when the system cannot make a UUID: tick, "-", time, "-", random.
  static HString FallbackMachineId(uint64_t tick, uint32_t time_low, uint32_t random);
  // "%.3f GB" of mb / 1024 when mb is 1024 or more, else "%.3f MB".
  static HString FormatMegabytes(double mb);
  // "d:\" for a path starting with "d"; empty for an empty path.
  static HString DriveRootOf(const HString& path);
  // Name of the probe file of the temporary-folder test.
  static HString TempProbeName(int64_t time, int random, uint64_t tick);

  // Fixed names.
  static constexpr std::u16string_view kBaseRootName = u"QXVQAgentInstBaseRoot";
  static constexpr std::u16string_view kPersonal = u"personal";
  static constexpr std::u16string_view kPublic = u"public";
  static constexpr std::u16string_view kInstallConfigFile = u"QXSecAgentInstallConfig.dat";
  static constexpr std::u16string_view kDefaultInstallFolder = u"Program Files\\Morvel\\Vantorq Agent\\";
  static constexpr std::u16string_view kAgentExeName = u"VantorqAgent.exe";
  static constexpr std::u16string_view kMachineIdFile = u"AgentWinSysFileKeyMainInfoLib.arc";
  static constexpr std::u16string_view kTcpipKey = u"SYSTEM\\CurrentControlSet\\services\\Tcpip\\Parameters";
  static constexpr int kPointerFileMaxBytes = 2039;
};

// Platform layer (hsysinfo_win.cpp / hsysinfo_posix.cpp): raw answers, no caching.
namespace hsysinfo_platform {
HString ModulePath();
HString WindowsFolder();                                     // without a trailing separator
HString SystemFolder();
HString TempFolder();                                        // the full temporary-folder rule
HString UserName();
int UiLanguage();
bool ProcessIsWow64();
bool NewUuid(HString& upper_text);                           // false when the system cannot
bool DiskSpace(const HString& root, uint64_t& total_bytes, uint64_t& free_bytes);
}  // namespace hsysinfo_platform
