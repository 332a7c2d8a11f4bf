/*
 * Tests HLog's enable gate, exact line layout, long-line cutting, file rotation, location and size
 * checks, level filtering, console echo and concurrent writing. LogFixture gives each test a log
 * in its own temporary folder with base name "t", a fixed clock and thread id 812, so whole
 * headers can be compared character by character. Files are read back as UTF-16LE units. Tests
 * that change the process-wide gate sources through HLog::SetGateSources reset them before they
 * end.
 */
#include "hlog.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <thread>
#include <vector>

#include "test_tempdir.h"

namespace {

namespace fs = std::filesystem;

// Only the part after the last folder appears in headers, padded to 20 characters. This name has
// 18 characters, so two blanks follow it.
const HString kSource(u"C:\\build\\qxa_setup_net\\thread_install.cpp");

// A log in its own temporary folder with a fixed clock and thread id.
class LogFixture : public ::testing::Test {
protected:
    void SetUp() override {
        // SetLocation returns 0 on success. Base name "t" gives t_0.log (current), t_1.log and
        // t_2.log, which File builds from the suffix.
        ASSERT_EQ(log.SetLocation(dir.Str(), u"t"), 0);
        // Replaces the system clock so every header carries the same date and time. Returning true
        // means the conversion succeeded.
        log.SetTimeSource([](HLogTime& t) {
            t = HLogTime{2024, 3, 5, 7, 8, 9};
            return true;
        });
        log.SetThreadIdSource([] { return 812u; });
    }
    // Begin returns a line that already holds its header, text is streamed into it, and Commit
    // hands it back to the log for writing. The default sourceLine 7 shows up as [0007].
    void Write(int level, const HString& text, int sourceLine = 7) {
        auto line = log.Begin(level, kSource, sourceLine);
        *line << text;
        log.Commit(std::move(line));
    }
    fs::path File(const char* suffix) const { return dir.path() / (std::string("t") + suffix); }
    // The file's bytes as UTF-16LE units.
    static std::u16string Units(const std::string& bytes) {
        std::u16string r;
        // Pairs bytes little-endian, so FF FE becomes unit 0xFEFF. An odd trailing byte is ignored
        // because the loop needs i + 1 < size.
        for (size_t i = 0; i + 1 < bytes.size(); i += 2)
            r.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                              (static_cast<unsigned char>(bytes[i + 1]) << 8)));
        return r;
    }
    std::u16string Text(const char* suffix = "_0.log") const { return Units(TestTempDir::ReadAll(File(suffix))); }

    TestTempDir dir;
    HLog log;
};

TEST_F(LogFixture, GateClosedWritesNothingUntilForceEnable) {
    // No mark file and no shared switch here: the gate refuses.
    ASSERT_FALSE(log.MarkPresent());
    // With the gate closed the line still exists, but it refuses text, and Commit neither writes
    // it nor counts it.
    auto line = log.Begin(1, kSource, 1);
    EXPECT_FALSE(line->IsEnabled());
    *line << u"dropped";
    EXPECT_TRUE(line->IsEmpty());
    log.Commit(std::move(line));
    EXPECT_EQ(log.LineCounter(), 0);
    // No file is created at all, not even one holding only the byte order mark.
    EXPECT_FALSE(fs::exists(File("_0.log")));

    log.ForceEnable();
    Write(1, u"kept");
    EXPECT_TRUE(fs::exists(File("_0.log")));
}

TEST_F(LogFixture, HeaderIsExact) {
    log.ForceEnable();
    Write(3, u"hello");
    Write(1, u"second", 1234);
    EXPECT_EQ(Text(),
              u"\uFEFF"
              u"[1][2024-03-05][07:08:09][T00812][thread_install.cpp  ][0007][I]hello\r\n"
              u"[2][2024-03-05][07:08:09][T00812][thread_install.cpp  ][1234][E]second\r\n");
    const std::string bytes = TestTempDir::ReadAll(File("_0.log"));
    ASSERT_GE(bytes.size(), 2u);
    EXPECT_EQ(bytes.substr(0, 2), "\xFF\xFE");  // byte order mark once, at the start
}

TEST_F(LogFixture, FailedClockShowsZeroDate) {
    log.ForceEnable();
    // The header is read straight from the begun line, which already carries counter 1. "x.cpp" is
    // 5 characters plus 15 blanks, and level 2 prints W.
    log.SetTimeSource([](HLogTime&) { return false; });
    auto line = log.Begin(2, u"x.cpp", 3);
    EXPECT_EQ(*line, HString(u"[1][0000-01-01][00:00:00][T00812][x.cpp               ][0003][W]"));
}

TEST(HLogStatic, ShortSourceName) {
    struct Case { const char16_t* path; const char16_t* expected; };
    const Case cases[] = {
        {u"hstring_a.cpp", u"hstring_a.cpp       "},                       // 13 characters + 7 blanks
        {u"abcdefghijklmno.cpp", u"abcdefghijklmno.cpp "},                 // 19 + 1 blank
        {u"C:\\src\\x/abcdefghijklmno.cpp", u"abcdefghijklmno.cpp "},      // folders in front
        {u"/home/b/abcdefghijklmnopqrstu.cpp", u"abcdefghijklmnopqrst"},   // 25 characters: first 20
        {u"", u"                    "},
    };
    // In each case the result is 20 characters: the name after the last slash or backslash, padded
    // with blanks or cut to its first 20.
    for (const auto& c : cases) EXPECT_EQ(HLog::ShortSourceName(c.path), HString(c.expected)) << HString(c.path).ToUtf8();
}

TEST_F(LogFixture, LongLinesAreCutAt2048) {
    log.ForceEnable();
    // 3000 characters exceed the 2048-character limit, which includes the header. The line is cut
    // there, and "...(cut by log sys)" plus CRLF (21 units) replace the line end, giving 2069
    // units.
    Write(3, HString(std::u16string(3000, u'x')));
    // substr(1) drops the byte order mark.
    std::u16string text = Text().substr(1);
    ASSERT_EQ(text.size(), 2048u + 21u);
    EXPECT_EQ(text.substr(2048), u"...(cut by log sys)\r\n");
    EXPECT_EQ(text.substr(0, 2), u"[1");
    EXPECT_EQ(text[2047], u'x');

    // A line of exactly 2,048 characters (header included) is kept whole.
    const int headerLength = log.Begin(3, kSource, 7)->Length();  // numbered 2, same width
    // 2048 minus the header length makes the whole line exactly 2048 characters, the boundary case
    // that gets only CRLF added.
    Write(3, HString(std::u16string(static_cast<size_t>(2048 - headerLength), u'y')));
    std::u16string all = Text();
    // Skips the mark and the first, cut line (1 + 2048 + 21 units).
    const std::u16string second = all.substr(1 + 2048 + 21);
    EXPECT_EQ(second.size(), 2048u + 2u);
    EXPECT_EQ(second.substr(2048), u"\r\n");
}

TEST_F(LogFixture, ConsoleEchoPrintsTheLine) {
    log.ForceEnable();
    log.SetConsoleEcho(true);
    ::testing::internal::CaptureStdout();
    Write(3, u"echoed");
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("[I]echoed"), std::string::npos) << out;
    EXPECT_NE(Text().find(u"[I]echoed\r\n"), std::u16string::npos);
}

TEST_F(LogFixture, NoByteOrderMarkOnNonEmptyFile) {
    log.ForceEnable();
    { std::ofstream(File("_0.log"), std::ios::binary) << std::string("A\0", 2); }
    Write(3, u"z");
    const std::string bytes = TestTempDir::ReadAll(File("_0.log"));
    EXPECT_EQ(bytes.substr(0, 4), std::string("A\0[\0", 4));
}

TEST_F(LogFixture, RotatesAfterTheLineThatFindsTheFileFull) {
    log.ForceEnable();
    // 1000 is the smallest accepted maximum.
    ASSERT_EQ(log.SetMaxFileSize(1000), 0);
    { std::ofstream(File("_0.log"), std::ios::binary) << std::string(998, 'c'); }
    { std::ofstream(File("_1.log"), std::ios::binary) << "old1"; }
    { std::ofstream(File("_2.log"), std::ios::binary) << "old2"; }

    // The size is checked before writing. 998 < 1000, so the line is appended and nothing rotates,
    // leaving the file at or above 1000 bytes.
    Write(3, u"a");  // finds 998 bytes: appended, no rotation
    EXPECT_EQ(TestTempDir::ReadAll(File("_1.log")), "old1");
    const auto before = fs::file_size(File("_0.log"));
    ASSERT_GE(before, 1000u);

    // The line still goes into the full file. Then _1 moves to _2 (old2 is gone) and _0 becomes
    // _1, with no _0 left until the next line.
    Write(3, u"b");  // finds >= 1000 bytes: still appended, then rotation
    EXPECT_FALSE(fs::exists(File("_0.log")));
    EXPECT_EQ(TestTempDir::ReadAll(File("_2.log")), "old1");
    const std::string rotated = TestTempDir::ReadAll(File("_1.log"));
    EXPECT_EQ(rotated.substr(0, 998), std::string(998, 'c'));        // the former current file
    EXPECT_GT(rotated.size(), before);                               // with the "b" line appended
    const std::u16string tail = Units(rotated.substr(before));
    EXPECT_EQ(tail.substr(tail.size() - 4), u"]b\r\n");

    // The next line creates a new _0, starting with FF FE.
    Write(3, u"c");  // a fresh current file, with its mark
    const std::string fresh = TestTempDir::ReadAll(File("_0.log"));
    EXPECT_EQ(fresh.substr(0, 2), "\xFF\xFE");
}

TEST_F(LogFixture, SetLocationValidatesAndKeepsOldNames) {
    const HString oldCurrent = log.CurrentFile();
    // A 201-character folder, an empty base name, an empty folder and a 61-character base name are
    // each refused with -1. The earlier file names stay unchanged.
    EXPECT_EQ(log.SetLocation(HString(std::u16string(201, u'd')), u"x"), -1);
    EXPECT_EQ(log.SetLocation(dir.Str(), u""), -1);
    EXPECT_EQ(log.SetLocation(u"", u"x"), -1);
    EXPECT_EQ(log.SetLocation(dir.Str(), HString(std::u16string(61, u'b'))), -1);
    EXPECT_EQ(log.CurrentFile(), oldCurrent);

    // Missing parents are created; a backslash is appended.
    const HString nested = dir.Str() + u"\\a\\b\\c";
    // Creates a, b and c, and stores the folder with a trailing backslash, so names become folder
    // + "\\" + base + "_N.log".
    ASSERT_EQ(log.SetLocation(nested, u"n"), 0);
    EXPECT_TRUE(fs::is_directory(dir.path() / "a" / "b" / "c"));
    EXPECT_EQ(log.CurrentFile(), nested + u"\\n_0.log");
    EXPECT_EQ(log.PreviousFile(), nested + u"\\n_1.log");
    EXPECT_EQ(log.OldestFile(), nested + u"\\n_2.log");
    // The forward slash comes back as a backslash: ".\\dot_0.log".
    ASSERT_EQ(log.SetLocation(u"./", u"dot"), 0);
    EXPECT_EQ(log.CurrentFile(), HString(u".\\dot_0.log"));
}

TEST(HLogStatic, SetMaxFileSizeRange) {
    HLog log;
    struct Case { int64_t bytes; int result; };
    // 1000 and 20,000,000,000 are the accepted bounds. 999, one above the upper bound and
    // negatives are refused, and a refusal keeps the previous maximum.
    const Case cases[] = {{999, -1}, {20000000001LL, -1}, {-1, -1}, {1000, 0}, {20000000000LL, 0}, {10485760, 0}};
    for (const auto& c : cases) {
        const int64_t before = log.MaxFileSize();
        EXPECT_EQ(log.SetMaxFileSize(c.bytes), c.result) << c.bytes;
        EXPECT_EQ(log.MaxFileSize(), c.result == 0 ? c.bytes : before) << c.bytes;
    }
}

TEST_F(LogFixture, LevelFilteringDoesNotAdvanceTheCounter) {
    log.ForceEnable();
    // At the default level 3, levels 4, 0, 5 and -1 are all filtered, with no count and no file.
    for (int level : {4, 0, 5, -1}) {
        auto line = log.Begin(level, kSource, 1);
        EXPECT_FALSE(line->IsEnabled()) << level;
        log.Commit(std::move(line));
    }
    EXPECT_EQ(log.LineCounter(), 0);
    EXPECT_FALSE(fs::exists(File("_0.log")));
    log.SetLevel(4);
    Write(4, u"debug");
    EXPECT_EQ(log.LineCounter(), 1);
    // Level 0 on the log: a begun line is still dropped at commit.
    auto pending = log.Begin(1, kSource, 1);
    // The level is checked again at Commit. The line begun at level 3 is dropped once the log is
    // set to 0, so no [2] appears.
    log.SetLevel(0);
    log.Commit(std::move(pending));
    EXPECT_EQ(Text().find(u"[2]"), std::u16string::npos);
}

TEST_F(LogFixture, CallSiteMacroRecordsThisFileAndLine) {
    log.ForceEnable();
    // HLOG_TO records this file's name and its own source line, hence __LINE__ + 1. HString(42)
    // and HString(true) print "42" and "true".
    const int line = __LINE__ + 1;
    HLOG_TO(log, 3) << u"value " << HString(42) << u", " << HString(true);
    char expected[64];
    // "hlog_test.cpp" has 13 characters, padded with 7 blanks to 20.
    std::snprintf(expected, sizeof expected, "[hlog_test.cpp       ][%04d][I]value 42, true\r\n", line);
    const std::u16string text = Text();
    EXPECT_NE(text.find(HString::FromBytes(expected).str()), std::u16string::npos) << HString(text).ToUtf8();
}

TEST_F(LogFixture, GateSourcesOpenTheGate) {
    // The shared switch byte.
    int switchValue = -1;
    // The second source returns the shared switch value, read for each line. Both -1 and 0 keep
    // the gate shut, and 1 opens it.
    HLog::SetGateSources(HLogGateSources{nullptr, [&] { return switchValue; }});
    Write(3, u"region not open");
    switchValue = 0;
    Write(3, u"switch off");
    EXPECT_FALSE(fs::exists(File("_0.log")));
    switchValue = 1;
    Write(3, u"switch on");
    EXPECT_NE(Text().find(u"switch on"), std::u16string::npos);

    // The mark under the install base root's "public" folder, found when a log is built.
    fs::create_directories(dir.path() / "root" / "public");
    { std::ofstream(dir.path() / "root" / "public" / "QXFernCastLogMark") << ""; }
    // The first source gives the install base root. The mark is looked for under its public folder
    // when a log is constructed, so only logs built afterwards, like marked, see it.
    HLog::SetGateSources(HLogGateSources{[&] { return dir.Str("root"); }, nullptr});
    HLog marked;
    EXPECT_TRUE(marked.MarkPresent());
    EXPECT_EQ(marked.MarkPath(), dir.Str("root") + u"\\public\\QXFernCastLogMark");
    // Empty sources are restored so later tests start without a root. The mark path then still
    // ends with the mark name.
    HLog::SetGateSources(HLogGateSources{});
    HLog unmarked;
    EXPECT_FALSE(unmarked.MarkPresent());
    EXPECT_TRUE(unmarked.MarkPath().EndsWith(u"QXFernCastLogMark"));
}

TEST_F(LogFixture, ConcurrentLinesAreAllWrittenWithDistinctNumbers) {
    log.ForceEnable();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            // 4 threads × 50 lines = 200 lines.
            for (int i = 0; i < 50; ++i) HLOG_TO(log, 3) << u"line";
        });
    for (auto& t : threads) t.join();
    const std::u16string text = Text().substr(1);
    std::set<int64_t> numbers;
    // Each number is read after the opening bracket. 200 distinct values with a maximum of 200
    // show one increment per line, none lost or repeated.
    for (const HString& line : HString(text).Split(u"\r\n")) numbers.insert(line.Mid(1).ToInt64());
    EXPECT_EQ(numbers.size(), 200u);
    EXPECT_EQ(*numbers.rbegin(), 200);
}

TEST(HLogStatic, ProcessLogDefaultsToTheExecutable) {
    // Process returns the same instance on every call. It defaults to the executable's name
    // without extension, level 3, a maximum of 5,000,000 bytes and an active gate.
    HLog& log = HLog::Process();
    EXPECT_EQ(&log, &HLog::Process());
    EXPECT_TRUE(log.BaseName().StartsWith(u"ferncast"));    // the test program's name
    EXPECT_FALSE(log.BaseName().Contains(u"."));            // without its extension
    EXPECT_EQ(log.CurrentFile(), log.Directory() + log.BaseName() + u"_0.log");
    EXPECT_TRUE(log.Directory().EndsWith(u"/") || log.Directory().EndsWith(u"\\"));
    EXPECT_EQ(log.Level(), 3u);
    EXPECT_EQ(log.MaxFileSize(), 5000000);
    EXPECT_TRUE(log.GateActive());
}

}  // namespace
