// Round trips of report_qxa_install_status over loopback against the test peer, beside a
// raw TCP ping-pong of the same number of bytes measured in the same run. After the
// table: p50, p99 and calls/s for 1 and 8 caller threads, and p50 ours / raw (goal <= 1.7).
//
// With 8 threads the two are not alike: the raw anchor gives each thread a connection and a
// server thread of its own, while the RPC callers share the client's one connection, whose
// packets one receive thread cuts and the peer answers one at a time on its reading thread.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "qxapeer.h"
#include "tidelink/tlsocket.h"
#include "tidelink/tltcpclient.h"
#include "tidelink_gen/tlproxy.h"

namespace {

using Clock = std::chrono::steady_clock;

std::mutex g_mutex;
std::map<std::string, std::vector<double>> g_latencies_us;
struct Throughput {
  double calls = 0;
  double thread_seconds = 0;
  int threads = 1;
  // Every caller thread runs for the same time, so the callers together make
  // threads x (calls per second of one thread) calls a second.
  double PerSecond() const { return thread_seconds > 0 ? threads * calls / thread_seconds : 0; }
};
std::map<std::string, Throughput> g_rates;

// Called by every thread at the end of every run of a benchmark (the library runs each one
// several times while it settles the iteration count); all runs are pooled.
void Note(const std::string& name, int threads, const std::vector<double>& lat, double seconds) {
  std::lock_guard<std::mutex> lock(g_mutex);
  auto& all = g_latencies_us[name];
  all.insert(all.end(), lat.begin(), lat.end());
  Throughput& rate = g_rates[name];
  rate.calls += static_cast<double>(lat.size());
  rate.thread_seconds += seconds;
  rate.threads = threads;
}

QXPNetInsNode Node() {
  QXPNetInsNode n;
  n.i_time = 1700000000;
  n.i_step = 2;
  n.str_install_guid = HString(u"6D0F8E8A-3B0B-4C57-9F8A-0D7A3F2B1C11");
  n.str_package_name = HString(u"VantorqAgent_setup.msi");
  n.str_main_ip = HString(u"10.1.2.3");
  n.str_host_name = HString(u"bench-host");
  return n;
}

// Accepts every report (the management handler would add file writes to the figure).
class Accept : public QXPeerHandler {
 public:
  int Serve(const TLCallHeader&, TLCallObject&, const std::string&) override { return 0; }
};

QXPeerOptions InlinePeer() {
  QXPeerOptions o;
  o.inline_answers = true;
  return o;
}

struct Rpc {
  QXPeerServer peer{InlinePeer()};
  TLTCPClient client;
  TLCallProxy proxy{&client};
  Rpc() {
    peer.Start();
    peer.AddHandler(std::make_shared<Accept>());
    client.SetServer(HString(u"127.0.0.1"), peer.Port());
    client.settings.no_delay = true;
    client.Connect();
  }
};

Rpc& TheRpc() {
  static Rpc* rpc = new Rpc;  // lives until exit
  return *rpc;
}

// Bytes of one report request as it goes on the wire (head + body), for the raw anchor.
size_t ReportBytes() {
  TLBuffer data;
  uint64_t length = 0;
  Node().Encode(data, length);
  return 18 + 33 + 200 + length;  // head, call head, call header (about), record
}

void RpcReport(benchmark::State& state) {
  Rpc& rpc = TheRpc();
  const QXPNetInsNode node = Node();
  std::vector<double> lat;
  const auto start = Clock::now();
  for (auto _ : state) {
    const auto t0 = Clock::now();
    const int r = rpc.proxy.report_qxa_install_status(node, HString(), TLCallProxy::report_qxa_install_status_Options());
    const double us = std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
    if (r != 0) state.SkipWithError("call failed");
    lat.push_back(us);
    state.SetIterationTime(us / 1e6);
  }
  Note("rpc/" + std::to_string(state.threads()), state.threads(), lat, std::chrono::duration<double>(Clock::now() - start).count());
}

// A server that echoes every message of n bytes back.
struct Raw {
  intptr_t listener;
  int port = 0;
  std::vector<std::thread> threads;
  Raw() {
    listener = TLSockListen("127.0.0.1", 0, port);
    threads.emplace_back([this] {
      for (;;) {
        const TLSocket s = TLSockAccept(listener, 1000);
        if (s == kTLInvalidSocket) continue;
        TLSockSetNoDelay(s, true);
        std::thread([s] {
          std::vector<uint8_t> buf(65536);
          std::vector<TLSocket> ready;
          for (;;) {
            if (TLSockWaitReadable({s}, 1000, ready) < 0) break;
            const int64_t n = TLSockRecv(s, buf.data(), buf.size());
            if (n == kTLRecvWouldBlock) continue;
            if (n <= 0 || TLSockSendAll(s, buf.data(), static_cast<uint64_t>(n)) != 0) break;
          }
          TLSockClose(s);
        }).detach();
      }
    });
    threads.back().detach();
  }
};

Raw& TheRaw() {
  static Raw* raw = new Raw;
  return *raw;
}

void RawPingPong(benchmark::State& state) {
  Raw& raw = TheRaw();
  const size_t n = ReportBytes();
  const TLSocket s = TLSockCreate(false);
  TLSockConnect(s, "127.0.0.1", raw.port, false, 5);
  TLSockSetNoDelay(s, true);
  std::vector<uint8_t> out(n, 0x5A), in(n);
  std::vector<TLSocket> ready;
  std::vector<double> lat;
  const auto start = Clock::now();
  for (auto _ : state) {
    const auto t0 = Clock::now();
    TLSockSendAll(s, out.data(), n);
    size_t got = 0;
    while (got < n) {
      TLSockWaitReadable({s}, 1000, ready);
      const int64_t r = TLSockRecv(s, in.data() + got, n - got);
      if (r > 0) got += static_cast<size_t>(r);
      else if (r != kTLRecvWouldBlock) break;
    }
    const double us = std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
    lat.push_back(us);
    state.SetIterationTime(us / 1e6);
  }
  TLSockClose(s);
  Note("raw/" + std::to_string(state.threads()), state.threads(), lat, std::chrono::duration<double>(Clock::now() - start).count());
}

BENCHMARK(RawPingPong)->UseManualTime()->Threads(1)->Threads(8)->MinTime(1.0);
BENCHMARK(RpcReport)->UseManualTime()->Threads(1)->Threads(8)->MinTime(1.0);

double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<size_t>(p * v.size()))];
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  std::printf("\n%-8s %10s %10s %12s\n", "run", "p50 us", "p99 us", "calls/s");
  for (const auto& [name, lat] : g_latencies_us)
    std::printf("%-8s %10.1f %10.1f %12.0f\n", name.c_str(), Percentile(lat, 0.5), Percentile(lat, 0.99), g_rates[name].PerSecond());
  for (const char* t : {"1", "8"}) {
    const double raw = Percentile(g_latencies_us[std::string("raw/") + t], 0.5);
    const double rpc = Percentile(g_latencies_us[std::string("rpc/") + t], 0.5);
    if (raw > 0) std::printf("p50 rpc / raw, %s thread(s): %.2f (goal <= 1.7)\n", t, rpc / raw);
  }
  return 0;
}
