#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "qxa_setup_net/download/download_engines.h"
#include "test_http_server.h"
#include "test_tempdir.h"

namespace {

// A package-sized body whose every byte depends on its position.
std::string Payload(size_t size) {
    std::string s(size, '\0');
    for (size_t i = 0; i < size; ++i) s[i] = static_cast<char>((i * 7919u + i / 251u) & 0xFF);
    return s;
}

class CurlDownload : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(server.Running()); }
    std::string Saved() const { return TestTempDir::ReadAll(dir.path() / "pkg.exe"); }

    TestTempDir dir;
    TestHttpServer server;
    const HString target = dir.Str("pkg.exe");
};

TEST_F(CurlDownload, StoresTheBodyWithOrWithoutAContentLength) {
    const std::string body = Payload(700 * 1024);
    server.Route("/with", {200, body});
    server.Route("/without", {200, body, "", false});
    for (const char* path : {"/with", "/without"}) {
        std::filesystem::remove(dir.path() / "pkg.exe");
        EXPECT_EQ(CurlDownloadToFile(server.Url(path), target), 0) << path;
        EXPECT_TRUE(Saved() == body) << path << ": " << Saved().size() << " bytes stored";
    }
}

TEST_F(CurlDownload, ReplacesAnOlderLongerFile) {
    std::filesystem::create_directories(dir.path());
    {
        std::ofstream old(dir.path() / "pkg.exe", std::ios::binary);
        old << Payload(5000);
    }
    server.Route("/p", {200, "short"});
    EXPECT_EQ(CurlDownloadToFile(server.Url("/p"), target), 0);
    EXPECT_EQ(Saved(), "short");
}

TEST_F(CurlDownload, FollowsARedirectToAnotherServer) {
    TestHttpServer other;
    ASSERT_TRUE(other.Running());
    const std::string body = Payload(40000);
    other.Route("/real/pkg.exe", {200, body});
    const std::string location = "http://127.0.0.1:" + std::to_string(other.Port()) + "/real/pkg.exe";
    server.Route("/moved", {302, "", "Location: " + location + "\r\n"});
    EXPECT_EQ(CurlDownloadToFile(server.Url("/moved"), target), 0);
    EXPECT_TRUE(Saved() == body);
    EXPECT_EQ(other.Requests(), std::vector<std::string>{"/real/pkg.exe"});
}

TEST_F(CurlDownload, AnHttpErrorStatusFailsTheTransfer) {
    // The error page must not pass for a package: 404 (and 500) are CURLE_HTTP_RETURNED_ERROR.
    server.Route("/gone", {404, "<html>not here</html>"});
    server.Route("/broken", {500, "<html>oops</html>"});
    EXPECT_EQ(CurlDownloadToFile(server.Url("/gone"), target), -22);
    EXPECT_EQ(Saved().find("not here"), std::string::npos);
    EXPECT_EQ(CurlDownloadToFile(server.Url("/broken"), target), -22);
    EXPECT_EQ(server.Requests(), (std::vector<std::string>{"/gone", "/broken"}));
}

TEST_F(CurlDownload, AnUnreachableHostFailsWithTheConnectError) {
    const int port = testsock::UnusedPort();
    const HString url = HString::FromUtf8("http://127.0.0.1:" + std::to_string(port) + "/pkg.exe");
    EXPECT_EQ(CurlDownloadToFile(url, target), -7);  // CURLE_COULDNT_CONNECT
}

TEST_F(CurlDownload, LocalFailuresAreMinusOne) {
    server.Route("/p", {200, "x"});
    EXPECT_EQ(CurlDownloadToFile(server.Url("/p"), dir.Str("no_such_folder/pkg.exe")), -1);
    EXPECT_TRUE(server.Requests().empty());  // nothing fetched without a file to write to
}

}  // namespace
