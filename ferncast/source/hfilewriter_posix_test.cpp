/*
 * Checks that on POSIX, Open restores a missing owner write bit and appends to a file set to 0444.
 */
#include "hfilewriter.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "test_tempdir.h"

namespace {

TEST(HFileWriterPosix, ReadOnlyFileIsOpenedAfterClearingTheAttribute) {
    // Root would succeed on the first open, so the retry path would never run.
    if (::geteuid() == 0) GTEST_SKIP() << "root ignores permission bits";
    TestTempDir dir;
    const auto p = dir.path() / "ro.bin";
    {
        HFileWriter w(dir.Str("ro.bin"));
        ASSERT_EQ(w.Open(false), 0);
        ASSERT_EQ(w.Write("old", 3), 0);
    }
    ASSERT_EQ(::chmod(p.c_str(), 0444), 0);
    HFileWriter w(dir.Str("ro.bin"));
    ASSERT_EQ(w.Open(true), 0);
    ASSERT_EQ(w.Write("+new", 4), 0);
    w.Close();
    EXPECT_EQ(TestTempDir::ReadAll(p), "old+new");
}

}  // namespace
