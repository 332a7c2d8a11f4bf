// The install worker: one object for the whole process, used only on the worker thread.
// It checks the system, gathers the machine facts, reads the customisation, judges what
// is installed, decides (asking where the rules say so), connects for status reports and
// hands over to package fetching.
#pragma once

#include <memory>

#include "hstring.h"
#include "qxa_setup_net/customisation.h"
#include "tidelink/tltcpclient.h"
#include "tidelink_gen/tlproxy.h"

// The agent version from which an installed agent of another customisation counts as current.
inline constexpr char16_t kJudgeVersionThreshold[] = u"3.5.6200.2";
// The uninstall entry of the agent.
inline constexpr char16_t kUninstallKeyName[] = u"{08A6D228-353A-4AB0-B89F-0B1C04351B6E}_VIP";

class ThreadInstall {
 public:
  virtual ~ThreadInstall() = default;

  // The worker thread's body. Every path ends with WM_CLOSE sent to the progress window,
  // directly or through FailAndClose.
  void RunInstall();

  // 0 same customisation installed, 1 / 2 another (or unknown) customisation below / at
  // or above 3.5.6200.2, 3 nothing installed.
  int update_judge();

  // 0 when the install may go on; 100 / 101 from the extraction; -1, -2, -3 from the decision.
  int prepare_cust_ini_from_section();

  // Failure ending: install-status 101, two seconds for the user to read it, WM_CLOSE.
  void FailAndClose();

  // ---- filled at start-up ----
  HString mstr_command_line;       // the installer's own command line, verbatim

  // ---- machine facts (step 4) ----
  HString mstr_main_ip;
  HString mstr_main_mac;
  HString mstr_host_name;
  HString mstr_domain_name;
  HString mstr_program_path;       // full path of the running program file
  HString mstr_temp_folder;        // with a trailing separator
  HString mstr_uninstall_key_name;
  HString str_install_guid;        // identifies this run in every report

  // ---- customisation ----
  Customisation mo_cust;

  // ---- reporting ----
  bool mb_connected = false;       // the report client connected; reports only then
  std::unique_ptr<TLTCCallback> mp_report_callback;  // created with the client, kept for the process
  std::unique_ptr<TLTCPClient> mp_report_client;
  std::unique_ptr<TLCallProxy> mp_report_proxy;

 private:
  void GatherMachineFacts();
};

// A new GUID as upper-case text without braces; when the system gives none, the tick
// count, "-", the time in seconds, "-" and a random number.
HString NewInstallGuid();
