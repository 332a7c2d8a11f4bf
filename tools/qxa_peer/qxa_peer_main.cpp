// qxa_peer: a test server of the RPC protocol for people and tests.
//
//   qxa_peer MODE [--host H] [--port P] [--seconds S] [--settings FILE] [--key N:E]
//            [--heartbeat S] [--forced-cipher C] [--refuse-session CODE] [--no-key-offer]
//            [--no-session-answer] [--drop-after N] [--answer-delay-ms MS] [--call-error CODE]
//            [--report-log FILE]
//
// MODE chooses the handlers: "mgmt" (install status reports, appended to --report-log as
// JSON lines) or "plain" (none). Prints "listening PORT" once it accepts connections and
// runs for --seconds (default 300).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <thread>

#include "hproductsettings.h"
#include "qxapeer.h"
#include "tidelink/tlsettings.h"

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: qxa_peer mgmt|plain [--host H] [--port P] [--seconds S] [--settings FILE] [--key N:E]\n"
               "       [--heartbeat S] [--forced-cipher C] [--refuse-session CODE] [--no-key-offer]\n"
               "       [--no-session-answer] [--drop-after N] [--answer-delay-ms MS] [--call-error CODE]\n"
               "       [--report-log FILE]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage();
  const std::string mode = argv[1];
  QXPeerOptions options;
  int seconds = 300;
  std::string report_log, settings;
  for (int i = 2; i < argc; ++i) {
    const std::string a = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "missing value for %s\n", a.c_str());
        std::exit(2);
      }
      return argv[++i];
    };
    if (a == "--host") options.host = value();
    else if (a == "--port") options.port = std::atoi(value().c_str());
    else if (a == "--seconds") seconds = std::atoi(value().c_str());
    else if (a == "--settings") settings = value();
    else if (a == "--key") options.key_text = value();
    else if (a == "--heartbeat") options.heartbeat_s = std::atoi(value().c_str());
    else if (a == "--forced-cipher") options.forced_cipher = std::atoi(value().c_str());
    else if (a == "--refuse-session") options.refuse_session = std::atoi(value().c_str());
    else if (a == "--no-key-offer") options.no_key_offer = true;
    else if (a == "--no-session-answer") options.no_session_answer = true;
    else if (a == "--drop-after") options.drop_after = std::atoi(value().c_str());
    else if (a == "--answer-delay-ms") options.answer_delay_ms = std::atoi(value().c_str());
    else if (a == "--call-error") options.call_error = std::atoi(value().c_str());
    else if (a == "--report-log") report_log = value();
    else return Usage();
  }
  if (!settings.empty()) {
    TLFrameworkKeys keys = TLGetFrameworkKeys();
    if (TLLoadFrameworkKeysFromFile(settings, keys) != 0) {
      std::fprintf(stderr, "cannot read settings %s\n", settings.c_str());
      return 2;
    }
    TLSetFrameworkKeys(keys);
  }

  QXPeerServer server(options);
  // Each mode adds its handlers; Kesto server and repeater modes join this table.
  const std::map<std::string, std::function<bool()>> modes = {
      {"plain", [] { return true; }},
      {"mgmt",
       [&] {
         if (report_log.empty()) {
           std::fprintf(stderr, "mgmt needs --report-log FILE\n");
           return false;
         }
         server.AddHandler(std::make_shared<QXPeerMgmtHandler>(report_log));
         return true;
       }},
  };
  auto it = modes.find(mode);
  if (it == modes.end()) return Usage();
  if (!it->second()) return 2;
  if (int r = server.Start(); r != 0) {
    std::fprintf(stderr, "cannot listen on %s:%d (%d)\n", options.host.c_str(), options.port, r);
    return 1;
  }
  std::printf("listening %d\n", server.Port());
  std::fflush(stdout);
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  server.Stop();
  return 0;
}
