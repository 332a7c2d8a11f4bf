/*
 * Exercises the Windows-only queries against the live machine, changing real registry values,
 * environment variables and files and putting them back. RegistryValue and EnvironmentValue save
 * the old value in their constructors and restore it in their destructors, so a test's changes end
 * with its scope. The agent-folder test must run in the order written because the base root and
 * machine identifier are remembered for the process once found. The version tests compare HOsInfo
 * with the kernel's own answer, both in this process and in a renamed child copy of the test
 * program.
 */
#include "hsysinfo.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "hlog.h"
#include "hosinfo.h"
#include "hregkey.h"
#include "htoolhelp.h"
#include "test_child_win.h"
#include "test_tempdir.h"

namespace {

namespace fs = std::filesystem;

const wchar_t kTcpip[] = L"SYSTEM\\CurrentControlSet\\services\\Tcpip\\Parameters";

// Sets (or, with value null, deletes) a value under HKEY_LOCAL_MACHINE and puts the old one
// back afterwards.
class RegistryValue {
 public:
  RegistryValue(const wchar_t* key, const wchar_t* name) : name_(name) {
    // The key is created when absent, so a test can write values under a key that did not exist
    // before.
    RegCreateKeyExW(HKEY_LOCAL_MACHINE, key, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key_, nullptr);
    DWORD size = sizeof(old_);
    // size goes in as the buffer's capacity and comes back as the stored length; a value longer
    // than 4096 bytes fails the query and counts as no old value.
    had_old_ = key_ && RegQueryValueExW(key_, name, nullptr, &old_type_, old_, &size) == ERROR_SUCCESS;
    old_size_ = size;
  }
  ~RegistryValue() {
    if (!key_) return;
    if (had_old_) {
      RegSetValueExW(key_, name_.c_str(), 0, old_type_, old_, old_size_);
    } else {
      RegDeleteValueW(key_, name_.c_str());
    }
    RegCloseKey(key_);
  }
  bool SetString(const std::wstring& value, bool with_terminator = true) {
    // Without the terminator the stored value is exactly the characters, which checks that the
    // reader does not depend on a stored terminator.
    DWORD bytes = static_cast<DWORD>((value.size() + (with_terminator ? 1 : 0)) * sizeof(wchar_t));
    return key_ && RegSetValueExW(key_, name_.c_str(), 0, REG_SZ,
                                  reinterpret_cast<const BYTE*>(value.c_str()), bytes) == ERROR_SUCCESS;
  }
  bool SetDword(DWORD value) {
    return key_ && RegSetValueExW(key_, name_.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                                  sizeof(value)) == ERROR_SUCCESS;
  }
  void Delete() {
    if (key_) RegDeleteValueW(key_, name_.c_str());
  }

 private:
  HKEY key_ = nullptr;
  std::wstring name_;
  bool had_old_ = false;
  DWORD old_type_ = 0, old_size_ = 0;
  BYTE old_[4096] = {};
};

TEST(HSysInfoWin, HostAndDomainFromTheRegistry) {
  RegistryValue host(kTcpip, L"Hostname");
  RegistryValue domain(kTcpip, L"Domain");
  ASSERT_TRUE(host.SetString(L"WS-\u6D4B\u8BD5-042"));
  // The reader must return the full name even when no terminating zero was stored.
  ASSERT_TRUE(domain.SetString(L"corp.example.test", false));  // stored without its terminator
  EXPECT_EQ(HSysInfo::GetHostName(), HString(u"WS-\u6D4B\u8BD5-042"));
  EXPECT_EQ(HSysInfo::GetDomainName(), HString(u"corp.example.test"));

  domain.Delete();
  EXPECT_TRUE(HSysInfo::GetDomainName().IsEmpty());
  // A value of the wrong type must read as no domain, not as text made of its bytes.
  ASSERT_TRUE(domain.SetDword(7));  // a number is no name
  EXPECT_TRUE(HSysInfo::GetDomainName().IsEmpty());
  std::wstring longest(1500, L'h');  // longer than any host name, read whole
  ASSERT_TRUE(host.SetString(longest));
  // The whole 1500-character value must come back, so the reader sizes its buffer from the stored
  // value.
  EXPECT_EQ(HSysInfo::GetHostName().Length(), 1500);
}

TEST(HRegKeyWin, ReadsAndFailures) {
  const wchar_t kKey[] = L"SOFTWARE\\QxaSysinfoTest";
  RegistryValue text(kKey, L"Text");
  RegistryValue number(kKey, L"Number");
  ASSERT_TRUE(text.SetString(L"value"));
  ASSERT_TRUE(number.SetDword(0xFEEDBEEF));

  HRegKey key;
  HString s;
  // Reads before Open fail.
  EXPECT_FALSE(key.ReadString(HString(u"Text"), s));  // not open
  ASSERT_TRUE(key.Open(HString(kKey), HRegKey::ReadAccess64()));
  uint32_t n = 1;
  EXPECT_TRUE(key.ReadString(HString(u"Text"), s));
  EXPECT_EQ(s, HString(u"value"));
  EXPECT_TRUE(key.ReadDword(HString(u"Number"), n));
  EXPECT_EQ(n, 0xFEEDBEEFu);
  // A type mismatch fails and clears the output; the same holds for ReadDword, which leaves n at
  // 0.
  EXPECT_FALSE(key.ReadString(HString(u"Number"), s));  // wrong type
  EXPECT_TRUE(s.IsEmpty());
  EXPECT_FALSE(key.ReadDword(HString(u"Text"), n));
  EXPECT_EQ(n, 0u);
  EXPECT_FALSE(key.ReadString(HString(u"Missing"), s));
  // LastQuery holds the system error of the most recent read.
  EXPECT_EQ(key.LastQuery(), ERROR_FILE_NOT_FOUND);
  key.Close();
  EXPECT_FALSE(key.IsOpen());
  EXPECT_FALSE(key.ReadDword(HString(u"Number"), n));

  EXPECT_FALSE(key.Open(HString(u"SOFTWARE\\QxaSysinfoTest\\NoSuchKey"), HRegKey::kRead));
  EXPECT_EQ(key.LastError(), ERROR_FILE_NOT_FOUND);
  // A 64-bit program is on 64-bit Windows and asks for the 64-bit view.
  EXPECT_EQ(HRegKey::ReadAccess64(), HRegKey::kRead | HRegKey::kView64);
  RegDeleteKeyW(HKEY_LOCAL_MACHINE, kKey);
}

void WritePointer(const fs::path& file, const std::u16string& text) {
  fs::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write("\xFF\xFE", 2);
  out.write(reinterpret_cast<const char*>(text.data()), static_cast<std::streamsize>(text.size() * 2));
}

// One ordered story: the base root is remembered once found, so the cases cannot be split.
TEST(HSysInfoWin, AgentFilesFollowTheBaseRootPointer) {
  const HString windows = HSysInfo::GetWindowsFolder(true);
  // With no pointer file the base root is the Windows folder plus kBaseRootName.
  const fs::path default_root = fs::path(windows.str()) / "QXVQAgentInstBaseRoot";
  const fs::path pointer = default_root / "personal" / "QXSecAgentInstallConfig.dat";
  // Starting from no pointer file makes the first read take the default path.
  fs::remove_all(default_root);
  const HString default_text = windows + HString(u"QXVQAgentInstBaseRoot");

  EXPECT_EQ(HSysInfo::GetAgentBaseRoot(false), default_text);  // no pointer file
  EXPECT_EQ(HSysInfo::GetAgentBaseRoot(true), default_text + HString(u"\\"));

  TestTempDir dir;
  const HString root = dir.Str("agent root");
  WritePointer(pointer, u"C:\\short1\n5\n");  // first line of 10 characters
  EXPECT_EQ(HSysInfo::GetAgentBaseRoot(false), default_text);
  // A second line of 0 is rejected like a short first line, and the default stays.
  WritePointer(pointer, root.str() + u"\n0\n");  // number 0
  EXPECT_EQ(HSysInfo::GetAgentBaseRoot(false), default_text);

  // A valid pointer is accepted with CR LF line ends and its root taken without a trailing
  // separator, so the folders below it add "\\".
  WritePointer(pointer, root.str() + u"\r\n3\r\n");
  EXPECT_EQ(HSysInfo::GetAgentBaseRoot(false), root);
  EXPECT_EQ(HSysInfo::GetAgentPersonalFolder(), root + HString(u"\\personal\\"));
  EXPECT_EQ(HSysInfo::GetAgentPublicFolder(), root + HString(u"\\public\\"));
  fs::remove_all(default_root);
  EXPECT_EQ(HSysInfo::GetAgentBaseRoot(false), root);  // remembered

  // The machine identifier lives in the personal folder; a 35-character value is replaced.
  const fs::path id_file = fs::path(root.str()) / "personal" / "AgentWinSysFileKeyMainInfoLib.arc";
  fs::create_directories(id_file.parent_path());
  // The stored 35-character value is not valid, so GetMachineId must make a new one and write it
  // back to this file.
  std::ofstream(id_file, std::ios::binary) << "[Main]\r\nUUID=0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F\r\n";
  const HString id = HSysInfo::GetMachineId();
  ASSERT_EQ(id.Length(), 36);
  EXPECT_EQ(id, id.ToUpper());
  // The new identifier must appear in the file's bytes, proving it was stored.
  EXPECT_NE(TestTempDir::ReadAll(id_file).find(id.ToUtf8()), std::string::npos);
  fs::remove(id_file);
  EXPECT_EQ(HSysInfo::GetMachineId(), id);  // cached for the process

  // The process log looks for its enable mark in the public folder.
  HSysInfo::InstallLogGateSources();  // other tests may have replaced the sources
  fs::create_directories(fs::path(root.str()) / "public");
  // The mark file only has to exist; its contents are not checked here.
  std::ofstream(fs::path(root.str()) / "public" / "QXFernCastLogMark") << "on";
  // RefreshMark rereads the mark's presence through the gate sources installed above.
  HLog::Process().RefreshMark();
  EXPECT_TRUE(HLog::Process().MarkPresent());
  EXPECT_EQ(HLog::Process().MarkPath(), root + HString(u"\\public\\QXFernCastLogMark"));
  fs::remove(fs::path(root.str()) / "public" / "QXFernCastLogMark");
  HLog::Process().RefreshMark();
  EXPECT_FALSE(HLog::Process().MarkPresent());
}

TEST(HSysInfoWin, AgentInstallFolderFromItsPointerFile) {
  const HString windows = HSysInfo::GetWindowsFolder(true);
  const fs::path pointer = fs::path(windows.str()) / "QXSecAgentInstallConfig.dat";
  fs::remove(pointer);
  // With no install pointer file the folder is the system drive root plus kDefaultInstallFolder.
  const HString fallback = HSysInfo::GetSystemDriveRoot() + HString(u"Program Files\\Morvel\\Vantorq Agent\\");
  EXPECT_EQ(HSysInfo::GetAgentInstallFolder(), fallback);
  // The path has no trailing separator; the query adds one, and GetAgentExePath builds on that
  // result.
  std::ofstream(pointer, std::ios::binary) << "[Main]\r\nPath=D:\\Vantorq\r\n";
  EXPECT_EQ(HSysInfo::GetAgentInstallFolder(), HString(u"D:\\Vantorq\\"));
  EXPECT_EQ(HSysInfo::GetAgentExePath(), HString(u"D:\\Vantorq\\VantorqAgent.exe"));
  fs::remove(pointer);
}

TEST(HSysInfoWin, Folders) {
  const HString windows = HSysInfo::GetWindowsFolder(false);
  EXPECT_TRUE(windows.EqualsNoCase(HString(u"C:\\windows")));
  EXPECT_EQ(HSysInfo::GetWindowsFolder(true), windows + HString(u"\\"));
  EXPECT_TRUE(HSysInfo::GetSystemFolder().EqualsNoCase(HString(u"C:\\windows\\system32")));
  EXPECT_EQ(HSysInfo::GetSystemDriveRoot(), HString(u"C:\\"));

  const HString module = HSysInfo::GetModulePath();
  EXPECT_TRUE(module.EndsWith(HString(u".exe"), true));
  // The folder with its separator plus the full file name must rebuild the module path exactly.
  EXPECT_EQ(HSysInfo::GetModuleFolder(true) + HSysInfo::GetModuleName(false), module);
  EXPECT_EQ(HSysInfo::GetModuleFolder(false) + HString(u"\\") + HSysInfo::GetModuleName(true) + HString(u".exe"),
            module);
}

// Restores an environment variable of this process afterwards.
class EnvironmentValue {
 public:
  explicit EnvironmentValue(const wchar_t* name) : name_(name) {
    wchar_t buf[2048];
    // The value is saved only when it fits in the 2048-character buffer.
    DWORD n = GetEnvironmentVariableW(name, buf, 2048);
    had_ = n > 0 && n < 2048;
    if (had_) old_.assign(buf, n);
  }
  ~EnvironmentValue() { SetEnvironmentVariableW(name_.c_str(), had_ ? old_.c_str() : nullptr); }
  void Set(const std::wstring& value) { SetEnvironmentVariableW(name_.c_str(), value.c_str()); }

 private:
  std::wstring name_, old_;
  bool had_ = false;
};

TEST(HSysInfoWin, TemporaryFolder) {
  EXPECT_FALSE(HSysInfo::IsRunAsSystem());
  EXPECT_FALSE(HSysInfo::GetCurrentUserName().IsEmpty());

  const HString temp = HSysInfo::GetTempFolder();
  ASSERT_TRUE(temp.EndsWith(HString(u"\\")));
  EXPECT_TRUE(fs::is_directory(fs::path(temp.str())));
  EXPECT_FALSE(temp.EqualsNoCase(HSysInfo::GetWindowsFolder(true)));
  // No probe file is left behind.
  for (const auto& entry : fs::directory_iterator(fs::path(temp.str())))
    EXPECT_NE(entry.path().filename().string().rfind("TestCW.", 0), 0u) << entry.path();

  EnvironmentValue tmp(L"TMP"), temp_var(L"TEMP");
  // A missing folder is created.
  TestTempDir dir;
  const HString fresh = dir.Str("a\\b\\c");
  // TMP and TEMP are both set because the system's temporary-path rule reads them in turn, so
  // setting one alone might not take effect.
  tmp.Set(fresh.wstr());
  temp_var.Set(fresh.wstr());
  // The nested folder does not exist yet; GetTempFolder must create the whole tree and return it
  // with one trailing separator.
  EXPECT_TRUE(HSysInfo::GetTempFolder().EqualsNoCase(fresh + HString(u"\\")));
  EXPECT_TRUE(fs::is_directory(fs::path(fresh.str())));
  // A folder that cannot exist (below a file) gives the Windows folder.
  std::ofstream(dir.path() / "file") << "x";
  // A folder below a plain file cannot be created, so the writability probe fails and the Windows
  // folder is returned.
  tmp.Set((dir.Str("file") + HString(u"\\sub")).wstr());
  temp_var.Set((dir.Str("file") + HString(u"\\sub")).wstr());
  EXPECT_EQ(HSysInfo::GetTempFolder(), HSysInfo::GetWindowsFolder(true));
}

TEST(HSysInfoWin, DiskSpace) {
  const HString windows = HSysInfo::GetWindowsFolder(true);
  const int64_t free_mb = HSysInfo::GetFreeSpaceMB(windows);
  EXPECT_GT(free_mb, 0);
  EXPECT_EQ(HSysInfo::GetFreeSpaceMB(HString(u"c")), free_mb);  // only the first character counts
  HDriveSize size;
  ASSERT_TRUE(HSysInfo::GetDriveSize(HString(u"c:\\anything\\at\\all"), size));
  EXPECT_GE(size.total_mb, size.free_mb);
  // Free space can change between the two queries, so a 64 MB difference is allowed.
  EXPECT_NEAR(size.free_mb, static_cast<double>(free_mb), 64.0);
  EXPECT_EQ(size.total_text, HSysInfo::FormatMegabytes(size.total_mb));
  EXPECT_EQ(size.free_text, HSysInfo::FormatMegabytes(size.free_mb));

  // A drive that does not exist.
  EXPECT_EQ(HSysInfo::GetFreeSpaceMB(HString(u"q:\\")), 0);
  EXPECT_FALSE(HSysInfo::GetDriveSize(HString(u"q"), size));
  // After a failure the texts are empty even though the earlier successful call had filled this
  // same structure.
  EXPECT_TRUE(size.total_text.IsEmpty());
}

TEST(HSysInfoWin, BitnessAndToolhelp) {
  EXPECT_FALSE(HSysInfo::IsWow64());
  EXPECT_TRUE(HSysInfo::Is64BitWindows());

  const HToolhelpEntries& th = HToolhelpEntries::Get();
  ASSERT_NE(th.create_toolhelp32_snapshot, nullptr);
  ASSERT_NE(th.process32_first, nullptr);
  ASSERT_NE(th.process32_next, nullptr);
  // A process snapshot must list this very process by its identifier.
  HANDLE snapshot = th.create_toolhelp32_snapshot(TH32CS_SNAPPROCESS, 0);
  ASSERT_NE(snapshot, INVALID_HANDLE_VALUE);
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof(entry);
  bool found_self = false;
  for (BOOL ok = th.process32_first(snapshot, &entry); ok; ok = th.process32_next(snapshot, &entry))
    found_self |= entry.th32ProcessID == GetCurrentProcessId();
  CloseHandle(snapshot);
  EXPECT_TRUE(found_self);
}

// The version the kernel itself reports, whatever the program declares.
OSVERSIONINFOW KernelVersion() {
  // If RtlGetVersion cannot be found, the fields other than the size stay zero.
  OSVERSIONINFOW v{};
  v.dwOSVersionInfoSize = sizeof(v);
  using RtlGetVersionFn = LONG(WINAPI*)(OSVERSIONINFOW*);
  auto rtl = reinterpret_cast<RtlGetVersionFn>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "RtlGetVersion")));
  if (rtl) rtl(&v);
  return v;
}

TEST(HOsInfoWin, MatchesTheKernelsVersion) {
  HOsInfo info;
  ASSERT_EQ(info.Query(), 0);
  const OSVERSIONINFOW v = KernelVersion();
  EXPECT_EQ(info.major, static_cast<int>(v.dwMajorVersion));
  EXPECT_EQ(info.minor, static_cast<int>(v.dwMinorVersion));
  // Only the low 16 bits of the kernel's build number are compared.
  EXPECT_EQ(info.build, static_cast<int>(v.dwBuildNumber & 0xFFFF));
  EXPECT_EQ(info.family, HOsInfo::FamilyOf(kHOsPlatformNT, info.major, info.minor));
  EXPECT_NE(info.family, 0);
}

// Child: answers 100 * family + 10 * (GetVersionEx said 6.2) + (the query matches the kernel).
TEST(HOsInfoChild, Report) {
  // The parent starts this test in a child with the argument "version"; in a normal run it is
  // skipped.
  if (test_child::Arguments() != L"version") GTEST_SKIP() << "runs only as a child";
  HOsInfo info;
  // Answer 1 reports a failed query; a real report is at least 100 because every family checked is
  // non-zero.
  if (info.Query() != 0) test_child::Answer(1);
  OSVERSIONINFOW reported{};
  reported.dwOSVersionInfoSize = sizeof(reported);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  GetVersionExW(&reported);
#pragma GCC diagnostic pop
  const OSVERSIONINFOW kernel = KernelVersion();
  const bool said_62 = reported.dwMajorVersion == 6 && reported.dwMinorVersion == 2;
  const bool matches = info.major == static_cast<int>(kernel.dwMajorVersion) &&
                       info.minor == static_cast<int>(kernel.dwMinorVersion);
  // For example, family 5 with a 6.2 answer and a matching query reports 511: hundreds for the
  // family, tens for 6.2, units for the match.
  test_child::Answer(100 * info.family + (said_62 ? 10 : 0) + (matches ? 1 : 0));
}

// Windows 10 tells a program without a manifest that it is 6.2; the query still finds 10.0.
// Wine plays Windows 10 for one program name when its AppDefaults say so.
TEST(HOsInfoWin, Windows10SeenThroughTheSixTwoAnswer) {
  TestTempDir dir;
  const fs::path copy = dir.path() / "qxa_version_probe.exe";
  // The child runs from a copy under a fixed name so a per-program registry key can give it its
  // own version setting.
  ASSERT_TRUE(CopyFileW(test_child::OwnPath().c_str(), copy.wstring().c_str(), FALSE));
  HKEY key = nullptr;
  const wchar_t kAppKey[] = L"Software\\Wine\\AppDefaults\\qxa_version_probe.exe";
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, kAppKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  const wchar_t kWin10[] = L"win10";
  RegSetValueExW(key, L"Version", 0, REG_SZ, reinterpret_cast<const BYTE*>(kWin10), sizeof(kWin10));
  RegCloseKey(key);
  const long answer = test_child::Run(L"HOsInfoChild.Report", L"version", copy.wstring());
  RegDeleteKeyW(HKEY_CURRENT_USER, kAppKey);
  // The tens digit is 0 when the child was not told 6.2, and then there is nothing to see through.
  if (answer % 100 / 10 == 0) GTEST_SKIP() << "this system did not answer 6.2 (" << answer << ")";
  // The child must have been told 6.2 yet still found the kernel's version and the Windows 10
  // family.
  EXPECT_EQ(answer, 100 * kHOsFamilyWin10 + 10 + 1);
}

}  // namespace
