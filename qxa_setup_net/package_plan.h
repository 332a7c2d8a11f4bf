// Where the agent's package comes from and how it is run: the candidate URLs, the local file,
// the progress ceiling and the launch command lines. Portable, so that the rules are tested
// natively; package_fetch_win.cpp carries them out.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "hstring.h"

struct Customisation;

// The server list: the items of the online server addresses, then those of the server
// addresses. Items are split at every "," and ";" and taken as they stand.
std::vector<HString> BuildServerList(const HString& online_servers, const HString& servers);

// The URLs to try, in order. custom: they are the customisation's explicit package URL (both
// explicit URLs are set; only the one for this system is tried).
struct PackageCandidates {
  std::vector<HString> vt_urls;
  bool mb_custom = false;
};

// The default URL file name prefix for the system's width.
inline constexpr char16_t kPrefix64[] = u"qxa_setup64_";
inline constexpr char16_t kPrefix32[] = u"qxa_setup_";

// Two default URLs (http, then https, both on the web port) per server item, or the explicit
// URL for this system when both explicit URLs are set.
PackageCandidates BuildCandidateUrls(const Customisation& cust, bool is_64bit_windows);

// The text after the last "/" or "\" of the URL.
HString PackageFileName(const HString& url);

// True when the name ends with ".msi", ignoring case.
bool IsMsiPackage(const HString& name);

// Install-status ceiling while downloading: 80 for an MSI package, 98 otherwise.
int DownloadProgressCeiling(const HString& file_name);

// The local path: temp_folder + name; with both a run-as user and password the root of the
// system drive + "QXASetupTmp\" + name instead (a folder the account can reach).
struct PackagePath {
  HString mstr_path;
  HString mstr_folder_to_create;  // empty unless the path moved out of the temporary folder
};
PackagePath BuildPackagePath(const HString& temp_folder, const HString& system_drive_root, const HString& file_name,
                             const HString& runas_user, const HString& runas_password);

// The command line of an .exe package: the quoted path, a blank and the installer's own
// command line; " /NoQueryBox" unless that is on it already (ignoring case); " /q /s" when quiet.
HString ExePackageCommandLine(const HString& package_path, const HString& own_command_line, bool quiet);

// The command line of an .msi package: msiexec by its full path in the system folder (never
// searched for), "/qn /i" and the quoted package path.
HString MsiPackageCommandLine(const HString& system_folder, const HString& package_path);

// Process names that show the agent running after an MSI package was started, in the order
// they are looked for.
inline constexpr char16_t kAgentProcessNames[2][17] = {u"VqaClient.exe", u"VantorqAgent.exe"};
// The MSI wait gives up after this long without an agent process.
inline constexpr uint64_t kAgentWaitLimitMs = 30ull * 60 * 1000;
inline constexpr int kAgentPollMs = 500;

// The MSI wait: looks for an agent process, then every poll_ms again, until one is found
// (true) or limit_ms have passed on now_ms's clock without one (false).
struct AgentWaitOps {
  std::function<bool()> agent_running;
  std::function<void(int ms)> sleep;
  std::function<uint64_t()> now_ms;
};
bool WaitForAgentProcess(const AgentWaitOps& ops, uint64_t limit_ms = kAgentWaitLimitMs,
                         int poll_ms = kAgentPollMs);
