/*
 * Runs the install worker's Windows steps on the worker thread: OS check, firewall rule, machine
 * facts, customisation and install decision, report connection, then package fetch. The progress
 * ceiling is raised to 5, 15 and 20 between steps. Status and title reach the progress window
 * through synchronous messages, and prompts are message boxes owned by that window.
 * WindowDecisionUi maps DecideInstall's callbacks onto those messages and prompts.
 */
#include "qxa_setup_net/thread_install.h"

#include <windows.h>

#include "hlog.h"
#include "hosinfo.h"
#include "hsysinfo.h"
#include "qxa_setup_net/app_state.h"
#include "qxa_setup_net/firewall.h"
#include "qxa_setup_net/install_decision.h"
#include "qxa_setup_net/install_report.h"
#include "qxa_setup_net/install_status.h"
#include "qxa_setup_net/package_fetch.h"
#include "qxa_setup_net/progress_window.h"

namespace {

constexpr wchar_t kFirewallRuleName[] = L"VantorqAgent Net Installer";

// Returns 2052 or 1033; PromptText tests only for 2052.
int UiLanguage() { return HSysInfo::IsUiLanguageChinese() ? 2052 : 1033; }

// Every prompt is modal, owned by the progress window, captioned MSG_TIPS.
int ShowPrompt(PromptId id, UINT buttons) {
  const int language = UiLanguage();
  return MessageBoxW(App().main_window, PromptText(id, language).wstr(),
                     PromptText(PromptId::kTips, language).wstr(), buttons);
}

class WindowDecisionUi : public InstallDecisionUi {
 public:
  // The animation status takes 2 to stop and 1 to start.
  void StopAnimation() override { SendInstallStatus(App().main_window, kStatusAnimation, 2); }
  void StartAnimation() override { SendInstallStatus(App().main_window, kStatusAnimation, 1); }
  void ShowNotice(PromptId id) override { ShowPrompt(id, MB_OK); }
  bool AskYesNo(PromptId id) override { return ShowPrompt(id, MB_YESNO) == IDYES; }
  void Log(const HString& line) override { HLOG(3) << line; }
};

}  // namespace

void ThreadInstall::FailAndClose() {
  SendInstallStatus(App().main_window, kStatusFailure, 0);
  // The worker thread sleeps, not the UI thread, so the window keeps painting the failure status
  // for two seconds before it is closed.
  Sleep(2000);
  SendMessageW(App().main_window, WM_CLOSE, 0, 0);
}

int ThreadInstall::prepare_cust_ini_from_section() {
  const int extracted = ExtractCustomisation(mstr_program_path, mstr_temp_folder, &mo_cust);
  if (extracted != 0) {
    SendInstallStatus(App().main_window, kStatusAnimation, 2);
    // In quiet mode the prompt is skipped, but the animation is still stopped.
    if (!App().quiet_mode) ShowPrompt(PromptId::kMustCust, MB_OK);
    return extracted;
  }
  ProgressWindowSetTitle(App().main_window, mo_cust.mstr_main_title);

  const int judge = update_judge();
  WindowDecisionUi ui;
  return DecideInstall({IsMsiCustomisation(mo_cust.mstr_x86_url, mo_cust.mstr_x64_url), App().quiet_mode != 0,
                        App().absent_only_mode != 0, judge},
                       ui);
}

void ThreadInstall::RunInstall() {
  const HWND window = App().main_window;
  SendInstallStatus(window, kStatusProgressCeiling, 5);

  HOsInfo os;
  os.Query();
  if (!os.IsSupportedForInstall()) {
    if (!App().quiet_mode) ShowPrompt(PromptId::kMustOsNotSupport, MB_OK);
    // An unsupported system closes the window directly, without the failure status or its
    // two-second pause.
    SendMessageW(window, WM_CLOSE, 0, 0);
    HLOG(3) << u"os not support";
    return;
  }

  const int firewall = FirewallOpen(HSysInfo::GetModulePath(), HString(kFirewallRuleName));
  // A firewall failure is only logged; the install goes on.
  if (firewall != 0) HLOG(3) << u"FirewallOpen res=" << HString(firewall);

  GatherMachineFacts();

  SendInstallStatus(window, kStatusProgressCeiling, 15);
  const int prepared = prepare_cust_ini_from_section();
  // Any nonzero result, whether from the extraction or from the decision, ends the run through
  // FailAndClose.
  if (prepared != 0) {
    HLOG(3) << u"prepare_cust_ini_from_section failed,iRet=" << HString(prepared);
    FailAndClose();
    return;
  }

  SendInstallStatus(window, kStatusProgressCeiling, 20);
  ConnectReportServer(*this);  // decides only whether steps are reported later

  FetchAndLaunchPackage(*this);
}
