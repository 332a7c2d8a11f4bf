#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "qxa_setup_net/download/download_engines.h"
#include "test_http_server.h"

namespace {

TEST(CurlDownloadPosix, AFailedWriteAbortsTheTransfer) {
    // /dev/full opens for writing and refuses every write with "no space left".
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    TestHttpServer server;
    ASSERT_TRUE(server.Running());
    server.Route("/p", {200, std::string(256 * 1024, 'x')});
    EXPECT_EQ(CurlDownloadToFile(server.Url("/p"), HString(u"/dev/full")), -23);  // CURLE_WRITE_ERROR
}

}  // namespace
