/*
 * Platform-independent HFileWriter tests in a temporary folder. They cover truncate versus append,
 * chunked writes, refused arguments, seeking, an open failure and backslash paths.
 */
#include "hfilewriter.h"

#include <gtest/gtest.h>

#include <string>

#include "test_tempdir.h"

namespace {

TEST(HFileWriter, CreateTruncatesAndAppendKeeps) {
    TestTempDir dir;
    HFileWriter w(dir.Str("a.bin"));
    ASSERT_EQ(w.Open(false), 0);
    ASSERT_EQ(w.Write("hello", 5), 0);
    EXPECT_EQ(w.Size(), 5);
    w.Close();
    ASSERT_EQ(w.Open(true), 0);
    EXPECT_EQ(w.Size(), 5);
    ASSERT_EQ(w.WriteBlock(" world", 6), 0);
    w.Close();
    EXPECT_EQ(TestTempDir::ReadAll(dir.path() / "a.bin"), "hello world");
    // BytesWritten counts since construction across both opens: 5 + 6 = 11.
    EXPECT_EQ(w.BytesWritten(), 11u);
    // Reopening without append truncates the file, so Size drops to 0.
    ASSERT_EQ(w.Open(false), 0);
    EXPECT_EQ(w.Size(), 0);
    ASSERT_EQ(w.Write("x", 1), 0);
    w.Close();
    EXPECT_EQ(TestTempDir::ReadAll(dir.path() / "a.bin"), "x");
}

TEST(HFileWriter, ChunkedWriteKeepsEveryByteInOrder) {
    TestTempDir dir;
    std::string data;
    // The byte pattern i*7 mod 256 makes a reordered or repeated chunk visible in the comparison.
    for (int i = 0; i < 1000; ++i) data.push_back(static_cast<char>(i * 7));
    HFileWriter w(dir.Str("c.bin"));
    w.SetChunkBytes(64);  // 15 full chunks and a remainder of 40
    ASSERT_EQ(w.Open(false), 0);
    ASSERT_EQ(w.Write(data.data(), static_cast<int64_t>(data.size())), 0);
    w.Close();
    EXPECT_EQ(TestTempDir::ReadAll(dir.path() / "c.bin"), data);
}

TEST(HFileWriter, RefusesBadArgumentsAndClosedFile) {
    TestTempDir dir;
    HFileWriter w(dir.Str("d.bin"));
    EXPECT_EQ(w.Write("x", 1), -1);       // closed
    EXPECT_EQ(w.Size(), -1);
    ASSERT_EQ(w.Open(false), 0);
    EXPECT_EQ(w.Write(nullptr, 1), -1);
    EXPECT_EQ(w.Write("x", 0), -1);
    EXPECT_EQ(w.Write("x", -5), -1);
    w.Close();
    w.Close();                            // twice is harmless
}

TEST(HFileWriter, SeekOverwritesAndNegativeGoesToEnd) {
    TestTempDir dir;
    HFileWriter w(dir.Str("s.bin"));
    ASSERT_EQ(w.Open(false), 0);
    ASSERT_EQ(w.Write("abcdef", 6), 0);
    // Seek(2) makes "XY" overwrite "cd" in place; Seek(-1) moves to the end, so "!" follows "f",
    // giving "abXYef!".
    ASSERT_EQ(w.Seek(2), 0);
    ASSERT_EQ(w.Write("XY", 2), 0);
    ASSERT_EQ(w.Seek(-1), 0);
    ASSERT_EQ(w.Write("!", 1), 0);
    w.Close();
    EXPECT_EQ(TestTempDir::ReadAll(dir.path() / "s.bin"), "abXYef!");
}

TEST(HFileWriter, OpenFailsInMissingFolder) {
    TestTempDir dir;
    // The parent folder does not exist, so Open must fail with -2 and store a nonzero system
    // error.
    HFileWriter w(dir.Str("missing") + u"\\x.bin");
    EXPECT_EQ(w.Open(false), -2);
    EXPECT_NE(w.LastError(), 0u);
    EXPECT_FALSE(w.IsOpen());
}

TEST(HFileWriter, BackslashPathsWork) {
    TestTempDir dir;
    // The backslash separator must be turned into "/" on POSIX for the file to land in the folder.
    HFileWriter w(dir.Str() + u"\\b.bin");
    ASSERT_EQ(w.Open(false), 0);
    ASSERT_EQ(w.Write("b", 1), 0);
    w.Close();
    EXPECT_EQ(TestTempDir::ReadAll(dir.path() / "b.bin"), "b");
}

}  // namespace
