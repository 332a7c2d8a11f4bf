// tlcall: makes one RPC call to a server and prints the outcome as one JSON line.
//
//   tlcall --server HOST --port P [--settings FILE] [--client-id ID] [--default-cipher N]
//          [--handshake-time S] report --step N [--field value ...]
//
// report fields: --time, --guid (str_install_guid), --package, --cust-time, --cust-guid,
// --ip, --mac, --host, --domain. Exit status 0 only when the call succeeded.
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <string>

#include "qxapeer.h"
#include "tidelink/tlsettings.h"
#include "tidelink/tltcpclient.h"
#include "tidelink_gen/tlproxy.h"

namespace {

// Usage returns 2, the same status main uses for an unreadable settings file, so 2 marks a setup
// problem and 1 marks a failed connect or call.
int Usage() {
  std::fprintf(stderr,
               "usage: tlcall --server HOST --port P [--settings FILE] [--client-id ID] [--default-cipher N]\n"
               "              [--handshake-time S] report --step N [--time T] [--guid G] [--package P]\n"
               "              [--cust-time T] [--cust-guid G] [--ip I] [--mac M] [--host H] [--domain D]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string server, settings, client_id, command;
  int port = 0, default_cipher = -1, handshake_s = 0;
  std::map<std::string, std::string> fields;
  // Options before "report" configure the connection. Once "report" is seen, every later "--name
  // value" pair is stored in fields under the name without its dashes, so "--cust-time 5" becomes
  // fields["cust-time"] = "5". Unknown names after report are accepted and silently ignored.
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "report") {
      command = a;
      continue;
    }
    // Every option takes a value, so a trailing option with no value, or any bare word other than
    // report, ends with usage.
    if (a.rfind("--", 0) != 0 || i + 1 >= argc) return Usage();
    const std::string v = argv[++i];
    if (command.empty()) {
      if (a == "--server") server = v;
      else if (a == "--port") port = std::atoi(v.c_str());
      else if (a == "--settings") settings = v;
      else if (a == "--client-id") client_id = v;
      else if (a == "--default-cipher") default_cipher = std::atoi(v.c_str());
      else if (a == "--handshake-time") handshake_s = std::atoi(v.c_str());
      else return Usage();
    } else {
      fields[a.substr(2)] = v;
    }
  }
  // atoi turns a non-numeric port into 0, which is rejected here. Step only has to be present; a
  // non-numeric step becomes 0.
  if (server.empty() || port <= 0 || command != "report" || !fields.count("step")) return Usage();
  // The file's keys are loaded over the current framework keys and installed before the client
  // exists, so Connect uses them.
  if (!settings.empty()) {
    TLFrameworkKeys keys = TLGetFrameworkKeys();
    if (TLLoadFrameworkKeysFromFile(settings, keys) != 0) {
      std::fprintf(stderr, "cannot read settings %s\n", settings.c_str());
      return 2;
    }
    TLSetFrameworkKeys(keys);
  }
  QXPNetInsNode node;
  // The count check comes first so operator[] never inserts a key; an absent field yields an empty
  // HString.
  auto text = [&](const char* name) { return fields.count(name) ? HString::FromUtf8(fields[name]) : HString(); };
  node.i_step = std::atoi(fields["step"].c_str());
  // Without --time the current Unix time in seconds is sent.
  node.i_time = fields.count("time") ? std::atoll(fields["time"].c_str()) : static_cast<int64_t>(std::time(nullptr));
  node.str_install_guid = text("guid");
  node.str_package_name = text("package");
  node.str_cust_time = text("cust-time");
  node.str_cust_guid = text("cust-guid");
  node.str_main_ip = text("ip");
  node.str_main_mac = text("mac");
  node.str_host_name = text("host");
  node.str_domain_name = text("domain");

  TLTCPClient client;
  client.SetServer(HString::FromUtf8(server), port);
  if (!client_id.empty()) client.SetClientId(HString::FromUtf8(client_id));
  // The default -1 leaves the cipher list untouched; otherwise only its first entry is replaced.
  if (default_cipher >= 0) client.settings.default_ciphers[0] = default_cipher;
  if (handshake_s > 0) client.settings.handshake_time_s = handshake_s;
  client.settings.connect_timeout_s = 5;
  const int connect = client.Connect(false);
  // call starts as the connect result, so after a failed connect no RPC is attempted and both
  // printed codes are equal.
  int call = connect;
  if (connect == 0) {
    TLCallProxy proxy(&client);
    call = proxy.report_qxa_install_status(node, HString(), TLCallProxy::report_qxa_install_status_Options());
  }
  // answer is always printed as null. client_id is read after Connect, so it shows whatever id the
  // client holds at that point.
  std::printf("{\"connect\":%d,\"call\":%d,\"client_id\":\"%s\",\"request\":%s,\"answer\":null}\n", connect, call,
              QXPeerJsonEscape(client.settings.client_id.ToUtf8()).c_str(),
              QXPeerMgmtHandler::JsonLine(node, client.settings.client_id.ToUtf8()).c_str());
  client.Disconnect();
  return connect == 0 && call == 0 ? 0 : 1;
}
