// Status reports of the install run to the management server.
#pragma once

class ThreadInstall;

// Install steps as the server knows them.
enum InstallStep : int {
  kStepDownloadStarts = 1,
  kStepPackageAccepted = 2,
  kStepNoPackage = 3,
  kStepPackageSucceeded = 4,
  kStepPackageFailed = 5,
};

// Connects the worker's report client to the first management server; 0 when connected
// (the worker's connected flag is set then). Called once.
int ConnectReportServer(ThreadInstall& worker);

// Reports one step: 0 when a report was sent, -1 when the client is not connected.
int ReportStep(ThreadInstall& worker, int step);
