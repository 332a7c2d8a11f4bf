/*
 * String rules only, with no system calls. The server list feeds the candidate URLs, and the file
 * name taken from a URL decides the progress ceiling, the local path and which command line
 * applies. The MSI wait receives its clock, its sleep and its process check through AgentWaitOps.
 */
#include "qxa_setup_net/package_plan.h"

#include "qxa_setup_net/customisation.h"

namespace {
const HString kListSeparators(u",;");
const HString kDefaultPath(u"/vqi/download/downloadAgent.htm?file=download/vqi/");
}  // namespace

std::vector<HString> BuildServerList(const HString& online_servers, const HString& servers) {
  std::vector<HString> out;
  // SplitAny keeps empty items between separators but gives none for a trailing separator. An
  // empty online list is skipped, so it adds nothing.
  if (!online_servers.empty()) out = online_servers.SplitAny(kListSeparators);
  for (HString& item : servers.SplitAny(kListSeparators)) out.push_back(std::move(item));
  return out;
}

PackageCandidates BuildCandidateUrls(const Customisation& cust, bool is_64bit_windows) {
  PackageCandidates out;
  // Both explicit URLs must be set; with only one, the default URLs are built instead.
  if (!cust.mstr_x86_url.empty() && !cust.mstr_x64_url.empty()) {
    out.vt_urls.push_back(is_64bit_windows ? cust.mstr_x64_url : cust.mstr_x86_url);
    out.mb_custom = true;
    return out;
  }
  // For example, a 64-bit system with customisation time 20240102 gets qxa_setup64_20240102.exe on
  // every server.
  const HString file = HString(is_64bit_windows ? kPrefix64 : kPrefix32) + cust.mstr_cust_time + HString(u".exe");
  for (const HString& server : BuildServerList(cust.mstr_online_server_ip, cust.mstr_server_ip)) {
    const HString rest = server + HString(u":") + cust.mstr_web_port + kDefaultPath + file;
    out.vt_urls.push_back(HString(u"http://") + rest);
    out.vt_urls.push_back(HString(u"https://") + rest);
  }
  return out;
}

HString PackageFileName(const HString& url) {
  const int slash = url.FindLast(u'/');
  const int backslash = url.FindLast(u'\\');
  // A negative index means neither separator was found, so the whole URL is returned.
  const int last = slash > backslash ? slash : backslash;
  return last < 0 ? url : HString(url.view().substr(static_cast<size_t>(last) + 1));
}

bool IsMsiPackage(const HString& name) { return name.EndsWith(HString(u".msi"), true); }

int DownloadProgressCeiling(const HString& file_name) { return IsMsiPackage(file_name) ? 80 : 98; }

PackagePath BuildPackagePath(const HString& temp_folder, const HString& system_drive_root, const HString& file_name,
                             const HString& runas_user, const HString& runas_password) {
  PackagePath out;
  out.mstr_path = temp_folder + file_name;
  if (!runas_user.empty() && !runas_password.empty()) {
    const HString folder = system_drive_root + HString(u"QXASetupTmp\\");
    const HString path = folder + file_name;
    // When the temporary folder already is that folder, the paths match ignoring case and no
    // folder is reported.
    if (!path.EqualsNoCase(out.mstr_path)) out.mstr_folder_to_create = folder;
    out.mstr_path = path;
  }
  return out;
}

HString ExePackageCommandLine(const HString& package_path, const HString& own_command_line, bool quiet) {
  HString line = HString(u"\"") + package_path + HString(u"\" ") + own_command_line;
  // Case is ignored when matching, so an existing /noquerybox prevents the switch from being added
  // twice. An empty own line leaves two blanks before the switch.
  if (!own_command_line.Contains(HString(u"/NoQueryBox"), true)) line += u" /NoQueryBox";
  if (quiet) line += u" /q /s";
  return line;
}

HString MsiPackageCommandLine(const HString& system_folder, const HString& package_path) {
  HString folder = system_folder;
  folder.RemoveTrailingSeparator();
  return HString(u"\"") + folder + HString(u"\\msiexec.exe\" /qn /i \"") + package_path + HString(u"\"");
}

bool WaitForAgentProcess(const AgentWaitOps& ops, uint64_t limit_ms, int poll_ms) {
  const uint64_t start = ops.now_ms();
  for (;;) {
    if (ops.agent_running()) return true;
    // The first check comes before any sleep. With 500 ms polls and a 30-minute limit, the agent
    // is checked 3601 times before giving up.
    if (ops.now_ms() - start >= limit_ms) return false;
    ops.sleep(poll_ms);
  }
}
