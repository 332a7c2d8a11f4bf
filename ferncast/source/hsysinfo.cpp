/*
 * Answers questions about the running program, system folders, account, bitness, network names,
 * the agent's folders, a machine identifier and disk space, mostly by calling hsysinfo_platform,
 * HRegKey, HIniFile and HFile. The agent base root comes from a pointer file under the default
 * root and is cached once found; the personal and public folders, and through them the machine-id
 * file, build on it. GetMachineId reads or creates an id in an INI file and keeps it for the
 * process. During static initialisation, the file installs callbacks into HLog's gate so the log
 * can ask for the base root and the shared debug switch later.
 */
#include "hsysinfo.h"

#include <atomic>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <random>

#include "hfile.h"
#include "hinifile.h"
#include "hlog.h"
#include "hregkey.h"
#include "hsharedstatus.h"
#include "htickcount.h"

// ---- the running program ---------------------------------------------------------------

HString HSysInfo::GetModulePath() { return hsysinfo_platform::ModulePath(); }

HString HSysInfo::GetModuleFolder(bool trailing_separator) {
  HString path = GetModulePath();
  return trailing_separator ? path.FolderWithSeparator() : path.Folder();
}

HString HSysInfo::GetModuleName(bool cut_extension) {
  HString path = GetModulePath();
  return cut_extension ? path.Stem() : path.FileName();
}

// ---- system folders --------------------------------------------------------------------

HString HSysInfo::GetWindowsFolder(bool trailing_separator) {
  HString folder = hsysinfo_platform::WindowsFolder();
  if (trailing_separator) folder.EnsureTrailingSeparator();
  return folder;
}

HString HSysInfo::GetSystemFolder() { return hsysinfo_platform::SystemFolder(); }

// For example, a Windows folder of "C:\\Windows" gives "C:\\".
HString HSysInfo::GetSystemDriveRoot() {
  return GetWindowsFolder(false).Left(2) + HString(u"\\");
}

HString HSysInfo::GetTempFolder() { return hsysinfo_platform::TempFolder(); }

// ---- account, language, bitness --------------------------------------------------------

HString HSysInfo::GetCurrentUserName() { return hsysinfo_platform::UserName(); }

// Matches, ignoring case, either the English account name or the Russian one.
bool HSysInfo::IsSystemAccountName(const HString& name) {
  return name.EqualsNoCase(HString(u"SYSTEM")) ||
         name.EqualsNoCase(HString(u"\u0421\u0418\u0421\u0422\u0415\u041C\u0410"));  // СИСТЕМА
}

bool HSysInfo::IsRunAsSystem() { return IsSystemAccountName(GetCurrentUserName()); }

bool HSysInfo::IsUiLanguageChinese() { return hsysinfo_platform::UiLanguage() == 2052; }

bool HSysInfo::IsWow64() {
  // 0 unknown, 1 no, 2 yes; computed once, a race only repeats the query.
  static std::atomic<int> cached{0};
  int v = cached.load(std::memory_order_relaxed);
  if (v == 0) {
    v = hsysinfo_platform::ProcessIsWow64() ? 2 : 1;
    cached.store(v, std::memory_order_relaxed);
  }
  return v == 2;
}

// A 64-bit build proves the system is 64-bit by itself; a 32-bit build relies on the WOW64 check.
bool HSysInfo::Is64BitWindows() { return sizeof(void*) == 8 || IsWow64(); }

// ---- network identity --------------------------------------------------------------------

namespace {

HString ReadTcpipValue(const HString& value_name) {
  HRegKey key;
  HString value;
  // Returns an empty string if the key cannot be opened. ReadString's result is not checked, so
  // value holds whatever that call leaves in it.
  if (!key.Open(HString(HSysInfo::kTcpipKey), HRegKey::kRead)) return value;
  key.ReadString(value_name, value);
  return value;
}

}  // namespace

HString HSysInfo::GetHostName() { return ReadTcpipValue(HString(u"Hostname")); }

HString HSysInfo::GetDomainName() { return ReadTcpipValue(HString(u"Domain")); }

// ---- installed agent: base root ----------------------------------------------------------

bool HSysInfo::ParseBaseRootPointer(std::string_view bytes, HBaseRootPointer& out) {
  // Rejects empty input and anything over kPointerFileMaxBytes before decoding.
  if (bytes.empty() || bytes.size() > static_cast<size_t>(kPointerFileMaxBytes)) return false;
  // UTF-16LE after the two-byte mark (not checked), up to the first zero unit.
  std::u16string text;
  // Starts at byte 2 and stops before a lone last byte. For example, FF FE 44 00 3A 00 decodes to
  // "D:".
  for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
    char16_t unit = static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                          (static_cast<unsigned char>(bytes[i + 1]) << 8));
    if (unit == 0) break;
    text.push_back(unit);
  }
  // Lines end at LF. A CR before the LF belongs to the line end, not to the path: a folder
  // name cannot hold a CR, so keeping it would only make every later path invalid.
  std::vector<HString> lines;
  size_t start = 0;
  // For example, "D:\\Agent\\Base\r\n17" gives the lines "D:\\Agent\\Base" and "17". A final LF
  // adds an empty last line.
  for (;;) {
    size_t lf = text.find(u'\n', start);
    size_t end = lf == std::u16string::npos ? text.size() : lf;
    size_t len = end - start;
    if (lf != std::u16string::npos && len > 0 && text[end - 1] == u'\r') --len;
    lines.emplace_back(text.substr(start, len));
    if (lf == std::u16string::npos) break;
    start = lf + 1;
  }
  // Needs at least two lines, a first line longer than 10 units and a nonzero number on the
  // second. On failure, out is left unchanged.
  if (lines.size() < 2 || lines[0].Length() <= 10) return false;
  int64_t number = lines[1].ToInt64();
  if (number == 0) return false;
  out.root = lines[0];
  out.number = number;
  return true;
}

namespace {

// The base root found in its pointer file, kept for the life of the process. The default
// is not kept, so the file is read again on the next request. Built on first use: the
// log asks for the base root during static initialisation.
struct BaseRootCache {
  std::mutex lock;
  bool found = false;
  HString root;
};

BaseRootCache& BaseRoot() {
  // Never deleted, so it stays usable during static initialisation and at exit.
  static BaseRootCache* cache = new BaseRootCache();  // lives until exit
  return *cache;
}

// Reads and parses the pointer file when it exists and has an acceptable size.
bool ReadPointerFile(const HString& path, HBaseRootPointer& out) {
  const int64_t size = HFile::GetSize(path);
  // A missing or empty file (size below 1) and an oversized file are rejected before any read.
  if (size < 1 || size > HSysInfo::kPointerFileMaxBytes) return false;
  std::vector<uint8_t> buffer;
  int64_t length = 0;
  // ReadWholeFile signals success with 0, and only the reported length is parsed.
  if (HFile::ReadWholeFile(path, buffer, length) != 0) return false;
  return HSysInfo::ParseBaseRootPointer(
      std::string_view(reinterpret_cast<const char*>(buffer.data()), static_cast<size_t>(length)), out);
}

HString DefaultBaseRoot() {
  return HSysInfo::GetWindowsFolder(true) + HString(HSysInfo::kBaseRootName);
}

}  // namespace

// The lock is held only to copy or store, and the file is read outside it. Two threads may both
// read the file; each stores the same parsed root. The separator is normalised on every path,
// including the cached one.
HString HSysInfo::GetAgentBaseRoot(bool trailing_separator) {
  BaseRootCache& cache = BaseRoot();
  HString root;
  {
    std::lock_guard<std::mutex> guard(cache.lock);
    if (cache.found) root = cache.root;
  }
  if (root.IsEmpty()) {
    // The pointer file always sits in the default root's personal folder, whatever root it names.
    HString pointer_file = DefaultBaseRoot() + HString(u"\\") + HString(kPersonal) + HString(u"\\") +
                           HString(kInstallConfigFile);
    HBaseRootPointer parsed;
    if (ReadPointerFile(pointer_file, parsed)) {
      std::lock_guard<std::mutex> guard(cache.lock);
      cache.root = parsed.root;
      cache.found = true;
      root = parsed.root;
    } else {
      root = DefaultBaseRoot();
    }
  }
  if (trailing_separator) {
    root.EnsureTrailingSeparator();
  } else {
    root.RemoveTrailingSeparator();
  }
  return root;
}

HString HSysInfo::GetAgentPersonalFolder() {
  return GetAgentBaseRoot(true) + HString(kPersonal) + HString(u"\\");
}

HString HSysInfo::GetAgentPublicFolder() {
  return GetAgentBaseRoot(true) + HString(kPublic) + HString(u"\\");
}

// Falls back to default_folder when the INI fails to load, lacks Main/Path, or holds an empty
// path; either way, the result ends with a separator.
HString HSysInfo::AgentInstallFolderFrom(const HString& pointer_file, const HString& default_folder) {
  HIniFile ini(pointer_file);
  HString folder;
  if (ini.Load() != 0 || ini.GetString(HString(u"Main"), HString(u"Path"), folder) != 0 ||
      folder.IsEmpty()) {
    folder = default_folder;
  }
  folder.EnsureTrailingSeparator();
  return folder;
}

// Looks for the pointer file in the Windows folder, with a default folder on the system drive
// root.
HString HSysInfo::GetAgentInstallFolder() {
  return AgentInstallFolderFrom(GetWindowsFolder(true) + HString(kInstallConfigFile),
                                GetSystemDriveRoot() + HString(kDefaultInstallFolder));
}

HString HSysInfo::GetAgentExePath() { return GetAgentInstallFolder() + HString(kAgentExeName); }

// ---- machine identifier ----------------------------------------------------------------------

HString HSysInfo::MachineIdFrom(const HString& id_file) {
  const HString section(u"Main"), key(u"UUID");
  HIniFile ini(id_file);
  HString id;
  // A stored id is returned only if IsValidMachineId accepts it. Otherwise a new UUID is made, or,
  // if that fails, a fallback built from the tick count, the time and a minstd_rand seeded with
  // both.
  if (ini.Load() == 0 && ini.GetString(section, key, id) == 0 && IsValidMachineId(id)) return id;
  if (!hsysinfo_platform::NewUuid(id)) {
    const std::time_t now = std::time(nullptr);
    const uint64_t tick = HGetTickCount64();
    std::minstd_rand random(static_cast<unsigned>(now) ^ static_cast<unsigned>(tick));
    id = FallbackMachineId(tick, static_cast<uint32_t>(now), static_cast<uint32_t>(random()));
  }
  ini.SetString(section, key, id);  // saved at once; a failed save only loses persistence
  return id;
}

HString HSysInfo::GetMachineId() {
  // Never deleted. The lock also covers the file read and any write, so concurrent first calls
  // produce one id.
  static std::mutex* lock = new std::mutex();
  static HString* cached = new HString();
  std::lock_guard<std::mutex> guard(*lock);
  if (cached->IsEmpty()) *cached = MachineIdFrom(GetAgentPersonalFolder() + HString(kMachineIdFile));
  return *cached;
}

// For example, tick 123, time 456 and random 789 give "123-456-789".
HString HSysInfo::FallbackMachineId(uint64_t tick, uint32_t time_low, uint32_t random) {
  return (HString(tick) + HString(u"-") + HString(time_low) + HString(u"-") + HString(random))
      .ToUpper();
}

// ---- disk space ----------------------------------------------------------------------------

HString HSysInfo::FormatMegabytes(double mb) {
  char buf[64];
  // For example, 1536 gives "1.500 GB" and 512.25 gives "512.250 MB".
  if (mb >= 1024) {
    std::snprintf(buf, sizeof(buf), "%.3f GB", mb / 1024);
  } else {
    std::snprintf(buf, sizeof(buf), "%.3f MB", mb);
  }
  return HString::FromBytes(buf);
}

HString HSysInfo::DriveRootOf(const HString& path) {
  if (path.IsEmpty()) return HString();
  // The first character is taken as the drive letter, so "D:\\data" gives "D:\\".
  return HString(path[0]) + HString(u":\\");
}

int64_t HSysInfo::GetFreeSpaceMB(const HString& path) {
  HString root = DriveRootOf(path);
  if (root.IsEmpty()) return 0;
  uint64_t total = 0, free_bytes = 0;
  if (!hsysinfo_platform::DiskSpace(root, total, free_bytes)) return 0;
  // Integer division truncates, so 1.5 MiB free reports 1.
  return static_cast<int64_t>(free_bytes / 1024 / 1024);
}

bool HSysInfo::GetDriveSize(const HString& path, HDriveSize& out) {
  // Resetting out first means every failure returns zeroed fields.
  out = HDriveSize();
  HString root = DriveRootOf(path);
  if (root.IsEmpty()) return false;
  uint64_t total = 0, free_bytes = 0;
  if (!hsysinfo_platform::DiskSpace(root, total, free_bytes)) return false;
  out.total_mb = static_cast<double>(total) / 1024 / 1024;
  out.free_mb = static_cast<double>(free_bytes) / 1024 / 1024;
  out.total_text = FormatMegabytes(out.total_mb);
  out.free_text = FormatMegabytes(out.free_mb);
  return true;
}

HString HSysInfo::TempProbeName(int64_t time, int random, uint64_t tick) {
  // Joins the time, random value and tick with dots after the "TestCW." prefix.
  return HString(u"TestCW.") + HString(time) + HString(u".") + HString(static_cast<int64_t>(random)) +
         HString(u".") + HString(tick);
}

// ---- the process log's gate ------------------------------------------------------------------

void HSysInfo::InstallLogGateSources() {
  HLogGateSources sources;
  // Both lambdas run later, when the log asks, not during installation.
  sources.install_base_root = [] { return HSysInfo::GetAgentBaseRoot(true); };
  sources.shared_log_switch = [] {
    SharedStatusRegion& region = SharedStatusRegion::Instance();
    // Returns -1 when the shared region is not mapped; otherwise, returns the switch byte widened
    // to int.
    return region.Region() ? static_cast<int>(region.DebugLogSwitchByte()) : -1;
  };
  HLog::SetGateSources(std::move(sources));
}

namespace {

// Every program linked with these queries gets the agent's mark folder and debug-log switch
// in its log's gate before its entry point runs.
[[maybe_unused]] const bool g_log_gate_installed = (HSysInfo::InstallLogGateSources(), true);

}  // namespace
