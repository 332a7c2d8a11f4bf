#include "qxa_setup_net/thread_install.h"

#include <windows.h>

#include "hlog.h"
#include "qxa_setup_net/app_state.h"
#include "qxa_setup_net/install_status.h"

void ThreadInstall::RunInstall() {
  const HWND window = App().main_window;
  SendInstallStatus(window, kStatusProgressCeiling, 5);
  HLOG(3) << u"worker started";
  // The install sequence itself lands with the workflow; until then the run ends here.
  SendMessageW(window, WM_CLOSE, 0, 0);
}
