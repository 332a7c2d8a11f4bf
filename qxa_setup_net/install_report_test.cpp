/*
 * Tests the server-item and port parsing, then runs the reports end to end against a local
 * QXPeerServer. Its management handler writes one JSON line per report received, and ReportLines
 * captures what REPORT_LOG sends to the log watcher. A second test points the worker at a closed
 * port to show that every step is still logged and that nothing is sent.
 */
#include "qxa_setup_net/install_report.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "qxapeer.h"
#include "qxa_setup_net/thread_install.h"
#include "tidelink/tllog.h"
#include "tidelink/tlsocket.h"

TEST(InstallReport, FirstServerItemAndPortFallback) {
  EXPECT_EQ(HString(u"a"), FirstServerItem(HString(u"a;b,c")));
  EXPECT_EQ(HString(u"a"), FirstServerItem(HString(u"a,b;c")));
  EXPECT_EQ(HString(u"10.0.0.1:81"), FirstServerItem(HString(u"10.0.0.1:81")));
  EXPECT_EQ(HString(), FirstServerItem(HString()));
  const struct {
    const char16_t* text;
    int port;
  } ports[] = {{u"8080", 8080}, {u"0", 9988}, {u"-5", 9988}, {u"", 9988}, {u"abc", 9988}, {u"9989x", 9989}};
  for (const auto& p : ports) EXPECT_EQ(p.port, ReportPortOf(HString(p.text))) << HString(p.text).ToUtf8();
}

class ReportLines {
 public:
  ReportLines() {
    // The watcher may be called while the test reads the lines, so both sides take the mutex.
    TLSetLogWatcher([this](int, const HString& line) {
      std::lock_guard<std::mutex> lock(m_);
      lines.push_back(line.ToUtf8());
    });
  }
  // Clearing the watcher stops it from being called with this object's address after the object
  // has been destroyed.
  ~ReportLines() { TLSetLogWatcher(nullptr); }
  int Starting(const std::string& prefix) {
    std::lock_guard<std::mutex> lock(m_);
    int n = 0;
    // A search from position 0 that finds the prefix at 0 is a starts-with test.
    for (const auto& l : lines) n += l.rfind(prefix, 0) == 0;
    return n;
  }
  std::vector<std::string> lines;

 private:
  std::mutex m_;
};

void FillSample(ThreadInstall& w) {
  w.str_install_guid = HString(u"RUN-GUID-1");
  w.mo_cust.mstr_package_name = HString(u"agent.msi");
  w.mo_cust.mstr_cust_guid = HString(u"CUST-1");
  w.mo_cust.mstr_cust_time = HString(u"20240101");
  w.mstr_host_name = HString(u"pc-7");
}

TEST(InstallReport, StepsReachTheManagementPeer) {
  QXPeerServer peer;
  ASSERT_EQ(0, peer.Start());
  const std::string log_path = ::testing::TempDir() + "install_report_test.jsonl";
  std::remove(log_path.c_str());
  auto mgmt = std::make_shared<QXPeerMgmtHandler>(log_path);
  peer.AddHandler(mgmt);
  ReportLines log;
  ThreadInstall worker;
  FillSample(worker);
  worker.mo_cust.mstr_server_ip = HString(u"127.0.0.1;192.0.2.1,192.0.2.2");
  // The trailing "x" checks that the port is read from the leading digits alone.
  worker.mo_cust.mstr_server_port = HString(peer.Port()) + HString(u"x");
  ASSERT_EQ(0, ConnectReportServer(worker));
  EXPECT_TRUE(worker.mb_connected);
  EXPECT_EQ(0, ReportStep(worker, kStepDownloadStarts));
  EXPECT_EQ(0, ReportStep(worker, kStepNoPackage));
  EXPECT_EQ(2, mgmt->Reports());
  EXPECT_EQ(1, log.Starting("start connect 127.0.0.1"));
  EXPECT_EQ(1, log.Starting("connect ret 0"));
  EXPECT_EQ(1, log.Starting("try  report i_step=3"));
  // One node line per step, with each node text starting with its time field.
  EXPECT_EQ(2, log.Starting("report_node:i_time = "));
  std::ifstream in(log_path);
  std::string first, second;
  // The handler appends reports in the order received, so the first line is step 1 and the second
  // is step 3.
  ASSERT_TRUE(std::getline(in, first) && std::getline(in, second));
  EXPECT_NE(std::string::npos, first.find("\"i_step\":1,\"str_install_guid\":\"RUN-GUID-1\""));
  EXPECT_NE(std::string::npos, second.find("\"i_step\":3,"));
  EXPECT_NE(std::string::npos, second.find("\"str_host_name\":\"pc-7\""));
  // The client id is the machine's client identity, the same for every report.
  EXPECT_EQ(peer.LastClientId(), worker.mp_report_client->settings.client_id.ToUtf8());
}

TEST(InstallReport, ServerDownLogsEveryStepAndGoesOn) {
  int port = 0;
  // Listening on port 0 picks a free port, and closing it at once leaves nothing listening there,
  // so the connect must fail.
  TLSockClose(TLSockListen("127.0.0.1", 0, port));
  ReportLines log;
  ThreadInstall worker;
  FillSample(worker);
  worker.mo_cust.mstr_server_ip = HString(u"127.0.0.1");
  worker.mo_cust.mstr_server_port = HString(port);
  EXPECT_NE(0, ConnectReportServer(worker));
  EXPECT_FALSE(worker.mb_connected);
  EXPECT_EQ(-1, ReportStep(worker, kStepDownloadStarts));
  EXPECT_EQ(-1, ReportStep(worker, kStepNoPackage));
  EXPECT_EQ(1, log.Starting("connect ret -2"));
  EXPECT_EQ(2, log.Starting("try  report i_step="));
  // With no connection, ReportStep returns before building a node, so no node line is logged.
  EXPECT_EQ(0, log.Starting("report_node:"));
}
