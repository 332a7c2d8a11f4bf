// update_judge against a real registry and real agent program files: the uninstall entry
// and the agent's program file are put in place by each case and whatever was there before
// is restored afterwards.
#include "qxa_setup_net/thread_install.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "hsysinfo.h"
#include "test_tempdir.h"

namespace {

namespace fs = std::filesystem;

const std::wstring kUninstallPath =
    std::wstring(L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\") +
    reinterpret_cast<const wchar_t*>(kUninstallKeyName);

fs::path ToPath(const HString& s) { return fs::path(s.str()); }

// The uninstall entry as it was before the test, put back when the guard ends.
class UninstallEntryGuard {
 public:
  UninstallEntryGuard() {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kUninstallPath.c_str(), 0, KEY_READ | KEY_WOW64_64KEY, &key) !=
        ERROR_SUCCESS)
      return;
    existed_ = true;
    for (DWORD i = 0;; ++i) {
      wchar_t name[16384];
      DWORD name_len = 16384, type = 0, size = 0;
      if (RegEnumValueW(key, i, name, &name_len, nullptr, &type, nullptr, &size) != ERROR_SUCCESS) break;
      Value v{std::wstring(name, name_len), type, std::vector<BYTE>(size)};
      name_len = 16384;
      RegEnumValueW(key, i, name, &name_len, nullptr, &type, v.data.data(), &size);
      values_.push_back(std::move(v));
    }
    RegCloseKey(key);
  }
  ~UninstallEntryGuard() {
    Remove();
    if (!existed_) return;
    HKEY key = Create();
    for (const Value& v : values_)
      RegSetValueExW(key, v.name.c_str(), 0, v.type, v.data.data(), static_cast<DWORD>(v.data.size()));
    RegCloseKey(key);
  }

  static void Remove() {
    RegDeleteKeyExW(HKEY_LOCAL_MACHINE, kUninstallPath.c_str(), KEY_WOW64_64KEY, 0);
  }
  // A fresh entry with the given values (a value left out is absent).
  static void Put(const wchar_t* cust_uuid, const wchar_t* display_version) {
    Remove();
    HKEY key = Create();
    ASSERT_NE(key, nullptr);
    auto set = [&](const wchar_t* name, const wchar_t* value) {
      if (value)
        RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value),
                       static_cast<DWORD>((wcslen(value) + 1) * sizeof(wchar_t)));
    };
    set(L"DisplayName", L"Vantorq Agent");
    set(L"MorvelExeCustUUID", cust_uuid);
    set(L"DisplayVersion", display_version);
    RegCloseKey(key);
  }

 private:
  struct Value {
    std::wstring name;
    DWORD type;
    std::vector<BYTE> data;
  };
  static HKEY Create() {
    HKEY key = nullptr;
    RegCreateKeyExW(HKEY_LOCAL_MACHINE, kUninstallPath.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS | KEY_WOW64_64KEY,
                    nullptr, &key, nullptr);
    return key;
  }
  bool existed_ = false;
  std::vector<Value> values_;
};

// Moves a file that is in the way aside for the test and back afterwards.
class FileGuard {
 public:
  explicit FileGuard(fs::path path) : path_(std::move(path)), saved_(path_.string() + ".judge-test-saved") {
    std::error_code ec;
    if (fs::exists(path_, ec)) {
      fs::rename(path_, saved_, ec);
      moved_ = !ec;
    }
  }
  ~FileGuard() {
    std::error_code ec;
    fs::remove(path_, ec);
    if (moved_) fs::rename(saved_, path_, ec);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
  fs::path saved_;
  bool moved_ = false;
};

// The version fixture (file version 1.2.3.4) with its fixed version block rewritten.
void WriteAgentProgram(const fs::path& path, uint16_t a, uint16_t b, uint16_t c, uint16_t d) {
  std::ifstream in(fs::path(__FILE__).parent_path().parent_path() / "ferncast" / "source" / "testdata" / "pe" /
                       "res64.exe",
                   std::ios::binary);
  std::vector<char> image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_FALSE(image.empty());
  const char signature[4] = {'\xBD', '\x04', '\xEF', '\xFE'};
  auto it = std::search(image.begin(), image.end(), signature, signature + 4);
  ASSERT_NE(it, image.end());
  const size_t fixed = static_cast<size_t>(it - image.begin());
  const uint32_t ms = (uint32_t{a} << 16) | b, ls = (uint32_t{c} << 16) | d;
  std::memcpy(&image[fixed + 8], &ms, 4);
  std::memcpy(&image[fixed + 12], &ls, 4);
  std::error_code ec;
  fs::create_directories(path.parent_path(), ec);
  std::ofstream(path, std::ios::binary).write(image.data(), static_cast<std::streamsize>(image.size()));
  ASSERT_TRUE(fs::exists(path));
}

struct AgentVersion {
  uint16_t a, b, c, d;
};

enum class Place { kNowhere, kBaseRoot, kInstallFolder };

constexpr wchar_t kCustGuid[] = L"{5C0FFEE0-AAAA-4BBB-8CCC-0123456789AB}";

struct JudgeCase {
  const char* name;
  bool entry;                       // the uninstall entry exists
  const wchar_t* entry_uuid;        // its "MorvelExeCustUUID" (nullptr: absent)
  const wchar_t* display_version;   // its "DisplayVersion" (nullptr: absent)
  const wchar_t* cust_guid;         // the customisation's "UUID"
  Place program;                    // where the agent's program file is
  AgentVersion version;             // that file's version
  int expected;
};

const JudgeCase kCases[] = {
    // Same customisation: the registry decides, whatever the versions say.
    {"same GUID in another letter case", true, L"{5c0ffee0-aaaa-4bbb-8ccc-0123456789ab}", L"1.0", kCustGuid,
     Place::kBaseRoot, {9, 9, 9, 9}, 0},
    // Another customisation with a DisplayVersion: the registry's version counts, not the file's.
    {"other GUID below", true, L"{11111111-2222-3333-4444-555555555555}", L"3.5.6200.1", kCustGuid, Place::kBaseRoot,
     {9, 9, 9, 9}, 1},
    {"other GUID at", true, L"{11111111-2222-3333-4444-555555555555}", L"3.5.6200.2", kCustGuid, Place::kNowhere,
     {0, 0, 0, 0}, 2},
    {"other GUID at, trailing zero", true, L"other", L"3.5.6200.2.0", kCustGuid, Place::kNowhere, {0, 0, 0, 0}, 2},
    {"other GUID above (numeric, not text)", true, L"other", L"3.5.6200.10", kCustGuid, Place::kNowhere, {0, 0, 0, 0}, 2},
    {"other GUID above, commas", true, L"other", L"3,5,6201,0", kCustGuid, Place::kNowhere, {0, 0, 0, 0}, 2},
    {"unknown customisation", true, nullptr, L"3.4", kCustGuid, Place::kNowhere, {0, 0, 0, 0}, 1},
    // Neither side names a customisation: nothing says it is the same one.
    {"unknown customisation, no UUID", true, nullptr, L"3.4", L"", Place::kNowhere, {0, 0, 0, 0}, 1},
    {"empty customisation GUID, no UUID", true, L"", L"3.5.6200.2", L"", Place::kNowhere, {0, 0, 0, 0}, 2},
    // No DisplayVersion: on to the program file.
    {"no DisplayVersion, no program", true, L"other", nullptr, kCustGuid, Place::kNowhere, {0, 0, 0, 0}, 3},
    {"no DisplayVersion, program below", true, L"other", nullptr, kCustGuid, Place::kBaseRoot, {3, 5, 6200, 1}, 1},
    {"no DisplayVersion, program at", true, L"other", nullptr, kCustGuid, Place::kBaseRoot, {3, 5, 6200, 2}, 2},
    // No entry: the program file under the base root, else in the install folder.
    {"no entry, program above under the base root", false, nullptr, nullptr, kCustGuid, Place::kBaseRoot,
     {3, 5, 6200, 10}, 2},
    {"no entry, program below in the install folder", false, nullptr, nullptr, kCustGuid, Place::kInstallFolder,
     {3, 5, 6199, 65535}, 1},
    {"no entry, program above in the install folder", false, nullptr, nullptr, kCustGuid, Place::kInstallFolder,
     {4, 0, 0, 0}, 2},
    {"nothing installed", false, nullptr, nullptr, kCustGuid, Place::kNowhere, {0, 0, 0, 0}, 3},
};

TEST(UpdateJudge, RegistryEntryAndAgentProgram) {
  UninstallEntryGuard entry_guard;
  const fs::path windows = ToPath(HSysInfo::GetWindowsFolder(true));
  // The install folder comes from the install-configuration file in the Windows folder.
  FileGuard install_config(windows / "QXSecAgentInstallConfig.dat");
  const fs::path base_root = ToPath(HSysInfo::GetAgentBaseRoot(false));
  const bool base_root_existed = fs::exists(base_root);
  FileGuard base_root_program(base_root / "VantorqAgent.exe");
  FileGuard default_folder_program(ToPath(HSysInfo::GetAgentExePath()));
  TestTempDir install_folder;
  std::ofstream(install_config.path(), std::ios::binary)
      << "[Main]\r\nPath=" << install_folder.path().string() << "\r\n";
  ASSERT_EQ(ToPath(HSysInfo::GetAgentExePath()), install_folder.path() / "VantorqAgent.exe");

  for (const JudgeCase& c : kCases) {
    SCOPED_TRACE(c.name);
    if (c.entry) {
      UninstallEntryGuard::Put(c.entry_uuid, c.display_version);
    } else {
      UninstallEntryGuard::Remove();
    }
    std::error_code ec;
    fs::remove(base_root_program.path(), ec);
    fs::remove(install_folder.path() / "VantorqAgent.exe", ec);
    if (c.program == Place::kBaseRoot) {
      WriteAgentProgram(base_root_program.path(), c.version.a, c.version.b, c.version.c, c.version.d);
    } else if (c.program == Place::kInstallFolder) {
      WriteAgentProgram(install_folder.path() / "VantorqAgent.exe", c.version.a, c.version.b, c.version.c,
                        c.version.d);
    }

    ThreadInstall worker;
    worker.mstr_uninstall_key_name = kUninstallKeyName;
    worker.mo_cust.mstr_cust_guid = HString(reinterpret_cast<const char16_t*>(c.cust_guid));
    EXPECT_EQ(worker.update_judge(), c.expected);
  }
  std::error_code ec;
  fs::remove(base_root_program.path(), ec);
  if (!base_root_existed) fs::remove(base_root, ec);  // only when empty again
}

}  // namespace
