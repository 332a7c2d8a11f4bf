#include "qxa_setup_net/package_fetch.h"

#include <windows.h>

#include "hfile.h"
#include "hlog.h"
#include "hprocess.h"
#include "hsysinfo.h"
#include "htoolhelp.h"
#include "qxa_setup_net/app_state.h"
#include "qxa_setup_net/download/download_chain.h"
#include "qxa_setup_net/download/downloadback.h"
#include "qxa_setup_net/install_report.h"
#include "qxa_setup_net/install_status.h"
#include "qxa_setup_net/package_hold.h"
#include "qxa_setup_net/package_plan.h"
#include "qxa_setup_net/package_trust.h"
#include "qxa_setup_net/thread_install.h"

namespace {

constexpr int kNoCandidate = -100;
constexpr int kPackageNotHeld = -200;     // the downloaded file could not be held for the check
constexpr int kExitCodeFailed = -1;       // the exe package ended with a non-zero exit code
constexpr int kMsiProgressCeiling = 95;
constexpr DWORD kAgentSettleMs = 10000;   // the agent process appeared: let msiexec finish

// True when a process with one of the agent's names runs (names compared ignoring case).
bool AgentProcessRunning() {
  const HToolhelpEntries& th = HToolhelpEntries::Get();
  if (!th.create_toolhelp32_snapshot || !th.process32_first || !th.process32_next) return false;
  HANDLE snapshot = th.create_toolhelp32_snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return false;
  bool found[2] = {false, false};
  PROCESSENTRY32W entry = {};
  entry.dwSize = sizeof(entry);
  for (BOOL ok = th.process32_first(snapshot, &entry); ok; ok = th.process32_next(snapshot, &entry)) {
    const HString name(entry.szExeFile);
    for (int i = 0; i < 2; ++i) {
      if (name.EqualsNoCase(HString(kAgentProcessNames[i]))) found[i] = true;
    }
  }
  CloseHandle(snapshot);
  return found[0] || found[1];
}

HString FolderOf(const HString& path) {
  const int last = path.FindLast(u'\\');
  return last < 0 ? HString() : HString(path.view().substr(0, static_cast<size_t>(last)));
}

void FillAccount(const ThreadInstall& worker, HProcess::ProcessStart& start) {
  start.mstr_runas_user = worker.mo_cust.mstr_ins_user;
  start.mstr_runas_password = worker.mo_cust.mstr_ins_pass;
  start.mstr_runas_domain = worker.mo_cust.mstr_ins_domain;
}

// The held package may be let go once the child runs: from then on it reads its own image.
void ReleaseHold(void*, int, void* context) { static_cast<PackageHold*>(context)->Release(); }

// The caller keeps the package held through the agent wait: msiexec opens it only after it
// started.
int LaunchMsi(ThreadInstall& worker, const HString& path) {
  HProcess::ProcessStart start;
  start.mstr_command_line = MsiPackageCommandLine(HSysInfo::GetSystemFolder(), path);
  start.mstr_current_dir = HSysInfo::GetSystemFolder();
  start.mi_show_mode = SW_SHOW;
  start.mi_timeout = -1;
  FillAccount(worker, start);
  const int run = start.Run();
  HLOG(3) << start.Describe();
  return run;
}

int LaunchExe(ThreadInstall& worker, const HString& path, PackageHold& hold) {
  const HWND window = App().main_window;
  ShowWindow(window, SW_HIDE);
  SendInstallStatus(window, kStatusAnimation, 2);

  HProcess::ProcessStart start;
  start.mstr_command_line = ExePackageCommandLine(path, worker.mstr_command_line, App().quiet_mode != 0);
  start.mstr_current_dir = FolderOf(path);
  start.mi_show_mode = SW_SHOW;
  start.mi_timeout = 0;
  FillAccount(worker, start);
  start.mp_started_callback = ReleaseHold;
  start.mp_callback_context = &hold;
  const int run = start.Run();
  hold.Release();
  HLOG(3) << start.Describe();
  if (start.mi_exit_code != 0) return kExitCodeFailed;
  ReportStep(worker, kStepPackageSucceeded);
  return run;
}

}  // namespace

void FetchAndLaunchPackage(ThreadInstall& worker) {
  const HWND window = App().main_window;
  const Customisation& cust = worker.mo_cust;

  const PackageCandidates candidates = BuildCandidateUrls(cust, HSysInfo::Is64BitWindows());
  const HString file_name = candidates.vt_urls.empty() ? HString() : PackageFileName(candidates.vt_urls[0]);
  SendInstallStatus(window, kStatusProgressCeiling, DownloadProgressCeiling(file_name));

  const PackagePath package = BuildPackagePath(worker.mstr_temp_folder, HSysInfo::GetSystemDriveRoot(), file_name,
                                               cust.mstr_ins_user, cust.mstr_ins_pass);
  if (!package.mstr_folder_to_create.empty()) HFile::CreateFolderTree(package.mstr_folder_to_create);
  const HString& path = package.mstr_path;

  DownLoadBack sink(static_cast<void*>(window));
  ReportStep(worker, kStepDownloadStarts);

  // Every package is checked, also one from an explicit URL. From the moment a file passes
  // until its process has started it stays held, so what runs is what was checked.
  PackageHold hold;
  const DownloadAcceptCheck accept = [&](const HString& file, int attempts) {
    hold.Release();
    if (!hold.Acquire(file)) {
      HLOG(3) << u"package cannot be held,err=" << HString(hold.LastError()) << u",file=" << file;
      return kPackageNotHeld;
    }
    const int tested = TestPackageSignature(file, attempts, worker.mstr_program_path, worker.mstr_temp_folder);
    if (tested != 0) hold.Release();
    return tested;
  };

  int last = kNoCandidate;
  bool accepted = false;
  for (const HString& url : candidates.vt_urls) {
    HLOG(3) << u"try to download " << url << u" to " << path;
    last = RunDownloadChain(url, path, cust.mi_use_kesto, cust.mi_kesto_server_port, &sink, accept);
    if (last == 0) {
      accepted = true;
      break;
    }
  }

  if (!accepted) {
    hold.Release();
    ReportStep(worker, kStepNoPackage);
    HLOG(3) << u"get_down_url failed " << HString(last) << u",vt_all_url_to_down="
            << HString::Join(candidates.vt_urls, HString(u"|"));
    worker.FailAndClose();
    return;
  }

  ReportStep(worker, kStepPackageAccepted);
  const bool msi = IsMsiPackage(path);
  const int outcome = msi ? LaunchMsi(worker, path) : LaunchExe(worker, path, hold);
  if (outcome != 0) {
    hold.Release();
    ReportStep(worker, kStepPackageFailed);
    HLOG(3) << u"insatll failed " << path;
    worker.FailAndClose();
    return;
  }

  if (msi) {
    SendInstallStatus(window, kStatusProgressCeiling, kMsiProgressCeiling);
    const bool found = WaitForAgentProcess({AgentProcessRunning, [](int ms) { Sleep(static_cast<DWORD>(ms)); },
                                            [] { return static_cast<uint64_t>(GetTickCount64()); }},
                                           kAgentWaitLimitMs, kAgentPollMs);
    hold.Release();
    if (!found) {
      HLOG(3) << u"no agent process after the msi package,wait ended " << path;
      ReportStep(worker, kStepPackageFailed);
      worker.FailAndClose();
      return;
    }
    Sleep(kAgentSettleMs);
    if (HFile::Exists(path)) HFile::Delete(path);
    ReportStep(worker, kStepPackageSucceeded);
  }

  // Logged before the close: once the window is gone the process ends, wherever this thread is.
  HLOG(3) << u"insalled end ";
  SendMessageW(window, WM_CLOSE, 0, 0);
}
