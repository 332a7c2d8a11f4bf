/*
 * Sends install-step reports to the first management server named in the customisation.
 * ConnectReportServer builds the TCP client, its callback and the call proxy and stores all three
 * on the worker. ReportStep sends a node through that proxy only after a successful connect and
 * returns -1 otherwise. REPORT_LOG sends every line both to the log watcher and to the process
 * log, under the worker's source name.
 */
#include "qxa_setup_net/install_report.h"

#include <ctime>

#include "hlog.h"
#include "qxa_setup_net/kestodown/hclientidentity.h"
#include "qxa_setup_net/thread_install.h"
#include "tidelink/tllog.h"

// Report lines belong to the worker's log source; the framework's watcher sees them too.
#define REPORT_LOG(text)                                                                 \
  do {                                                                                   \
    const HString report_text_ = (text);                                                 \
    TLNotifyLogWatcher(3, report_text_);                                                 \
    ::HLogLine(::HLog::Process(), 3, u"qxa_setup_net\\thread_install.cpp", __LINE__) << report_text_; \
  } while (0)

// Examples: "a;b,c" and "a,b;c" both give "a", text with no separator is returned whole, and empty
// text gives empty text.
HString FirstServerItem(const HString& server_ip) {
  int cut = -1;
  for (int i = 0; i < server_ip.Length(); ++i) {
    if (server_ip[i] == u',' || server_ip[i] == u';') {
      cut = i;
      break;
    }
  }
  return cut < 0 ? server_ip : server_ip.Left(cut);
}

int ReportPortOf(const HString& server_port) {
  const int64_t port = server_port.ToInt64();
  // Leading digits count, so "9989x" gives 9989, while "abc", "0" and "-5" fall back to 9988. The
  // upper bound keeps the cast to int in range.
  return port <= 0 || port > 0x7FFFFFFF ? 9988 : static_cast<int>(port);
}

// The time comes in as a parameter rather than being read here, so the same worker and step always
// build the same record.
QXPNetInsNode BuildReportNode(const ThreadInstall& worker, int step, int64_t now_s) {
  QXPNetInsNode node;
  node.i_time = now_s;
  node.i_step = step;
  node.str_install_guid = worker.str_install_guid;
  node.str_package_name = worker.mo_cust.mstr_package_name;
  node.str_cust_time = worker.mo_cust.mstr_cust_time;
  node.str_cust_guid = worker.mo_cust.mstr_cust_guid;
  node.str_main_ip = worker.mstr_main_ip;
  node.str_main_mac = worker.mstr_main_mac;
  node.str_host_name = worker.mstr_host_name;
  node.str_domain_name = worker.mstr_domain_name;
  return node;
}

// The worker owns the client, the callback and the proxy so that they outlive this call. The proxy
// is given the client's address, and the client is given the callback's address.
int ConnectReportServer(ThreadInstall& worker) {
  const HString server = FirstServerItem(worker.mo_cust.mstr_server_ip);
  worker.mp_report_client = std::make_unique<TLTCPClient>();
  TLTCPClient& client = *worker.mp_report_client;
  client.SetClientId(GetClientIdentity());
  client.SetServer(server, ReportPortOf(worker.mo_cust.mstr_server_port));
  worker.mp_report_callback = std::make_unique<InstallCallback>();
  client.SetCallback(worker.mp_report_callback.get());
  worker.mp_report_proxy = std::make_unique<TLCallProxy>(&client);
  REPORT_LOG(HString(u"start connect ") + server);
  const int result = client.Connect(false);
  REPORT_LOG(HString(u"connect ret ") + HString(result));
  // The flag is only ever set here, and only on 0; a failed connect leaves it as it was.
  if (result == 0) worker.mb_connected = true;
  return result;
}

int ReportStep(ThreadInstall& worker, int step) {
  // The attempt is logged before the connection check, so a step that cannot be sent still leaves
  // a line in the log.
  REPORT_LOG(HString(u"try  report i_step=") + HString(step));
  if (!worker.mb_connected || !worker.mp_report_proxy) return -1;
  const QXPNetInsNode node = BuildReportNode(worker, step, static_cast<int64_t>(std::time(nullptr)));
  REPORT_LOG(HString(u"report_node:") + node.ToText());
  // The call's result is not checked; once the node has been handed over, the step counts as sent.
  worker.mp_report_proxy->report_qxa_install_status(node, HString(), TLCallProxy::report_qxa_install_status_Options());
  return 0;
}
