// The RPC client against the test peer over loopback: handshake, calls and answers,
// failures of every kind, reconnects, server lists, and a stress run.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "qxapeer.h"
#include "tidelink/tlclientrecvbuffermgrv2.h"
#include "tidelink/tlioclient.h"
#include "tidelink/tllog.h"
#include "tidelink/tlsocket.h"
#include "tidelink/tltcpclient.h"
#include "tidelink_gen/tlproxy.h"

namespace {

using namespace std::chrono_literals;

// Collects the framework's log lines.
class LogLines {
 public:
  // The watcher can be invoked from whichever framework thread logs, so every append goes through
  // m_. The same lock guards the reads in Count.
  LogLines() {
    TLSetLogWatcher([this](int, const HString& line) {
      std::lock_guard<std::mutex> lock(m_);
      lines_.push_back(line.ToUtf8());
    });
  }
  // Clearing the watcher keeps the framework from calling a lambda that captures a destroyed
  // LogLines.
  ~LogLines() { TLSetLogWatcher(nullptr); }
  // Counts lines equal to text as a whole, not lines that contain it. "recv ANS error_code:-4"
  // therefore matches only that exact log line.
  int Count(const std::string& text) {
    std::lock_guard<std::mutex> lock(m_);
    int n = 0;
    for (const auto& l : lines_) n += l == text;
    return n;
  }
  // Polls every 10 ms. The final Count after the loop still catches a line logged during the last
  // sleep. A timeout of 0 gives exactly one check.
  bool WaitFor(const std::string& text, int timeout_ms) {
    for (int waited = 0; waited < timeout_ms; waited += 10) {
      if (Count(text) > 0) return true;
      std::this_thread::sleep_for(10ms);
    }
    return Count(text) > 0;
  }

 private:
  std::mutex m_;
  std::vector<std::string> lines_;
};

// Echoes the request data after the delay (ms) named by its first byte times 10.
class EchoHandler : public QXPeerHandler {
 public:
  // Returns -200 for any other call name so the peer can pass the call to other handlers. A first
  // byte of 40 sleeps 400 ms. The answer is a byte-for-byte copy of the request, and 7 is the
  // handler result for the answer header.
  int Serve(const TLCallHeader& header, TLCallObject& call, const std::string&) override {
    if (header.strCallName != "Test.echo") return -200;
    if (call.request_data.Length() > 0) std::this_thread::sleep_for(std::chrono::milliseconds(call.request_data.Data()[0] * 10));
    call.answer_data.SetOwned(TLCopyBytes(call.request_data.Data(), call.request_data.Length()), call.request_data.Length());
    return 7;
  }
};

// Short handshake, connect and reconnect times keep the failure and reconnect tests within their
// waits of a few seconds.
void FastSettings(TLTCPClient& client, int port) {
  client.SetServer(HString(u"127.0.0.1"), port);
  client.settings.handshake_time_s = 1;
  client.settings.connect_timeout_s = 2;
  client.settings.reconnect_delay_ms = 50;
  client.settings.reconnect_jitter_ms = 50;
}

// delay_tenths_ms becomes the first request byte, which EchoHandler turns into 10 ms per unit. The
// random last byte makes concurrent requests differ, so an answer routed to the wrong caller is
// caught. The answer is copied out even when the call fails.
int EchoCall(TLTCPClient& client, uint8_t delay_tenths_ms, std::vector<uint8_t>& answer, int timeout_ms = 10000) {
  TLCallObject call;
  call.call_name = HString(u"Test.echo");
  std::vector<uint8_t> request = {delay_tenths_ms, 1, 2, 3, static_cast<uint8_t>(std::rand())};
  call.request_data.SetOwned(TLCopyBytes(request.data(), request.size()), request.size());
  call.timeout_ms = timeout_ms;
  const int r = client.Call(call);
  answer.assign(call.answer_data.Data(), call.answer_data.Data() + call.answer_data.Length());
  // -1000 only when the call reported success but the echoed bytes differ from what this caller
  // sent.
  if (r == 0 && answer != request) return -1000;  // someone else's answer
  return r;
}

// The package name holds double quotes so the JSON line must escape them; the first test checks
// that.
QXPNetInsNode SampleNode(int step) {
  QXPNetInsNode node;
  node.i_time = 1700000000;
  node.i_step = step;
  node.str_install_guid = HString(u"6F1A-GUID");
  node.str_package_name = HString(u"agent \"pkg\".msi");
  node.str_host_name = HString(u"host-1");
  return node;
}

// peer is a unique_ptr so a test can destroy it and start a new one on the same port.
class TLClientLoopback : public ::testing::Test {
 protected:
  // The port is taken after Start, since options.port 0 binds any free port. An ASSERT in this
  // void helper returns only from the helper, not from the test.
  void StartPeer(QXPeerOptions options = {}) {
    peer = std::make_unique<QXPeerServer>(options);
    ASSERT_EQ(0, peer->Start());
    peer->AddHandler(std::make_shared<EchoHandler>());
    FastSettings(client, peer->Port());
  }
  std::unique_ptr<QXPeerServer> peer;
  TLTCPClient client;
};

TEST_F(TLClientLoopback, HandshakeOpensSessionAndReportsReachThePeer) {
  StartPeer();
  const std::string log_path = ::testing::TempDir() + "qxa_peer_report_test.jsonl";
  // The management handler appends, so a file left by an earlier run would put an older line
  // first.
  std::remove(log_path.c_str());
  peer->AddHandler(std::make_shared<QXPeerMgmtHandler>(log_path));
  client.SetClientId(HString(u"C-client-7"));
  ASSERT_EQ(0, client.Connect());
  EXPECT_EQ(kTLSessionReady, client.SessionState());
  EXPECT_EQ("C-client-7", peer->LastClientId());
  // The peer recovered the session key from the envelope under the inverse of E.
  EXPECT_EQ(client.Manager()->SessionKey(), peer->LastSessionKey());
  // The recovered session key is 16 bytes long.
  EXPECT_EQ(16u, peer->LastSessionKey().size());
  EXPECT_EQ(peer->LastSessionId(), client.Manager()->Params().strSessionId);
  EXPECT_FALSE(client.LocalAddress().IsEmpty());

  TLCallProxy proxy(&client);
  EXPECT_EQ(0, proxy.report_qxa_install_status(SampleNode(2), HString(), TLCallProxy::report_qxa_install_status_Options()));
  // With default options the proxy sends a timeout of 1800000 ms, which is 30 minutes.
  EXPECT_EQ(1800000, peer->LastCallHeader().iTimeout);
  EXPECT_EQ("C-client-7", peer->LastCallHeader().strClientId);
  std::ifstream in(log_path);
  std::string line;
  ASSERT_TRUE(std::getline(in, line));
  EXPECT_EQ(QXPeerMgmtHandler::JsonLine(SampleNode(2), "C-client-7"), line);
  // Each quote in the package name must appear as backslash-quote inside the JSON string.
  EXPECT_NE(std::string::npos, line.find("\"str_package_name\":\"agent \\\"pkg\\\".msi\""));
}

TEST_F(TLClientLoopback, ProxiesCarryRecordsBothWays) {
  class RList : public QXPeerHandler {
   public:
    int Serve(const TLCallHeader& h, TLCallObject& call, const std::string&) override {
      // The peer sees the full call name, which includes the request and answer record types.
      if (h.strCallName != "KestoServer.cgetRepeaterList.KestoRListReq.KestoRListAns") return -200;
      KestoRListReq req;
      req.Decode(call.request_data.Data(), call.request_data.Length());
      KestoRListAns ans;
      ans.iStatus = -3;
      ans.iWaitSeconds = 5;
      ans.fileInfo.strName = req.strUrl;
      ans.repeaters.resize(2);
      // Only the second repeater gets a port, so its value arriving at index 1 shows that element
      // order survives encoding.
      ans.repeaters[1].addr.iPort = 49188;
      TLBuffer data;
      uint64_t length = 0;
      ans.Encode(data, length);
      call.answer_data.SetOwned(std::move(data), length);
      return 0;
    }
  };
  StartPeer();
  peer->AddHandler(std::make_shared<RList>());
  ASSERT_EQ(0, client.Connect());
  TLCallProxy proxy(&client);
  KestoRListReq req;
  req.strUrl = HString(u"http://h/agent.msi");
  KestoRListAns ans;
  ASSERT_EQ(0, proxy.cgetRepeaterList(req, ans, HString(), TLCallProxy::cgetRepeaterList_Options()));
  EXPECT_EQ(-3, ans.iStatus);
  EXPECT_EQ(5, ans.iWaitSeconds);
  EXPECT_EQ(HString(u"http://h/agent.msi"), ans.fileInfo.strName);
  ASSERT_EQ(2u, ans.repeaters.size());
  EXPECT_EQ(49188, ans.repeaters[1].addr.iPort);
  // This call's default timeout is 300000 ms, which is 5 minutes.
  EXPECT_EQ(300000, peer->LastCallHeader().iTimeout);

  // A proxy built without a client returns -5 instead of attempting a call.
  TLCallProxy orphan;
  EXPECT_EQ(-5, orphan.cgetRepeaterList(req, ans, HString(), TLCallProxy::cgetRepeaterList_Options()));
}

// One handshake fault per case: which peer option to set, and the code Connect must return.
struct HandshakeFailure {
  const char* name;
  bool no_key_offer;
  bool no_session_answer;
  int refuse;
  int expected;
};

class TLClientHandshakeFailures : public TLClientLoopback, public ::testing::WithParamInterface<HandshakeFailure> {};

TEST_P(TLClientHandshakeFailures, ConnectReturnsTheHandshakeCode) {
  const HandshakeFailure& c = GetParam();
  QXPeerOptions o;
  o.no_key_offer = c.no_key_offer;
  o.no_session_answer = c.no_session_answer;
  o.refuse_session = c.refuse;
  StartPeer(o);
  EXPECT_EQ(c.expected, client.Connect());
  EXPECT_NE(kTLSessionReady, client.SessionState());
  TLCallObject call;
  // With no ready session a call fails. It gives -17 while the IO client's status is still 0 and
  // -2 once the connection is down.
  EXPECT_EQ(client.IOClient()->Status() == 0 ? -17 : -2, client.Call(call));
  if (c.refuse != 0) {
    // The refused connection is shut down by the client.
    EXPECT_TRUE(peer->WaitFor([&] { return !client.IOClient()->IsConnected(); }, 3000));
  }
}

// The case name becomes the test-name suffix, for example
// Codes/TLClientHandshakeFailures.ConnectReturnsTheHandshakeCode/Refused.
INSTANTIATE_TEST_SUITE_P(Codes, TLClientHandshakeFailures,
                         ::testing::Values(HandshakeFailure{"NoKeyOffer", true, false, 0, -14},
                                           HandshakeFailure{"NoSessionAnswer", false, true, 0, -16},
                                           HandshakeFailure{"Refused", false, false, 5, 5}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TLClientLoopback, DefaultCipherZeroMeansNoHandshakeAndPlainCalls) {
  StartPeer();
  // A zero default cipher skips the hello exchange. The 300 ms sleep gives time for any hello or
  // heartbeat to arrive before the counts are checked.
  client.settings.default_ciphers[0] = 0;
  ASSERT_EQ(0, client.Connect());
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(0, peer->PacketsOfKind(kTLPacketHello));
  EXPECT_EQ(0, peer->PacketsOfKind(kTLPacketHeartbeat));
  std::vector<uint8_t> answer;
  EXPECT_EQ(0, EchoCall(client, 0, answer));
  // The peer read the header without any key: it went plain, without a session id.
  EXPECT_EQ("", peer->LastCallHeader().strSessionId);
  EXPECT_EQ("Test.echo", peer->LastCallHeader().strCallName);
}

// The slow call (400 ms) starts 50 ms before the fast one, so its answer comes back second. Each
// answer reaching the right caller shows that answers are matched by call id, not by order.
TEST_F(TLClientLoopback, AnswersInReverseOrderReachTheirOwnCallers) {
  StartPeer();
  ASSERT_EQ(0, client.Connect());
  std::vector<uint8_t> slow_answer, fast_answer;
  int slow = 1, fast = 1;
  std::atomic<bool> fast_done{false}, slow_done_first{false};
  std::thread t1([&] {
    slow = EchoCall(client, 40, slow_answer);  // answered after 400 ms
    slow_done_first = !fast_done.load();
  });
  std::this_thread::sleep_for(50ms);
  std::thread t2([&] {
    fast = EchoCall(client, 0, fast_answer);
    fast_done = true;
  });
  t1.join();
  t2.join();
  EXPECT_EQ(0, slow);
  EXPECT_EQ(0, fast);
  // The slow call must have finished after the fast one.
  EXPECT_FALSE(slow_done_first.load());
  EXPECT_EQ(40, slow_answer.at(0));
  EXPECT_EQ(0, fast_answer.at(0));
}

TEST_F(TLClientLoopback, LateAnswerTimesOutAndIsDiscarded) {
  LogLines log;
  StartPeer();
  ASSERT_EQ(0, client.Connect());
  TLCallObject call;
  call.call_name = HString(u"Test.echo");
  // A first byte of 60 gives a 600 ms answer delay, four times the 150 ms timeout.
  const uint8_t request[] = {60, 9};  // answered after 600 ms
  call.request_data.SetBorrowed(request, sizeof request);
  call.timeout_ms = 150;
  EXPECT_EQ(-4, client.Call(call));
  EXPECT_EQ(1, log.Count("recv ANS error_code:-4"));
  // When the late answer finally arrives, its call id is no longer in the call map, so it is
  // logged and dropped.
  EXPECT_TRUE(log.WaitFor("recv ANS,but no in call map,callid:" + call.call_id.ToUtf8(), 3000));
  // The timed-out call left no entry behind in the call manager.
  EXPECT_EQ(0u, client.Manager()->CallMgr().Count());
  std::vector<uint8_t> answer;
  EXPECT_EQ(0, EchoCall(client, 0, answer));  // the connection is still fine
}

TEST_F(TLClientLoopback, DropWhileThreeCallsWaitFailsAllThree) {
  LogLines log;
  StartPeer();
  ASSERT_EQ(0, client.Connect());
  // A 20 s delay keeps all three calls waiting at the peer when the connection is dropped.
  peer->SetAnswerDelayMs(20000);
  std::vector<int> results(3, 1);
  std::vector<std::thread> callers;
  for (int i = 0; i < 3; ++i)
    callers.emplace_back([&, i] {
      std::vector<uint8_t> answer;
      results[i] = EchoCall(client, 0, answer, 30000);
    });
  ASSERT_TRUE(peer->WaitFor([&] { return peer->CallsReceived() == 3; }, 5000));
  const auto start = std::chrono::steady_clock::now();
  peer->DropConnections();
  for (auto& t : callers) t.join();
  // The callers must fail quickly on the drop rather than wait out their 30000 ms timeouts.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
  EXPECT_EQ(std::vector<int>({-2, -2, -2}), results);
  // Three waiting calls still produce only one connection-state change.
  EXPECT_EQ(1, log.Count("recv check error,set_connect_state"));
  // Reset before reconnecting, or the echo after the reconnect would wait 20 s.
  peer->SetAnswerDelayMs(0);
  // The receive thread reconnects and the timer opens a new session.
  ASSERT_EQ(0, client.Manager()->WaitReady(10000));
  std::vector<uint8_t> answer;
  EXPECT_EQ(0, EchoCall(client, 0, answer));
  // One session from Connect and one reopened after the drop.
  EXPECT_EQ(2, peer->Sessions());
}

TEST_F(TLClientLoopback, ServerErrorCodesAndSessionRefusal) {
  StartPeer();
  ASSERT_EQ(0, client.Connect());
  std::vector<uint8_t> answer;
  // -31 only fails the call; the connection stays up.
  peer->SetCallError(-31);
  EXPECT_EQ(-31, EchoCall(client, 0, answer));
  EXPECT_TRUE(client.IOClient()->IsConnected());

  peer->SetCallError(-24);
  EXPECT_EQ(-24, EchoCall(client, 0, answer));
  // -24, by contrast, makes the client close the connection and stop its receive thread, so the
  // next call gets -2.
  EXPECT_FALSE(client.IOClient()->IsConnected());
  EXPECT_FALSE(client.IOClient()->ReceiveThreadRunning());
  EXPECT_EQ(-2, EchoCall(client, 0, answer));
  peer->SetCallError(0);
  // The next Connect opens a new connection and session.
  ASSERT_EQ(0, client.Connect());
  EXPECT_EQ(0, EchoCall(client, 0, answer));
  // Each Connect brought one accept and one session.
  EXPECT_EQ(2, peer->Accepted());
  EXPECT_EQ(2, peer->Sessions());
}

TEST_F(TLClientLoopback, ServerCallsGoToHandlersThenTheCallback) {
  StartPeer();
  TLTCCallback base;
  client.SetCallback(&base);
  ASSERT_EQ(0, client.Connect());
  TLCallHeader answer;
  // No handler serves Agent.poke, so the base callback answers with -123456.
  ASSERT_EQ(0, peer->CallClient("Agent.poke", 3000, answer));
  EXPECT_EQ(-123456, answer.iResult);

  class Pong : public TLCallHandler {
   public:
    int Serve(TLCallObject& call, const TLCallInfo& info) override {
      // Returning -200 for other names lets Agent.poke fall through to the base callback again at
      // the later call.
      if (call.call_name != HString(u"Agent.ping")) return -200;
      from = info.from_id.ToUtf8();
      return 42;
    }
    std::string from;
  } pong;
  client.AddHandler(&pong);
  ASSERT_EQ(0, peer->CallClient("Agent.ping", 3000, answer));
  EXPECT_EQ(42, answer.iResult);
  // The peer identifies itself as qxa_peer in calls it makes.
  EXPECT_EQ("qxa_peer", pong.from);
  ASSERT_EQ(0, peer->CallClient("Agent.poke", 3000, answer));
  EXPECT_EQ(-123456, answer.iResult);
  // base and pong are locals that go away when the test body ends, while the client is a fixture
  // member that lives longer and still holds their addresses.
  client.Disconnect();  // before the callback and handler go away
}

TEST_F(TLClientLoopback, ReconnectsAfterPeerRestartAndCallsWaitForTheSession) {
  StartPeer();
  ASSERT_EQ(0, client.Connect());
  const int port = peer->Port();
  // Destroying the server drops the client's connection; the new peer is bound to the same port.
  peer.reset();
  // A peer that never offers a key: the client reconnects, the timer says hello again,
  // and calls meanwhile find no ready session.
  QXPeerOptions silent;
  silent.port = port;
  silent.no_key_offer = true;
  peer = std::make_unique<QXPeerServer>(silent);
  ASSERT_EQ(0, peer->Start());
  // A hello on the new peer shows the client reconnected by itself and retried the handshake.
  ASSERT_TRUE(peer->WaitFor([&] { return peer->PacketsOfKind(kTLPacketHello) >= 1; }, 10000));
  std::vector<uint8_t> answer;
  // The silent peer never offers a key, so no session becomes ready and the call fails with -17.
  EXPECT_EQ(-17, EchoCall(client, 0, answer));
  peer.reset();

  QXPeerOptions normal;
  normal.port = port;
  peer = std::make_unique<QXPeerServer>(normal);
  ASSERT_EQ(0, peer->Start());
  peer->AddHandler(std::make_shared<EchoHandler>());
  // The normal peer completes the handshake without any further Connect from the test.
  ASSERT_EQ(0, client.Manager()->WaitReady(15000));
  EXPECT_EQ(0, EchoCall(client, 0, answer));
}

TEST_F(TLClientLoopback, HeartbeatsFollowTheSessionInterval) {
  QXPeerOptions o;
  o.heartbeat_s = 1;
  StartPeer(o);
  ASSERT_EQ(0, client.Connect());
  // The client adopts the interval sent in the session answer.
  EXPECT_EQ(1, client.Manager()->HeartbeatInterval());
  // Two heartbeats at 1 s intervals should arrive well within the 6 s wait.
  EXPECT_TRUE(peer->WaitFor([&] { return peer->PacketsOfKind(kTLPacketHeartbeat) >= 2; }, 6000));
}

TEST_F(TLClientLoopback, OnDemandDropsWhenIdleAndReconnectsForTheNextCall) {
  QXPeerOptions o;
  o.heartbeat_s = 1;
  StartPeer(o);
  client.settings.on_demand = true;
  // After 1 s without calls the on-demand client drops its connection.
  client.settings.idle_limit_s = 1;
  ASSERT_EQ(0, client.Connect());
  std::vector<uint8_t> answer;
  ASSERT_EQ(0, EchoCall(client, 0, answer));
  ASSERT_TRUE(peer->WaitFor([&] { return !client.IOClient()->IsConnected(); }, 8000));
  // The call reconnects by itself, which gives the peer its second accept.
  EXPECT_EQ(0, EchoCall(client, 0, answer));
  EXPECT_EQ(2, peer->Accepted());
  // Stop does not wait for the reconnect delay of an on-demand client.
  client.settings.reconnect_delay_ms = 60000;
  const auto start = std::chrono::steady_clock::now();
  client.Disconnect();
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
}

TEST(TLClientNoPeer, CallBeforeConnectAndUnreachableServer) {
  TLTCPClient client;
  TLCallObject call;
  // A client that never connected returns -26.
  EXPECT_EQ(-26, client.Call(call));
  int port = 0;
  // Binding port 0 and closing at once yields a port with no listener, so Connect fails with -2.
  const TLSocket l = TLSockListen("127.0.0.1", 0, port);
  TLSockClose(l);  // nobody listens there now
  client.SetServer(HString(u"127.0.0.1"), port);
  client.settings.connect_timeout_s = 1;
  EXPECT_EQ(-2, client.Connect());
  EXPECT_EQ(-2, client.Call(call));
}

TEST(TLServerList, EntriesAreSplitAsLiteralsPortsAndIPv6) {
  struct Case {
    const char16_t* entry;
    const char16_t* host;
    int port;
    bool ipv6;
    bool literal;
  } cases[] = {
      {u"10.0.0.5:7000", u"10.0.0.5", 7000, false, true},
      {u"10.0.0.6", u"10.0.0.6", 9988, false, true},
      {u"::1", u"::1", 9988, true, true},
      {u"fe80::1:2", u"fe80::1:2", 9988, true, true},
      {u"mgmt.example.com", u"mgmt.example.com", 9988, false, false},
      {u"mgmt.example.com:81", u"mgmt.example.com", 81, false, false},
  };
  for (const Case& c : cases) {
    HString host;
    int port = 0;
    bool ipv6 = false;
    // 9988 is the default port for entries without one. Bare IPv6 addresses such as "::1" are not
    // split at their colons; they keep the default port. Host names are not literal entries.
    TLIOClient::SplitEntry(HString(c.entry), 9988, host, port, ipv6);
    EXPECT_EQ(HString(c.host), host) << HString(c.entry).ToUtf8();
    EXPECT_EQ(c.port, port) << HString(c.entry).ToUtf8();
    EXPECT_EQ(c.ipv6, ipv6) << HString(c.entry).ToUtf8();
    EXPECT_EQ(c.literal, TLIOClient::IsLiteralEntry(HString(c.entry))) << HString(c.entry).ToUtf8();
  }
}

int DeadPort() {
  int port = 0;
  // The port stays unlistened after the close, though another process could take it before the
  // test uses it.
  TLSockClose(TLSockListen("127.0.0.1", 0, port));
  return port;
}

TEST(TLServerList, FailedEntryMovesToTheNextAndRotationWaitsItsDelay) {
  QXPeerServer peer;
  ASSERT_EQ(0, peer.Start());
  TLTCPClient client;
  const HString dead = HString(u"127.0.0.1:") + HString(DeadPort());
  client.SetServer(dead + HString(u",127.0.0.1"), peer.Port());
  client.settings.connect_timeout_s = 1;
  ASSERT_EQ(0, client.Connect());
  // Connect reached the second entry after the first one failed.
  EXPECT_EQ(1u, client.IOClient()->CurrentIndex());
  EXPECT_EQ(1, peer.Accepted());

  // After a success only the current entry is tried; a failing entry is left for the
  // next one once the rotation delay has passed.
  QXPeerServer live;
  ASSERT_EQ(0, live.Start());
  TLIOClient io;
  io.mi_connect_timeout_s = 1;
  io.mi_reconnect_delay_ms = 60000;
  io.mi_rotation_delay_ms = 60000;
  // Both entries carry their own ports, so the default of 1 is never used.
  io.SetServer(HString(u"127.0.0.1:") + HString(live.Port()) + HString(u",") + dead, 1);
  ASSERT_EQ(0, io.ConnectOnce(false, false));
  EXPECT_EQ(0u, io.CurrentIndex());
  live.Stop();
  io.CloseSocket();
  EXPECT_EQ(-2, io.ConnectOnce(false, false));
  // The rotation delay is still 60 s, so the failing index 0 is kept instead of moving on.
  EXPECT_EQ(-2, io.ConnectOnce(false, false));  // the rotation delay has not passed
  EXPECT_EQ(0u, io.CurrentIndex());
  io.mi_rotation_delay_ms = 0;
  EXPECT_EQ(-2, io.ConnectOnce(false, false));
  // With no rotation delay each failure moves to the next entry: to the dead entry at 1, then
  // wrapping back to 0.
  EXPECT_EQ(1u, io.CurrentIndex());
  EXPECT_EQ(-2, io.ConnectOnce(false, false));
  EXPECT_EQ(0u, io.CurrentIndex());
}

// Many callers while the peer keeps dropping the connection: every call ends with a
// defined code, and the client recovers.
TEST(TLCallConcurrency, CallersSurviveConnectionDrops) {
  QXPeerServer peer;
  ASSERT_EQ(0, peer.Start());
  peer.AddHandler(std::make_shared<EchoHandler>());
  TLTCPClient client;
  FastSettings(client, peer.Port());
  ASSERT_EQ(0, client.Connect());
  std::atomic<bool> stop{false};
  std::atomic<int> ok{0}, bad{0};
  std::vector<std::thread> callers;
  for (int t = 0; t < 8; ++t)
    callers.emplace_back([&] {
      while (!stop.load()) {
        std::vector<uint8_t> answer;
        // Under drops a call may fail only with -2 (no connection), -17 (no ready session) or -4
        // (timeout). Any other code counts as bad.
        const int r = EchoCall(client, 0, answer, 3000);
        if (r == 0) ok.fetch_add(1);
        else if (r != -2 && r != -17 && r != -4) bad.fetch_add(1);
        // A short back-off after a failure keeps eight threads from spinning while the client
        // reconnects.
        if (r != 0) std::this_thread::sleep_for(5ms);
      }
    });
  // Six drops 250 ms apart, about 1.5 s of connection churn while the calls run.
  for (int round = 0; round < 6; ++round) {
    std::this_thread::sleep_for(250ms);
    peer.DropConnections();
  }
  std::this_thread::sleep_for(200ms);
  stop = true;
  for (auto& t : callers) t.join();
  EXPECT_EQ(0, bad.load());
  EXPECT_GT(ok.load(), 0);
  // After the churn the client must reach a ready session again and serve a normal call.
  ASSERT_EQ(0, client.Manager()->WaitReady(15000));
  std::vector<uint8_t> answer;
  EXPECT_EQ(0, EchoCall(client, 0, answer));
}

}  // namespace
