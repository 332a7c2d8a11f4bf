/*
 * Tests the download chain against a table of scripted fake engines that log every call as a
 * string, so the whole order of cache drops, target deletions and engine calls can be compared at
 * once. Each test builds a FakeEngines, sometimes a RecordingCheck, runs RunDownloadChain with a
 * kesto_mode and port, then checks the call log, the returned code and the attempt count. The last
 * test points the process log at a temporary folder and counts the expected fallback and success
 * lines in the UTF-16 log file.
 */
#include "qxa_setup_net/download/download_chain.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "hlog.h"
#include "test_tempdir.h"

namespace {

// A table of fake engines that record every call in order and answer from scripts. An
// engine whose script is empty answers its default failure.
class FakeEngines {
public:
    // Engines log as "kesto:<port>", "ie", "http" or "curl", and the pass preparations as "cache"
    // and "del", in the order the chain made the calls.
    std::vector<std::string> calls;
    // Scripted answers, taken from the front one per call; once a script is empty its engine keeps
    // returning the fallback given to Next.
    std::deque<int> kesto_results, moniker_results, http_results, curl_results;
    // Overwritten by every Kesto and URL-moniker call, so after a run it holds the sink of
    // whichever of the two ran last.
    HProcess::HFileDownloadCallBack* seen_sink = nullptr;

    // The lambdas capture this, so the FakeEngines must outlive the returned table and the chain
    // run; the slots are in DownloadEngineTable's field order.
    DownloadEngineTable Table() {
        return DownloadEngineTable{
            [this](const HString& url, const HString& path, HProcess::HFileDownloadCallBack* sink, int port) {
                Check(url, path);
                seen_sink = sink;
                calls.push_back("kesto:" + std::to_string(port));
                // -1000 is kKestoNotAvailable, the code the default Kesto slot returns, so an
                // unscripted Kesto fake fails like the default engine does.
                return Next(kesto_results, -1000);
            },
            [this](const HString& url, const HString& path, HProcess::HFileDownloadCallBack* sink) {
                Check(url, path);
                seen_sink = sink;
                calls.push_back("ie");
                return Next(moniker_results, -2146697211);
            },
            [this](const HString& url, const HString& path) {
                Check(url, path);
                calls.push_back("http");
                // -100 is kDownloadNoResult, the code the default threaded HTTP slot fails with.
                return Next(http_results, -100);
            },
            [this](const HString& url, const HString& path) {
                Check(url, path);
                calls.push_back("curl");
                return Next(curl_results, -7);
            },
            [this](const HString& url) {
                // The preparations check their argument too, so a wrong URL or path anywhere in
                // the chain fails the test.
                EXPECT_EQ(url, kUrl);
                calls.push_back("cache");
            },
            [this](const HString& path) {
                EXPECT_EQ(path, kPath);
                calls.push_back("del");
            },
        };
    }

    // The engine calls only, without the pass preparations.
    std::vector<std::string> EngineCalls() const {
        std::vector<std::string> out;
        for (const auto& c : calls)
            if (c != "cache" && c != "del") out.push_back(c);
        return out;
    }

    // Static so that the fakes, RecordingCheck and the tests all compare against the same URL and
    // path.
    static inline const HString kUrl = HString(u"http://10.0.0.1:80/vqi/download/downloadAgent.htm?file=a.exe");
    static inline const HString kPath = HString(u"C:\\Temp\\a.exe");

private:
    static int Next(std::deque<int>& script, int fallback) {
        if (script.empty()) return fallback;
        const int r = script.front();
        script.pop_front();
        return r;
    }
    // EXPECT rather than ASSERT, because the fakes must return a value; a mismatch is recorded and
    // the chain run continues.
    static void Check(const HString& url, const HString& path) {
        EXPECT_EQ(url, kUrl);
        EXPECT_EQ(path, kPath);
    }
};

// An acceptance check that records the attempt counts it was called with.
struct RecordingCheck {
    // The second argument of each check call, in order; answer is returned every time, and 0
    // accepts the file.
    std::vector<int> attempts;
    int answer = 0;
    DownloadAcceptCheck Fn() {
        return [this](const HString& path, int n) {
            EXPECT_EQ(path, FakeEngines::kPath);
            attempts.push_back(n);
            return answer;
        };
    }
};

// Only its address matters: TheSinkReachesKestoAndTheUrlMoniker compares it with seen_sink.
class NullSink : public HProcess::HFileDownloadCallBack {
public:
    int OnProgress(int32_t, int32_t) override { return 0; }
};

// One mode-0 pass is ie, http, http, curl, which is four engine calls; the second pass ends after
// three more (ie, http, http), giving seven. Each threaded HTTP call is preceded by its own "del".
TEST(DownloadChain, ModeZeroRunsTheEnginesInOrderAndStopsAfterSevenCalls) {
    FakeEngines fake;
    RecordingCheck check;
    int attempts = 0;
    // Port 5000 is not used here: in mode 0 no Kesto call appears in the log.
    const int result = RunDownloadChain(fake.Table(), FakeEngines::kUrl, FakeEngines::kPath, 0, 5000,
                                        nullptr, check.Fn(), &attempts);
    const std::vector<std::string> expected = {
        "cache", "del", "ie", "del", "http", "del", "http", "curl",  // first pass
        "cache", "del", "ie", "del", "http", "del", "http",          // seventh call ends it
    };
    EXPECT_EQ(fake.calls, expected);
    EXPECT_EQ(attempts, kMaxChainAttempts);
    EXPECT_EQ(result, -100);  // the last call's result
    EXPECT_TRUE(check.attempts.empty());  // nothing succeeded, nothing to check
}

// In mode 3 every pass is cache, del, Kesto on the given port; the -1003 in the third slot still
// gives the same three-entry pass, and the seventh answer, -8, is returned.
TEST(DownloadChain, ModeThreeCallsOnlyKestoSevenTimesOnTheConfiguredPort) {
    FakeEngines fake;
    fake.kesto_results = {-1, -2, -1003, -4, -5, -6, -8};
    int attempts = 0;
    const int result = RunDownloadChain(fake.Table(), FakeEngines::kUrl, FakeEngines::kPath, 3, 5000,
                                        nullptr, nullptr, &attempts);
    std::vector<std::string> expected;
    for (int i = 0; i < 7; ++i) expected.insert(expected.end(), {"cache", "del", "kesto:5000"});
    EXPECT_EQ(fake.calls, expected);
    EXPECT_EQ(attempts, 7);
    EXPECT_EQ(result, -8);
}

// Port 0 becomes 39188. The first answer, -1003, opens a new pass with Kesto at once; the second,
// -1000, falls through ie, http, http, curl (six calls so far), and the seventh call is the Kesto
// that opens the third pass.
TEST(DownloadChain, KestoWaitForRepeatersInModeOneStartsANewPassWithKesto) {
    FakeEngines fake;
    fake.kesto_results = {kKestoWaitForRepeaters, -1000};
    const int result = RunDownloadChain(fake.Table(), FakeEngines::kUrl, FakeEngines::kPath, 1, 0, nullptr,
                                        nullptr);
    const std::vector<std::string> expected = {
        "cache", "del", "kesto:39188",                                           // -1003: again
        "cache", "del", "kesto:39188", "ie", "del", "http", "del", "http", "curl",  // falls through
        "cache", "del", "kesto:39188",                                           // seventh call
    };
    EXPECT_EQ(fake.calls, expected);
    EXPECT_EQ(result, -1000);
}

// Mode 2 starts no pass with Kesto on port 5000; a pass is ie, http, http, Kesto on 39188, curl
// (five calls), and then ie and http bring the count to seven, so the last result is http's -100.
TEST(DownloadChain, ModeTwoAddsKestoOnTheFixedPortBeforeCurl) {
    FakeEngines fake;
    const int result = RunDownloadChain(fake.Table(), FakeEngines::kUrl, FakeEngines::kPath, 2, 5000, nullptr,
                                        nullptr);
    const std::vector<std::string> expected = {"ie", "http", "http", "kesto:39188", "curl", "ie", "http"};
    EXPECT_EQ(fake.EngineCalls(), expected);
    EXPECT_EQ(result, -100);
}

TEST(DownloadChain, UnknownModesRunLikeModeZero) {
    // A fresh FakeEngines for each mode keeps the scripts and call logs of the two runs apart.
    for (int mode : {-1, 4}) {
        FakeEngines fake;
        RunDownloadChain(fake.Table(), FakeEngines::kUrl, FakeEngines::kPath, mode, 5000, nullptr, nullptr);
        const std::vector<std::string> expected = {"ie", "http", "http", "curl", "ie", "http", "http"};
        EXPECT_EQ(fake.EngineCalls(), expected) << "mode " << mode;
    }
}

// The first http call fails with -100 and the second returns 0 at engine call 3, so the check runs
// once, with 3, and no further engine is called.
TEST(DownloadChain, SuccessIsCheckedAndEndsTheChain) {
    FakeEngines fake;
    fake.http_results = {-100, 0};  // the second threaded HTTP call delivers
    RecordingCheck check;
    int attempts = 0;
    const int result = RunDownloadChain(fake.Table(), FakeEngines::kUrl, FakeEngines::kPath, 0, 0, nullptr,
                                        check.Fn(), &attempts);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(attempts, 3);
    EXPECT_EQ(check.attempts, std::vector<int>{3});
    const std::vector<std::string> expected = {"ie", "http", "http"};
    EXPECT_EQ(fake.EngineCalls(), expected);
}

// Here a 0 from the engine is still a failure, because the check rejects it with 103, so the check
// sees every count from 1 to 7 and its 103 is the result.
TEST(DownloadChain, ARejectedFileCountsAsAFailedAttempt) {
    // Mode 3: Kesto delivers every time, the check rejects every time.
    FakeEngines fake;
    fake.kesto_results = {0, 0, 0, 0, 0, 0, 0};
    RecordingCheck check;
    check.answer = 103;
    int attempts = 0;
    const int result = RunDownloadChain(fake.Table(), FakeEngines::kUrl, FakeEngines::kPath, 3, 0, nullptr,
                                        check.Fn(), &attempts);
    EXPECT_EQ(result, 103);  // the check's code is the last result
    EXPECT_EQ(attempts, 7);
    EXPECT_EQ(check.attempts, (std::vector<int>{1, 2, 3, 4, 5, 6, 7}));

    // Mode 1: a rejected Kesto file falls through to the next engine like any failure.
    FakeEngines fake1;
    fake1.kesto_results = {0};
    fake1.moniker_results = {0};
    RecordingCheck check1;
    check1.answer = 103;
    RunDownloadChain(fake1.Table(), FakeEngines::kUrl, FakeEngines::kPath, 1, 0, nullptr, check1.Fn());
    EXPECT_EQ(check1.attempts, (std::vector<int>{1, 2}));
    const std::vector<std::string> expected = {"kesto:39188", "ie", "http", "http", "curl", "kesto:39188", "ie"};
    EXPECT_EQ(fake1.EngineCalls(), expected);
}

// With a null check the first zero return, ie at call 1, ends the chain.
TEST(DownloadChain, WithoutACheckTheFirstSuccessIsAccepted) {
    FakeEngines fake;
    fake.moniker_results = {0};
    int attempts = 0;
    EXPECT_EQ(RunDownloadChain(fake.Table(), FakeEngines::kUrl, FakeEngines::kPath, 0, 0, nullptr, nullptr,
                               &attempts),
              0);
    EXPECT_EQ(attempts, 1);
}

// Kesto fails with -1 and ie returns 0, so seen_sink holds the pointer given to the URL-moniker
// fake, the last engine to run.
TEST(DownloadChain, TheSinkReachesKestoAndTheUrlMoniker) {
    NullSink sink;
    FakeEngines fake;
    fake.kesto_results = {-1};
    fake.moniker_results = {0};
    RunDownloadChain(fake.Table(), FakeEngines::kUrl, FakeEngines::kPath, 1, 0, &sink, nullptr);
    EXPECT_EQ(fake.seen_sink, &sink);
}

// Joins byte pairs little-endian: the bytes 0x41 0x00 become u'A'. An odd trailing byte is
// dropped.
std::u16string ReadUtf16File(const std::filesystem::path& p) {
    const std::string bytes = TestTempDir::ReadAll(p);
    std::u16string out;
    for (size_t i = 0; i + 1 < bytes.size(); i += 2)
        out.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                            (static_cast<unsigned char>(bytes[i + 1]) << 8)));
    return out;
}

size_t Count(const std::u16string& text, const std::u16string& part) {
    size_t n = 0;
    // The search resumes one position after each hit, so overlapping occurrences are counted too.
    for (size_t at = text.find(part); at != std::u16string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// In mode 2, curl returns 0 on its first call, which is the fifth engine call, so the run ends
// inside the first pass; each fallback line checked below must appear exactly once.
TEST(DownloadChain, LogsEachFallbackAndTheSuccess) {
    TestTempDir dir;
    HLog& log = HLog::Process();
    // The log must point at the temporary folder before the run, so that the chain's lines land in
    // chain_0.log, which is read back below.
    ASSERT_EQ(log.SetLocation(dir.Str(), HString(u"chain")), 0);
    log.ForceEnable();

    FakeEngines fake;
    fake.kesto_results = {-6, -9};  // mode 2: the fixed-port Kesto call fails with -9
    fake.curl_results = {0};
    RunDownloadChain(fake.Table(), FakeEngines::kUrl, FakeEngines::kPath, 2, 0, nullptr, nullptr);

    const std::u16string text = ReadUtf16File(dir.path() / "chain_0.log");
    // The "<url> to <path>" text shared by the fallback lines and the success line.
    const std::u16string target = FakeEngines::kUrl.str() + u" to " + FakeEngines::kPath.str();
    EXPECT_EQ(Count(text, u"KestoDownload Failed,Try ZDownloadWithIE!" + target + u",ret -100"), 1u);
    EXPECT_EQ(Count(text, u"ZDownloadWithIE Failed,Try WinHttp!" + target + u"\r\n"), 1u);
    EXPECT_EQ(Count(text, u"WinHttp Failed,Try WinINet!" + target + u"\r\n"), 1u);
    EXPECT_EQ(Count(text, u"KestoDownload Failed,Try ZDownloadWithIE!" + target + u",ret -6"), 1u);
    EXPECT_EQ(Count(text, u"download " + target + u" OK.\r\n"), 1u);
}

}  // namespace
