/*
 * Exercises the HFile helpers and HFileReader against real files in a TestTempDir folder.
 * WriteBytes writes the raw content and H shortens HString literals. The tests cover path
 * normalisation and long-path prefixes, folder creation, existence and attribute clearing,
 * deletion, renaming, fresh names, tree deletion including paths over 300 units, whole-file reads
 * and writes, writes at an offset, size reservation, file times and the chunked reader. Each
 * expectation pins an exact result code, so changing a code shows up here.
 */
#include "hfile.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "hfilereader.h"
#include "hfilesys.h"
#include "test_tempdir.h"

namespace {

namespace fs = std::filesystem;

void WriteBytes(const fs::path& p, const std::string& bytes) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << bytes;
}

HString H(const char16_t* s) { return HString(s); }

TEST(HFilePath, NormaliseTurnsSlashesAndExpandsVariables) {
    // The string has static storage so it stays alive, because POSIX putenv makes the string
    // itself part of the environment rather than copying it.
    static char set[] = "FERNCAST_TEST_DIR=C:\\base dir";
    ASSERT_EQ(0, putenv(set));
    EXPECT_EQ(H(u"C:\\a\\b\\c.txt"), HFile::NormalizePath(H(u"C:/a/b\\c.txt")));
    // Expansion happens after "/" has become "\", so the result ends in "\x".
    EXPECT_EQ(H(u"C:\\base dir\\x"), HFile::NormalizePath(H(u"%FERNCAST_TEST_DIR%/x")));
    // Unknown names stay as written, and so does a text whose expansion would be too long.
    EXPECT_EQ(H(u"%FERNCAST_NO_SUCH_VAR%\\x"), HFile::NormalizePath(H(u"%FERNCAST_NO_SUCH_VAR%/x")));
    HString many;
    // 100 copies would expand to 1,100 units ("C:\base dir" is 11 units long), which is over
    // kMaxExpandedPath of 1024, so the expansion fails and the text returns unchanged.
    for (int i = 0; i < 100; ++i) many += H(u"%FERNCAST_TEST_DIR%");
    EXPECT_EQ(many, HFile::NormalizePath(many));
}

TEST(HFilePath, LongPathPrefixes) {
    // 270 units put every prefixed case over kLongPathLength (260), while "C:\short" stays below
    // it.
    const HString long_tail(std::u16string(270, u'x'));
    struct {
        HString path;
        HString for_delete;
        HString for_move;
    } cases[] = {
        {H(u"C:\\short"), H(u"C:\\short"), H(u"C:\\short")},
        {H(u"C:\\") + long_tail, H(u"\\??\\C:\\") + long_tail, H(u"\\\\?\\C:\\") + long_tail},
        {H(u"\\\\?\\C:\\") + long_tail, H(u"\\\\?\\C:\\") + long_tail, H(u"\\\\?\\C:\\") + long_tail},
        {H(u"\\??\\C:\\") + long_tail, H(u"\\??\\C:\\") + long_tail, H(u"\\??\\C:\\") + long_tail},
        {H(u"\\\\server\\share\\") + long_tail, H(u"\\??\\UNC\\server\\share\\") + long_tail,
         H(u"\\\\?\\UNC\\server\\share\\") + long_tail},
        {H(u"relative\\") + long_tail, H(u"relative\\") + long_tail, H(u"relative\\") + long_tail},
    };
    // Failure messages print only the first 30 units of the long paths.
    for (const auto& c : cases) {
        EXPECT_EQ(c.for_delete, HFile::WithDeletePrefix(c.path)) << c.path.Left(30).ToUtf8();
        EXPECT_EQ(c.for_move, HFile::WithLongPathPrefix(c.path)) << c.path.Left(30).ToUtf8();
    }
}

TEST(HFileFolders, CreateFolderTreeMakesEveryLevel) {
    TestTempDir dir;
    // Mixed separators and a trailing one must still give all four levels a, b, c and d.
    EXPECT_EQ(0, HFile::CreateFolderTree(dir.Str() + H(u"/a/b\\c/d/")));
    bool folder = false;
    EXPECT_TRUE(HFile::Exists(dir.Str() + H(u"\\a\\b\\c\\d"), &folder));
    EXPECT_TRUE(folder);
    // The "." level already exists, so only e is created, and it lands directly under a.
    EXPECT_EQ(0, HFile::CreateFolderTree(dir.Str() + H(u"\\a\\.\\e")));
    EXPECT_TRUE(HFile::Exists(dir.Str() + H(u"\\a\\e")));
    // "\\" alone, and "//" once normalised to "\\", have no folder to create and give -1.
    EXPECT_EQ(-1, HFile::CreateFolderTree(H(u"\\\\")));
    EXPECT_EQ(-1, HFile::CreateFolderTree(H(u"//")));
    // A parent that cannot be made (a file is in the way) still gives 0; the caller checks.
    WriteBytes(dir.path() / "file", "x");
    // Creating a folder under a file fails silently, so callers confirm the result with Exists, as
    // the next line does.
    EXPECT_EQ(0, HFile::CreateFolderTree(dir.Str() + H(u"\\file\\sub")));
    EXPECT_FALSE(HFile::Exists(dir.Str() + H(u"\\file\\sub")));
}

TEST(HFileFolders, ExistsSizeAndEnsureFile) {
    TestTempDir dir;
    WriteBytes(dir.path() / "f", "12345");
    bool folder = true;
    EXPECT_TRUE(HFile::Exists(dir.Str("f"), &folder));
    EXPECT_FALSE(folder);
    EXPECT_EQ(5, HFile::GetSize(dir.Str("f")));
    // On a folder, GetSize returns the size attribute, expected here to be 0 rather than -1.
    EXPECT_EQ(0, HFile::GetSize(dir.Str()));
    EXPECT_EQ(-1, HFile::GetSize(dir.Str("none")));
    EXPECT_FALSE(HFile::Exists(dir.Str("none"), &folder));

    EXPECT_EQ(-1, HFile::EnsureFile(HString()));
    EXPECT_EQ(0, HFile::EnsureFile(dir.Str("f")));
    // kOpenAlways keeps existing content, so the size stays 5.
    EXPECT_EQ(5, HFile::GetSize(dir.Str("f")));  // an existing file is left alone
    EXPECT_EQ(0, HFile::EnsureFile(dir.Str("new")));
    EXPECT_EQ(0, HFile::GetSize(dir.Str("new")));
    // Missing parent folders are not created, so the second Exists check fails and gives -2.
    EXPECT_EQ(-2, HFile::EnsureFile(dir.Str("no/folder/new")));

    uint64_t free_bytes = 0;
    EXPECT_TRUE(HFile::GetFreeBytes(dir.Str(), free_bytes));
    EXPECT_GT(free_bytes, 0u);
}

TEST(HFileAttributes, ClearReadOnlyAndHidden) {
    TestTempDir dir;
    WriteBytes(dir.path() / "f", "x");
    // The attribute is set through the system layer, so the test starts from a known state.
    ASSERT_TRUE(hfilesys::SetReadOnly(dir.Str("f"), true));
    hfilesys::Attributes a;
    ASSERT_TRUE(hfilesys::GetAttributes(dir.Str("f"), a));
    EXPECT_TRUE(a.mb_read_only);
    EXPECT_EQ(0, HFile::ClearReadOnly(dir.Str("f")));
    ASSERT_TRUE(hfilesys::GetAttributes(dir.Str("f"), a));
    EXPECT_FALSE(a.mb_read_only);
    EXPECT_EQ(0, HFile::ClearReadOnly(dir.Str("f")));  // already clear
    // A file that was never hidden already has the attribute clear, so the result is 0 without a
    // change.
    EXPECT_EQ(0, HFile::ClearHidden(dir.Str("f")));
    // The result is -1 and not -100 because the attributes cannot be read and Exists confirms the
    // path is missing.
    EXPECT_EQ(-1, HFile::ClearReadOnly(dir.Str("none")));
    EXPECT_EQ(-1, HFile::ClearHidden(dir.Str("none")));
}

TEST(HFileDelete, DeleteAndMove) {
    TestTempDir dir;
    WriteBytes(dir.path() / "a", "a");
    WriteBytes(dir.path() / "b", "b");
    fs::create_directory(dir.path() / "d");
    EXPECT_FALSE(HFile::Move(dir.Str("a"), dir.Str("b")));  // the target exists
    EXPECT_TRUE(HFile::Move(dir.Str("a"), dir.Str("c")));
    EXPECT_EQ("a", TestTempDir::ReadAll(dir.path() / "c"));
    EXPECT_FALSE(HFile::Delete(dir.Str("d")));  // never a folder
    EXPECT_TRUE(HFile::Delete(dir.Str("c")));
    EXPECT_FALSE(HFile::Exists(dir.Str("c")));
    EXPECT_FALSE(HFile::Delete(dir.Str("c")));
}

TEST(HFileDelete, FreshNameGoesIntoTheFileName) {
    const HString a = HFile::FreshName(H(u"C:\\dir\\setup.exe"));
    EXPECT_TRUE(a.StartsWith(H(u"C:\\dir\\setup.")));
    EXPECT_TRUE(a.EndsWith(H(u".RAND.exe")));
    // "<seconds>.<tick>.<number>" between the two.
    const std::vector<HString> parts = a.Mid(13, a.Length() - 13 - 9).Split(H(u"."));
    ASSERT_EQ(3u, parts.size());
    for (const HString& p : parts) EXPECT_TRUE(p.IsDigits() && !p.IsEmpty()) << p.ToUtf8();
    // The random part is 10 plus a value below 60000, hence the bounds 10 and 60009.
    EXPECT_GE(parts[2].ToInt64(), 10);
    EXPECT_LE(parts[2].ToInt64(), 60009);
    // A "." in a folder name does not count.
    const HString b = HFile::FreshName(H(u"C:\\dir.v2\\setup"));
    EXPECT_TRUE(b.StartsWith(H(u"C:\\dir.v2\\setup.")));
    EXPECT_TRUE(b.EndsWith(H(u".RAND")));
}

TEST(HFileDelete, RobustDelete) {
    TestTempDir dir;
    WriteBytes(dir.path() / "ro.txt", "x");
    ASSERT_TRUE(hfilesys::SetReadOnly(dir.Str("ro.txt"), true));
    EXPECT_EQ(0, HFile::RobustDelete(dir.Str("ro.txt")));
    EXPECT_FALSE(HFile::Exists(dir.Str("ro.txt")));

    // A name that cannot be deleted (here a folder) is renamed away to free the name.
    fs::create_directory(dir.path() / "busy.dat");
    // Delete fails on a folder, so RobustDelete falls back to renaming it, and exactly one renamed
    // entry must remain.
    EXPECT_EQ(0, HFile::RobustDelete(dir.Str("busy.dat")));
    EXPECT_FALSE(HFile::Exists(dir.Str("busy.dat")));
    int renamed = 0;
    for (const auto& e : fs::directory_iterator(dir.path())) {
        const std::string name = e.path().filename().string();
        if (name.starts_with("busy.") && name.ends_with(".RAND.dat")) ++renamed;
    }
    EXPECT_EQ(1, renamed);

    fs::create_directory(dir.path() / "x.RAND.dat");
    // The name already holds ".RAND.", so after the failed delete no rename is tried.
    EXPECT_EQ(-2, HFile::RobustDelete(dir.Str("x.RAND.dat")));
    // A missing path fails both the delete and the rename.
    EXPECT_EQ(-1, HFile::RobustDelete(dir.Str("none")));
}

TEST(HFileDelete, DeleteTreeRemovesEverything) {
    TestTempDir dir;
    fs::create_directories(dir.path() / "t" / "a" / "b");
    WriteBytes(dir.path() / "t" / "a" / "b" / "f", "x");
    WriteBytes(dir.path() / "t" / "ro", "x");
    // The read-only file checks that DeleteTree clears the attribute before it deletes.
    ASSERT_TRUE(hfilesys::SetReadOnly(dir.Str("t/ro"), true));
    EXPECT_EQ(0, HFile::DeleteTree(dir.Str("t")));
    EXPECT_FALSE(fs::exists(dir.path() / "t"));
    EXPECT_EQ(0, HFile::DeleteTree(dir.Str("t")));  // nothing there: nothing to do
    WriteBytes(dir.path() / "single", "x");
    EXPECT_EQ(0, HFile::DeleteTree(dir.Str("single")));
    EXPECT_FALSE(fs::exists(dir.path() / "single"));
}

TEST(HFileDelete, LongPathsWork) {
    TestTempDir dir;
    HString deep = dir.Str();
    // Twelve levels of 30 units push the path past 300 units, over kLongPathLength, so the
    // prefixed forms are used.
    for (int i = 0; i < 12; ++i) deep += H(u"\\") + HString(std::u16string(30, static_cast<char16_t>(u'a' + i)));
    ASSERT_GT(deep.Length(), 300);
    EXPECT_EQ(0, HFile::CreateFolderTree(deep));
    ASSERT_TRUE(HFile::Exists(deep));
    const HString file = deep + H(u"\\file.bin");
    EXPECT_EQ(0, HFile::EnsureFile(file));
    EXPECT_EQ(0, HFile::WriteAtOffset(file, "abc", 3, 0));
    EXPECT_EQ(3, HFile::GetSize(file));
    EXPECT_TRUE(HFile::Move(file, deep + H(u"\\moved.bin")));
    EXPECT_TRUE(HFile::Delete(deep + H(u"\\moved.bin")));
    // Deleting the first level removes the whole deep tree below it.
    EXPECT_EQ(0, HFile::DeleteTree(dir.Str() + H(u"\\") + HString(std::u16string(30, u'a'))));
    EXPECT_FALSE(HFile::Exists(deep));
}

TEST(HFileData, WholeFileReadPadsWithZeros) {
    TestTempDir dir;
    WriteBytes(dir.path() / "f", std::string("ab\0c", 4));
    std::vector<uint8_t> buffer;
    int64_t length = -1;
    ASSERT_EQ(0, HFile::ReadWholeFile(dir.Str("f"), buffer, length));
    EXPECT_EQ(4, length);
    // 4 data bytes plus 10 zero bytes of padding.
    ASSERT_EQ(14u, buffer.size());
    EXPECT_EQ(0, std::memcmp(buffer.data(), "ab\0c\0\0\0\0\0\0\0\0\0\0", 14));
    WriteBytes(dir.path() / "empty", "");
    EXPECT_EQ(-13, HFile::ReadWholeFile(dir.Str("empty"), buffer, length));
    EXPECT_EQ(-11, HFile::ReadWholeFile(dir.Str("none"), buffer, length));
    EXPECT_EQ(-11, HFile::ReadWholeFile(dir.Str(), buffer, length));  // a folder

    HString text(u"stale");
    EXPECT_EQ(0, HFile::ReadTextFile(dir.Str("empty"), text));
    EXPECT_TRUE(text.IsEmpty());
    // Written through ToAnsi, so the FromAnsi conversion in ReadTextFile must bring back the same
    // text.
    WriteBytes(dir.path() / "t", HString(u"caf\u00E9").ToAnsi());
    EXPECT_EQ(0, HFile::ReadTextFile(dir.Str("t"), text));
    EXPECT_EQ(H(u"caf\u00E9"), text);
    EXPECT_EQ(-11, HFile::ReadTextFile(dir.Str("none"), text));
}

TEST(HFileData, WriteWholeFileTruncates) {
    TestTempDir dir;
    WriteBytes(dir.path() / "f", "a longer old content");
    EXPECT_EQ(0, HFile::WriteWholeFile(dir.Str("f"), "new", 3));
    EXPECT_EQ("new", TestTempDir::ReadAll(dir.path() / "f"));
    // A null buffer is accepted with length 0, because WriteWholeFile returns before Write.
    EXPECT_EQ(0, HFile::WriteWholeFile(dir.Str("f"), nullptr, 0));
    EXPECT_EQ("", TestTempDir::ReadAll(dir.path() / "f"));
    EXPECT_NE(0, HFile::WriteWholeFile(dir.Str("no/folder/f"), "x", 1));
}

TEST(HFileData, WriteAtOffset) {
    TestTempDir dir;
    WriteBytes(dir.path() / "f", "0123456789");
    EXPECT_EQ(0, HFile::WriteAtOffset(dir.Str("f"), "ab", 2, 3));
    EXPECT_EQ("012ab56789", TestTempDir::ReadAll(dir.path() / "f"));
    EXPECT_EQ(0, HFile::WriteAtOffset(dir.Str("f"), std::vector<uint8_t>{'X', 'Y'}, 12));
    // Offset 12 is two bytes past the old end at 10, so the gap reads back as zeros.
    EXPECT_EQ(std::string("012ab56789\0\0XY", 14), TestTempDir::ReadAll(dir.path() / "f"));
    EXPECT_EQ(-100, HFile::WriteAtOffset(dir.Str("f"), "ab", 0, 0));
    EXPECT_EQ(-100, HFile::WriteAtOffset(dir.Str("f"), nullptr, 2, 0));
    EXPECT_EQ(-100, HFile::WriteAtOffset(dir.Str("f"), "ab", 2, -1));
    // An empty vector gives -100 before its data pointer is used.
    EXPECT_EQ(-100, HFile::WriteAtOffset(dir.Str("f"), std::vector<uint8_t>{}, 0));
    EXPECT_EQ(-3, HFile::WriteAtOffset(dir.Str("none"), "ab", 2, 0));  // never creates the file
    EXPECT_FALSE(fs::exists(dir.path() / "none"));
}

TEST(HFileData, SetFileSizeReservesTheFile) {
    TestTempDir dir;
    WriteBytes(dir.path() / "f", "old content");
    // 3 MiB + 5 is 3,145,733 bytes.
    EXPECT_EQ(0, HFile::SetFileSize(dir.Str("f"), 3 * 1024 * 1024 + 5));
    EXPECT_EQ(3 * 1024 * 1024 + 5, HFile::GetSize(dir.Str("f")));
    std::vector<uint8_t> buffer;
    int64_t length = 0;
    ASSERT_EQ(0, HFile::ReadWholeFile(dir.Str("f"), buffer, length));
    EXPECT_EQ(0, buffer[0]);  // truncated first: the old content is gone
    EXPECT_EQ(-100, HFile::SetFileSize(dir.Str("f"), 0));
    // The file would be created, but its folder would not, so opening fails with -9.
    EXPECT_EQ(-9, HFile::SetFileSize(dir.Str("no/folder/f"), 10));
}

TEST(HFileData, FileTimesRoundTrip) {
    TestTempDir dir;
    WriteBytes(dir.path() / "f", "x");
    HFile::FileTimes t;
    t.mi_last_write = 1500000000;
    t.mi_last_access = 1500000100;
    t.mi_creation = 1400000000;
    ASSERT_EQ(0, HFile::SetFileTimes(dir.Str("f"), t));
    HFile::FileTimes back;
    ASSERT_EQ(0, HFile::GetFileTimes(dir.Str("f"), back));
    EXPECT_EQ(1500000000, back.mi_last_write);
    EXPECT_EQ(1500000100, back.mi_last_access);
    // Creation time is only checked to be positive, because POSIX keeps its own creation time.
    EXPECT_GT(back.mi_creation, 0);
    EXPECT_EQ(-1, HFile::GetFileTimes(dir.Str("none"), back));
    EXPECT_EQ(-1, HFile::SetFileTimes(dir.Str("none"), t));
}

TEST(HFileReaderTest, ReadsInBoundedChunksUntilAShortRead) {
    TestTempDir dir;
    std::string content;
    for (int i = 0; i < 50; ++i) content += static_cast<char>('a' + i % 26);
    WriteBytes(dir.path() / "f", content);

    HFileReader reader(dir.Str("f"));
    // A 7-byte chunk forces several reads: 21 bytes take three full chunks, and a request for 79
    // bytes with 29 left stops at the short read.
    reader.mi_chunk = 7;
    ASSERT_EQ(0, reader.Open());
    EXPECT_EQ(50, reader.Size());
    EXPECT_EQ(-1, reader.Open());  // already open
    std::string buffer(100, '\0');
    EXPECT_EQ(21, reader.ReadLarge(buffer.data(), 21));  // three full chunks
    EXPECT_EQ(29, reader.ReadLarge(buffer.data() + 21, 79));  // stops at the short read
    EXPECT_EQ(content, buffer.substr(0, 50));
    EXPECT_EQ(0, reader.Read(buffer.data(), 10));  // at the end
    EXPECT_EQ(0, reader.Seek(45));
    EXPECT_EQ(5, reader.Read(buffer.data(), 10));
    // While the reader is open, a null buffer or a negative length is refused with -1.
    EXPECT_EQ(-1, reader.ReadLarge(nullptr, 5));
    EXPECT_EQ(-1, reader.ReadLarge(buffer.data(), -5));
    reader.Close();
    // After Close, ReadLarge gives -1 and Read gives -2.
    EXPECT_EQ(-1, reader.ReadLarge(buffer.data(), 5));
    EXPECT_EQ(-2, reader.Read(buffer.data(), 5));

    HFileReader missing(dir.Str("none"));
    // A missing file gives -2, and a reader with no name gives -1.
    EXPECT_EQ(-2, missing.Open());
    HFileReader unnamed;
    EXPECT_EQ(-1, unnamed.Open());
}

}  // namespace
