#include "qxa_setup_net/package_fetch.h"

#include "hlog.h"
#include "qxa_setup_net/install_report.h"
#include "qxa_setup_net/thread_install.h"

// No download engine is built into this installer yet: nothing can be fetched, which is
// the "no package" ending.
void FetchAndLaunchPackage(ThreadInstall& worker) {
  ReportStep(worker, kStepDownloadStarts);
  HLOG(3) << u"no download engine available";
  ReportStep(worker, kStepNoPackage);
  worker.FailAndClose();
}
