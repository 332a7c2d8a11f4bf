#include "hfilewriter.h"

#include <gtest/gtest.h>
#include <windows.h>

#include "test_tempdir.h"

namespace {

TEST(HFileWriterWin, ReadOnlyFileIsOpenedAfterClearingTheAttribute) {
    TestTempDir dir;
    HString path = dir.Str("ro.bin");
    {
        HFileWriter w(path);
        ASSERT_EQ(w.Open(false), 0);
        ASSERT_EQ(w.Write("old", 3), 0);
    }
    ASSERT_TRUE(SetFileAttributesW(path.wstr(), FILE_ATTRIBUTE_READONLY));
    HFileWriter w(path);
    ASSERT_EQ(w.Open(true), 0);
    ASSERT_EQ(w.Write("+new", 4), 0);
    w.Close();
    // Windows refuses the first open and the retry clears the attribute; Wine running as root
    // opens the file at once, so only the outcome is checked here.
    EXPECT_EQ(TestTempDir::ReadAll(dir.path() / "ro.bin"), "old+new");
}

TEST(HFileWriterWin, OthersMayReadButNotWrite) {
    TestTempDir dir;
    HString path = dir.Str("shared.bin");
    HFileWriter first(path);
    ASSERT_EQ(first.Open(false), 0);
    HFileWriter second(path);
    EXPECT_EQ(second.Open(true), -2);
    EXPECT_EQ(second.LastError(), static_cast<uint32_t>(ERROR_SHARING_VIOLATION));
    HANDLE reader = CreateFileW(path.wstr(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, 0, nullptr);
    EXPECT_NE(reader, INVALID_HANDLE_VALUE);
    if (reader != INVALID_HANDLE_VALUE) CloseHandle(reader);
}

}  // namespace
