/*
 * Judges which agent is installed and gathers the machine facts that the worker's later steps
 * read. update_judge consults the uninstall entry first. It then looks at the agent's program file
 * under the base root, then at the agent's program path, and compares the version found with
 * kJudgeVersionThreshold. GatherMachineFacts fills the worker's fields in one pass, including a
 * per-run GUID from NewInstallGuid.
 */
#include "qxa_setup_net/thread_install.h"

#include "hfile.h"
#include "hfileversion.h"
#include "hlog.h"
#include "hnetadapter.h"
#include "hregkey.h"
#include "hsysinfo.h"
#include "htickcount.h"

#include <ctime>
#include <random>

namespace {

constexpr char16_t kUninstallRoot[] = u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";

int JudgeByVersion(const HString& version) {
  // Compares numerically by version parts: "3.5.6200.1" gives 1, while "3.5.6200.2" and
  // "3.5.6200.10" give 2.
  return HString::CompareVersions(version, HString(kJudgeVersionThreshold)) < 0 ? 1 : 2;
}

}  // namespace

int ThreadInstall::update_judge() {
  HRegKey key;
  if (key.Open(HString(kUninstallRoot) + mstr_uninstall_key_name, HRegKey::ReadAccess64())) {
    HString old_guid;
    key.ReadString(u"MorvelExeCustUUID", old_guid);
    HLOG(3) << u"update_judge,strCustGUID=" << mo_cust.mstr_cust_guid << u",OldCustGUID=" << old_guid;
    // An entry that names no customisation is of an unknown one, never "the same" (even
    // when this customisation has no UUID either).
    if (!old_guid.IsEmpty() && old_guid.EqualsNoCase(mo_cust.mstr_cust_guid)) return 0;
    HString display_version;
    // A DisplayVersion settles the judgement; without one the key is closed and the installed
    // program file decides.
    if (key.ReadString(u"DisplayVersion", display_version)) return JudgeByVersion(display_version);
    key.Close();
  } else {
    HLOG(3) << u"update_judge OpenDir failed.err=" << HString(static_cast<int64_t>(key.LastError()));
  }

  HString exe = HSysInfo::GetAgentBaseRoot(true);
  if (!exe.IsEmpty()) exe += HString(HSysInfo::kAgentExeName);
  if (exe.IsEmpty()) HLOG(3) << u"get exe path is Empty";
  bool is_folder = false;
  // The base-root path is replaced by GetAgentExePath when it is empty, missing or a folder; 3
  // (nothing installed) results only when that path fails the same tests.
  if (exe.IsEmpty() || !HFile::Exists(exe, &is_folder) || is_folder) {
    exe = HSysInfo::GetAgentExePath();
    if (exe.IsEmpty() || !HFile::Exists(exe, &is_folder) || is_folder) return 3;
  }
  HFileVersion version;
  version.Read(exe);
  HLOG(3) << u"update_judge is true，oldVersion= " << version.mstr_file_version;
  // Passes the version text read from the file into the same threshold test used for the
  // registry's DisplayVersion.
  return JudgeByVersion(version.mstr_file_version);
}

void ThreadInstall::GatherMachineFacts() {
  HNet::GetMainAddress(mstr_main_ip, mstr_main_mac);
  mstr_host_name = HSysInfo::GetHostName();
  mstr_domain_name = HSysInfo::GetDomainName();  // the registry value as it is, empty when empty
  mstr_program_path = HSysInfo::GetModulePath();
  mstr_temp_folder = HSysInfo::GetTempFolder();
  mstr_uninstall_key_name = kUninstallKeyName;
  str_install_guid = NewInstallGuid();
}

HString NewInstallGuid() {
  HString guid;
  // The fallback runs when the system gives no UUID or an empty one.
  if (hsysinfo_platform::NewUuid(guid) && !guid.IsEmpty()) return guid;
  std::random_device random;
  // The random part is reduced to 0..99999.
  return HSysInfo::FallbackMachineId(HGetTickCount64(), static_cast<uint32_t>(std::time(nullptr)),
                                     random() % 100000u);
}
