/*
 * Tests the URL-moniker engine in three layers: the bind-status callback called by hand,
 * ZDownloadWithIE against a local HTTP server, and the whole download chain with its file check.
 * RecordingSink stands in for the caller's progress sink and keeps every (done, total) pair in
 * call order, so a test can check both values and order. Each UrlMonikerDownload test gets a fresh
 * temporary folder and server, and Saved reads back whatever the engine wrote to pkg.exe there.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "qxa_setup_net/download/download_chain.h"
#include "qxa_setup_net/download/download_engines.h"
#include "qxa_setup_net/download/download_platform.h"
#include "qxa_setup_net/download/downloadback.h"
#include "qxa_setup_net/download/zlbindstatuscallback_win.h"
#include "test_http_server.h"
#include "test_tempdir.h"

namespace {

// Records every notification; can ask for the transfer to stop.
class RecordingSink : public HProcess::HFileDownloadCallBack {
public:
    std::vector<std::pair<int32_t, int32_t>> calls;
    int OnProgress(int32_t done, int32_t total) override {
        calls.emplace_back(done, total);
        return 0;
    }
};

const IID kIidBindStatusCallback = {0x79EAC9C1, 0xBAF9, 0x11CE, {0x8C, 0x82, 0x00, 0xAA, 0x00, 0x4B, 0xA9, 0x0B}};
const IID kIidUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
const IID kIidOther = {0x00000001, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

// The count starts at 1 for the creator; the two successful queries raise it to 3, so the first
// two releases return 2 and 1. The third release, at the end, returns 0 and deletes the object.
TEST(ZLBindStatusCallback, AnswersItsTwoInterfacesAndForwardsProgress) {
    RecordingSink sink;
    auto* callback = new HProcess::ZLBindStatusCallback(&sink);
    void* out = nullptr;
    EXPECT_EQ(callback->QueryInterface(kIidBindStatusCallback, &out), S_OK);
    EXPECT_EQ(out, static_cast<IBindStatusCallback*>(callback));
    EXPECT_EQ(callback->QueryInterface(kIidUnknown, &out), S_OK);
    // out is set to a non-null value first, so the test proves that a failed query clears it.
    out = reinterpret_cast<void*>(1);
    EXPECT_EQ(callback->QueryInterface(kIidOther, &out), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(callback->Release(), 2u);  // the two successful queries raised the count
    EXPECT_EQ(callback->Release(), 1u);

    EXPECT_EQ(callback->OnStartBinding(0, nullptr), E_NOTIMPL);
    EXPECT_EQ(callback->GetBindInfo(nullptr, nullptr), E_NOTIMPL);
    EXPECT_EQ(callback->OnProgress(10, 40, 5, nullptr), S_OK);
    // The flag is only read after the sink has been called, so the aborted call is still recorded
    // as a second pair.
    sink.mb_cancel_requested = true;
    EXPECT_EQ(callback->OnProgress(20, 40, 5, nullptr), E_ABORT);
    EXPECT_EQ(sink.calls, (std::vector<std::pair<int32_t, int32_t>>{{10, 40}, {20, 40}}));
    EXPECT_EQ(callback->Release(), 0u);  // deletes itself
}

// The bytes vary from one position to the next, so a short, shifted or reordered copy fails the
// comparison with the original.
std::string Payload(size_t size) {
    std::string s(size, '\0');
    for (size_t i = 0; i < size; ++i) s[i] = static_cast<char>((i * 31u + i / 97u) & 0xFF);
    return s;
}

class UrlMonikerDownload : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(server.Running()); }
    std::string Saved() const { return TestTempDir::ReadAll(dir.path() / "pkg.exe"); }

    TestTempDir dir;
    TestHttpServer server;
    const HString target = dir.Str("pkg.exe");
};

TEST_F(UrlMonikerDownload, StoresTheFileAndReportsProgressAgainstTheLength) {
    const std::string body = Payload(300 * 1024);
    server.Route("/pkg.exe", {200, body});
    RecordingSink sink;
    EXPECT_EQ(ZDownloadWithIE(server.Url("/pkg.exe"), target, &sink), 0);
    EXPECT_TRUE(Saved() == body);
    ASSERT_FALSE(sink.calls.empty());
    bool saw_complete = false;
    // A total of 0 is allowed, since some notifications carry no length. Any total that is given
    // must equal the body size, and at least one notification must report the whole body as done.
    for (const auto& [done, total] : sink.calls) {
        if (total != 0) {
            EXPECT_EQ(total, static_cast<int32_t>(body.size()));
        }
        if (done == static_cast<int32_t>(body.size())) saw_complete = true;
    }
    EXPECT_TRUE(saw_complete);
    // The URL is now in the internet cache; the chain drops it before each pass.
    EXPECT_TRUE(download_platform::DropUrlCacheEntry(server.Url("/pkg.exe")));
    // A second drop of the same URL fails, which shows that the first one really removed the
    // entry.
    EXPECT_FALSE(download_platform::DropUrlCacheEntry(server.Url("/pkg.exe")));
}

TEST_F(UrlMonikerDownload, WithoutALengthTheWorkersSinkPostsNothing) {
    // The last field of the route turns off the length, so the engine has no total to report
    // against. DownLoadBack then posts nothing, yet the whole body is still stored.
    server.Route("/nolength", {200, Payload(50000), "", false});
    std::vector<int> posted;
    DownLoadBack sink([&posted](int p) { posted.push_back(p); });
    EXPECT_EQ(ZDownloadWithIE(server.Url("/nolength"), target, &sink), 0);
    EXPECT_EQ(Saved().size(), 50000u);
    EXPECT_TRUE(posted.empty());
}

TEST_F(UrlMonikerDownload, TheCancelFlagAbortsTheTransfer) {
    server.Route("/pkg.exe", {200, Payload(200000)});
    RecordingSink sink;
    // With the flag set before the call, the first progress notification returns E_ABORT.
    // ZDownloadWithIE passes that HRESULT on unchanged as an int.
    sink.mb_cancel_requested = true;
    const int result = ZDownloadWithIE(server.Url("/pkg.exe"), target, &sink);
    EXPECT_EQ(result, static_cast<int>(E_ABORT));
    EXPECT_FALSE(sink.calls.empty());
}

TEST_F(UrlMonikerDownload, WorksWithoutASink) {
    server.Route("/pkg.exe", {200, "MZ small"});
    // A null sink means no callback object is created and the library is called without one.
    EXPECT_EQ(ZDownloadWithIE(server.Url("/pkg.exe"), target, nullptr), 0);
    EXPECT_EQ(Saved(), "MZ small");
}

// The installer's own table: the first pass runs the URL moniker, the two threaded HTTP
// slots (not built in yet) and libcurl; a file the check rejects is a failed attempt.
TEST_F(UrlMonikerDownload, TheDefaultChainRunsTheRealEngines) {
    const std::string body = Payload(64 * 1024);
    server.Route("/pkg.exe", {200, body});
    int checks = 0;
    int attempts = 0;
    EXPECT_EQ(RunDownloadChain(server.Url("/pkg.exe"), target, 0, 0, nullptr,
                               [&](const HString& path, int) {
                                   ++checks;
                                   // The check compares the stored file with the body and returns
                                   // 0 on a match or 103 on a mismatch, which the chain treats as
                                   // a failed attempt.
                                   return TestTempDir::ReadAll(dir.path() / "pkg.exe") == body ? 0 : 103;
                               },
                               &attempts),
              0);
    EXPECT_EQ(attempts, 1);
    EXPECT_EQ(checks, 1);

    // A 404 page: the moniker stores it as a success (the check rejects it), the threaded
    // HTTP slots fail with -100, libcurl fails with -22; seven calls in all.
    attempts = 0;
    checks = 0;
    const int result = RunDownloadChain(server.Url("/missing.exe"), target, 0, 0, nullptr,
                                        [&](const HString&, int) {
                                            ++checks;
                                            return 103;
                                        },
                                        &attempts);
    EXPECT_EQ(attempts, 7);
    EXPECT_EQ(result, -100);
    EXPECT_EQ(checks, 2);  // the two URL-moniker calls "succeeded"
    // Two moniker calls and one libcurl call reached the server: the cache entry of the
    // first pass was dropped before the second.
    size_t requests = 0;
    for (const auto& r : server.Requests()) requests += r == "/missing.exe";
    // The test asks for at least three requests, so any extra requests the library makes do not
    // fail it.
    EXPECT_GE(requests, 3u);
}

TEST(DownLoadBackWin, PostsTheStatusMessageToTheWindow) {
    HWND window = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    DownLoadBack sink(static_cast<void*>(window));
    sink.OnProgress(0, 10);  // nothing
    // Only this second call should post a message. It carries 103 and 33 for progress 1 of 3, and
    // the final peek proves it is the only one queued.
    sink.OnProgress(1, 3);
    MSG msg{};
    ASSERT_TRUE(PeekMessageW(&msg, window, 0x08D2, 0x08D2, PM_REMOVE));
    EXPECT_EQ(msg.wParam, 103u);
    EXPECT_EQ(msg.lParam, 33);
    EXPECT_FALSE(PeekMessageW(&msg, window, 0x08D2, 0x08D2, PM_REMOVE));
    DestroyWindow(window);
}

}  // namespace
