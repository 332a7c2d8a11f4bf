// Status reports of the install run to the management server.
#pragma once

#include <cstdint>

#include "hstring.h"
#include "tidelink/tltcpclient.h"
#include "tidelink_gen/tlrecords.h"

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

// The report client's callback: session changes are noted and nothing else.
class InstallCallback : public TLTCCallback {
 public:
  int OnState(int event) override { return 0; }
};

// The first item of "ServerIP": the text up to the first "," or ";".
HString FirstServerItem(const HString& server_ip);
// "ServerPort" read as a decimal number (leading digits count); 9988 when that gives 0 or less.
int ReportPortOf(const HString& server_port);
// The record of one step at time now_s (seconds since 1970).
QXPNetInsNode BuildReportNode(const ThreadInstall& worker, int step, int64_t now_s);
