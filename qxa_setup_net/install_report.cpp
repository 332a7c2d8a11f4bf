#include "qxa_setup_net/install_report.h"

#include "hlog.h"
#include "qxa_setup_net/thread_install.h"

// Reporting is not built into this installer yet: no connection is made, and every step is
// logged as not reported.
int ConnectReportServer(ThreadInstall& worker) {
  worker.mb_connected = false;
  HLOG(3) << u"report server not connected,ServerIP=" << worker.mo_cust.mstr_server_ip;
  return -1;
}

int ReportStep(ThreadInstall& worker, int step) {
  HLOG(3) << u"try  report i_step=" << HString(step);
  return worker.mb_connected ? 0 : -1;
}
