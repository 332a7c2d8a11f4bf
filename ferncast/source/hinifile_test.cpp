/*
 * Exercises HIniFile through real files in a temporary folder: byte strings are written to disk,
 * loaded, queried and saved again, and the saved bytes are compared exactly. The Loaded fixture
 * does the write-and-load step with automatic saving off, so only an explicit Saved() call
 * rewrites the file. Table-driven tests then cover parsing, the text-decoding rule, SetString
 * placement, case rules, GetInt, save failures and encoding round trips. A random-bytes run checks
 * that LoadBytes keeps its record invariant on any input.
 */
#include "hinifile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "test_tempdir.h"

namespace {

// Binary mode keeps CR, LF and zero bytes exactly as given, so each test controls the file's raw
// bytes, byte-order marks and lone line ends included.
void WriteBytes(const std::filesystem::path& p, const std::string& bytes) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// Little-endian UTF-16 bytes of a text, with an optional byte-order mark.
std::string Utf16Le(const std::u16string& text, bool bom = true) {
    // Each char16_t becomes its low byte then its high byte; for example U+4E2D gives 0x2D then
    // 0x4E.
    std::string out = bom ? std::string("\xFF\xFE") : std::string();
    for (char16_t c : text) {
        out += static_cast<char>(c & 0xFF);
        out += static_cast<char>(c >> 8);
    }
    return out;
}

// Same as Utf16Le but high byte first and always with the FE FF mark, so Load must take the
// UTF-16BE branch of DecodeText.
std::string Utf16Be(const std::u16string& text) {
    std::string out("\xFE\xFF");
    for (char16_t c : text) {
        out += static_cast<char>(c >> 8);
        out += static_cast<char>(c & 0xFF);
    }
    return out;
}

// Each instance owns its own TestTempDir, so every case writes its own a.ini, and Saved() and
// later reloads use the same path.
struct Loaded {
    TestTempDir dir;
    HIniFile ini;
    explicit Loaded(const std::string& bytes, bool trim = true) {
        WriteBytes(dir.path() / "a.ini", bytes);
        ini.mstr_path = dir.Str("a.ini");
        // Both flags are set before Load, so parsing and every later SetString follow them; with
        // auto-save off, SetString only edits memory and Saved() decides when the file is written.
        ini.mb_trim_values = trim;
        ini.mb_auto_save = false;
        // A load failure is recorded, but the fixture is still built, so the remaining checks of
        // the case still run.
        EXPECT_EQ(0, ini.Load());
    }
    std::string Saved() {
        // Returns the file's bytes as read back, so expectations compare exact encodings,
        // byte-order marks and CR LF endings.
        EXPECT_EQ(0, ini.Save());
        return TestTempDir::ReadAll(dir.path() / "a.ini");
    }
};

// One lookup and what it should give: nullptr means "not found".
struct Lookup {
    const char16_t* section;
    const char16_t* key;
    // nullptr expects GetString to return -1 and clear the value; an empty text u"" instead
    // expects 0 with an empty value, as for "k=".
    const char16_t* value;
};

struct LoadCase {
    const char* what;
    std::string bytes;
    bool trim;
    std::vector<Lookup> lookups;
};

TEST(HIniFile, LoadAndLookupTable) {
    // Notable expectations: a pair before any section cannot be found, even under the empty name;
    // the bracket text is the name untrimmed, so " Main " matches and "Main" does not; with
    // trimming off, the key keeps its trailing blank ("key "); only the first '=' splits, so the
    // URL keeps its later equals signs; the UTF-16LE text with a zero unit is built with an
    // explicit length of 15 so the zero is kept, and decoding stops there, losing k2.
    const std::vector<LoadCase> cases = {
        {"pair before any section is dropped", "a=1\r\n", true, {{u"", u"a", nullptr}}},
        {"blanks inside brackets belong to the name", "  [ Main ]  \r\nk=v\r\n", true,
         {{u"Main", u"k", nullptr}, {u" Main ", u"k", u"v"}}},
        {"key and value trimmed", "[S]\nkey = some value  \n", true, {{u"S", u"key", u"some value"}}},
        {"untrimmed value keeps its blanks", "[S]\nkey = some value  \n", false,
         {{u"S", u"key ", u" some value  "}, {u"S", u"key", nullptr}}},
        {"value keeps later equals signs", "[S]\r\nurl=http://h/p?a=b&c=d\r\n", true,
         {{u"S", u"url", u"http://h/p?a=b&c=d"}}},
        {"exact case by default", "[Main]\r\nUUID=1\r\n", true,
         {{u"main", u"UUID", nullptr}, {u"Main", u"uuid", nullptr}, {u"Main", u"UUID", u"1"}}},
        {"empty brackets are no header", "[]\r\n[S]\r\nk=v\r\n", true, {{u"S", u"k", u"v"}, {u"", u"k", nullptr}}},
        {"comment is not a pair", "[S]\r\n;k=v\r\n\tk2=x\r\n", true, {{u"S", u";k", nullptr}, {u"S", u"k2", u"x"}}},
        {"line without equals is unparsed", "[S]\r\njust text\r\nk=\r\n", true,
         {{u"S", u"just text", nullptr}, {u"S", u"k", u""}}},
        {"empty key is unparsed", "[S]\r\n=v\r\n", true, {{u"S", u"", nullptr}}},
        {"first of equal keys wins", "[S]\r\nk=1\r\nk=2\r\n", true, {{u"S", u"k", u"1"}}},
        {"sections of one name searched in turn", "[S]\r\na=1\r\n[T]\r\nb=2\r\n[S]\r\nc=3\r\n", true,
         {{u"S", u"a", u"1"}, {u"S", u"c", u"3"}, {u"T", u"c", nullptr}}},
        {"lone CR and LF both end lines", "[S]\rk=v\n\n\r\rk2=w", true, {{u"S", u"k", u"v"}, {u"S", u"k2", u"w"}}},
        {"UTF-8 with byte-order mark", "\xEF\xBB\xBF[S]\r\nk=\xE4\xB8\xAD\r\n", true, {{u"S", u"k", u"\u4E2D"}}},
        {"UTF-8 without byte-order mark", "[S]\r\nk=\xC3\xA9\r\n", true, {{u"S", u"k", u"\u00E9"}}},
        {"UTF-16LE", Utf16Le(u"[S]\r\nk=\u4E2D\r\n"), true, {{u"S", u"k", u"\u4E2D"}}},
        {"UTF-16LE ends at the first zero unit", Utf16Le(std::u16string(u"[S]\r\nk=1\r\n\0k2=2", 15)), true,
         {{u"S", u"k", u"1"}, {u"S", u"k2", nullptr}}},
        {"UTF-16BE", Utf16Be(u"[S]\r\nk=\u4E2D\r\n"), true, {{u"S", u"k", u"\u4E2D"}}},
    };
    for (const LoadCase& c : cases) {
        SCOPED_TRACE(c.what);
        Loaded l(c.bytes, c.trim);
        for (const Lookup& q : c.lookups) {
            // Seeding the output with "stale" shows that GetString overwrites it: a hit replaces
            // it and a miss must leave it empty rather than untouched.
            HString value(u"stale");
            const int rc = l.ini.GetString(HString(q.section), HString(q.key), value);
            if (q.value) {
                // The key is streamed as UTF-8 so a failing check names the lookup; SCOPED_TRACE
                // names the case.
                EXPECT_EQ(0, rc) << HString(q.key).ToUtf8();
                EXPECT_EQ(HString(q.value), value) << value.ToUtf8();
            } else {
                EXPECT_EQ(-1, rc) << HString(q.key).ToUtf8();
                EXPECT_TRUE(value.IsEmpty());
            }
        }
    }
}

// Calls DecodeText directly to see which branch each byte sequence takes. For the fallback cases,
// the expected text is whatever HString's narrow-string constructor makes of the same bytes, so
// the checks hold on any ANSI code page. In the last case, FF FE is followed by one full unit
// 'A',0 and a lone byte 'B', which is dropped.
TEST(HIniFile, TextDecodingRule) {
    struct Case {
        const char* what;
        std::string bytes;
        std::u16string text;
        bool utf16;
    } cases[] = {
        {"invalid UTF-8 falls back to the ANSI code page", "a\xE9z", HString("a\xE9z").str(), false},
        {"over-long form is not UTF-8", "\xC0\xAF", HString("\xC0\xAF").str(), false},
        {"four-byte lead is not UTF-8", "\xF0\x9F\x98\x80", HString("\xF0\x9F\x98\x80").str(), false},
        {"cut sequence is not UTF-8", "ab\xE4\xB8", HString("ab\xE4\xB8").str(), false},
        {"three-byte UTF-8", "\xE4\xB8\xAD", u"\u4E2D", false},
        {"only a UTF-8 mark", "\xEF\xBB\xBF", u"", false},
        {"only a UTF-16LE mark", "\xFF\xFE", u"", true},
        {"odd trailing byte of UTF-16 ignored", std::string("\xFF\xFE" "A\0B", 5), u"A", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        bool utf16 = false;
        const HString text =
            HIniFile::DecodeText(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size(), utf16);
        EXPECT_EQ(c.text, text.str());
        EXPECT_EQ(c.utf16, utf16);
    }
}

TEST(HIniFile, MissingOrEmptyFileFailsToLoadAndLeavesNothing) {
    TestTempDir dir;
    HIniFile ini(dir.Str("none.ini"));
    // A stale record goes in first, so the test can see that a failed Load still clears the
    // object.
    ini.mvt_records.push_back({HString(u"Old"), {}, HString()});
    EXPECT_EQ(-1, ini.Load());
    EXPECT_TRUE(ini.mvt_records.empty());
    WriteBytes(dir.path() / "empty.ini", "");
    ini.mstr_path = dir.Str("empty.ini");
    // An existing but empty file fails the same way.
    EXPECT_EQ(-1, ini.Load());
    // A following SetString creates the file.
    ini.mstr_path = dir.Str("new.ini");
    // SetString works on the empty object; with automatic saving on by default, it writes new.ini
    // at once as one new section holding the pair.
    EXPECT_EQ(0, ini.SetString(HString(u"S"), HString(u"k"), HString(u"v")));
    EXPECT_EQ("[S]\r\nk=v\r\n", TestTempDir::ReadAll(dir.path() / "new.ini"));
}

TEST(HIniFile, SaveKeepsCommentsAndRawLinesInPlaceAndDropsBlankLines) {
    // The expected output shows the save rules: lines before the first header are kept but
    // trimmed; the pair a=dropped is lost; blank and blank-only lines vanish; pairs are rebuilt
    // from key and stored value, so "k2 = 2" returns as "k2= 2": the key is trimmed, and the
    // stored value keeps its leading blank even though GetString would trim it.
    Loaded l(";top comment\r\n  stray line\r\na=dropped\r\n[S]\r\nk1=1\r\n\r\n;inner\r\n  \r\nk2 = 2\r\n[T]\r\nx=y\r\n");
    EXPECT_EQ(";top comment\r\nstray line\r\n[S]\r\nk1=1\r\n;inner\r\nk2= 2\r\n[T]\r\nx=y\r\n", l.Saved());
}

TEST(HIniFile, PairWithoutSectionSavesAsEmptyFile) {
    // A pair outside any section is not stored at all, so nothing is left to write and the saved
    // file is empty.
    Loaded l("a=1\r\n");
    EXPECT_TRUE(l.ini.mvt_records.empty());
    EXPECT_EQ("", l.Saved());
}

TEST(HIniFile, SetStringPlacement) {
    // Section A ends with a comment, which shows that a new pair goes after every entry of its
    // section, comments included, not after its last pair.
    Loaded l("[A]\r\nk=1\r\n;last comment of A\r\n[B]\r\nz=0\r\n");
    EXPECT_EQ(0, l.ini.SetString(HString(u"A"), HString(u"k"), HString(u"2")));   // replaced in place
    EXPECT_EQ(0, l.ini.SetString(HString(u"A"), HString(u"n"), HString(u"3")));   // after the comment
    EXPECT_EQ(0, l.ini.SetString(HString(u"C"), HString(u"m"), HString(u"4")));   // new section at the end
    // Empty section or key names are refused with -100 and change nothing, as the final saved text
    // confirms.
    EXPECT_EQ(-100, l.ini.SetString(HString(), HString(u"m"), HString(u"4")));
    EXPECT_EQ(-100, l.ini.SetString(HString(u"C"), HString(), HString(u"4")));
    EXPECT_EQ("[A]\r\nk=2\r\n;last comment of A\r\nn=3\r\n[B]\r\nz=0\r\n[C]\r\nm=4\r\n", l.Saved());
}

TEST(HIniFile, CaseRulesApplyToLookupsAndSetString) {
    Loaded l("[Main]\r\nUUID=1\r\n");
    EXPECT_EQ(0, l.ini.SetString(HString(u"main"), HString(u"uuid"), HString(u"2")));  // exact: a new section
    // The exact-case default made "main" a second section beside "Main".
    EXPECT_EQ(2u, l.ini.mvt_records.size());
    // With case ignored, lookups and SetString take the first matching section, the original
    // "Main", so its UUID becomes 3; the names keep the spelling first written, and the extra
    // section remains.
    l.ini.mb_exact_case = false;
    HString v;
    EXPECT_EQ(0, l.ini.GetString(HString(u"MAIN"), HString(u"Uuid"), v));
    EXPECT_EQ(HString(u"1"), v);
    EXPECT_EQ(0, l.ini.SetString(HString(u"MAIN"), HString(u"uUiD"), HString(u"3")));
    EXPECT_EQ(2u, l.ini.mvt_records.size());
    EXPECT_EQ("[Main]\r\nUUID=3\r\n[main]\r\nuuid=2\r\n", l.Saved());
}

TEST(HIniFile, GetInt) {
    // 4294967297 is 2^32 + 1, so the expected 1 shows that the number wraps into 32 bits; "
    // -42abc" shows that leading blanks are trimmed and that parsing stops at the first non-digit.
    Loaded l("[S]\r\nneg=  -42abc\r\nabc=abc\r\nplus=+7\r\nbig=4294967297\r\ntab=\t12\r\n");
    struct {
        const char16_t* key;
        int rc;
        int value;
    } cases[] = {{u"neg", 0, -42}, {u"abc", 0, 0}, {u"plus", 0, 7}, {u"big", 0, 1}, {u"tab", 0, 12}, {u"none", -1, 0}};
    for (const auto& c : cases) {
        // Seeded with 99, so the missing key's case shows that the value is reset to 0.
        int v = 99;
        EXPECT_EQ(c.rc, l.ini.GetInt(HString(u"S"), HString(c.key), v)) << HString(c.key).ToUtf8();
        EXPECT_EQ(c.value, v) << HString(c.key).ToUtf8();
    }
}

TEST(HIniFile, AutoSaveRewritesOnEverySetString) {
    TestTempDir dir;
    WriteBytes(dir.path() / "a.ini", "[S]\r\nk=1\r\n");
    // mb_auto_save keeps its default of true, so the file is checked right after SetString without
    // any Save call.
    HIniFile ini(dir.Str("a.ini"));
    ASSERT_EQ(0, ini.Load());
    EXPECT_EQ(0, ini.SetString(HString(u"S"), HString(u"k"), HString(u"2")));
    EXPECT_EQ("[S]\r\nk=2\r\n", TestTempDir::ReadAll(dir.path() / "a.ini"));
}

TEST(HIniFile, SaveReportsAFileThatCannotBeCreated) {
    TestTempDir dir;
    // The folder missing_folder is never created, so the file cannot be opened for writing.
    HIniFile ini(dir.Str("missing_folder/a.ini"));
    ini.mb_auto_save = false;
    // With auto-save off, SetString only edits memory, so it succeeds although the path cannot be
    // written.
    EXPECT_EQ(0, ini.SetString(HString(u"S"), HString(u"k"), HString(u"v")));
    EXPECT_EQ(253, ini.Save());
    ini.mb_auto_save = true;  // the automatic save's failure is not reported
    EXPECT_EQ(0, ini.SetString(HString(u"S"), HString(u"k"), HString(u"w")));
}

// Round trips: what each encoding is saved as, and that the values come back.
TEST(HIniFile, RoundTripsInEachEncoding) {
    struct Case {
        const char* what;
        std::string bytes;
        std::string saved;  // expected file after SetString + Save
        const char16_t* value;
    } cases[] = {
        {"UTF-16LE stays UTF-16LE", Utf16Le(u"[S]\r\nk=\u4E2D\r\n"), Utf16Le(u"[S]\r\nk=\u4E2D\r\nn=\u00E9\r\n"),
         u"\u4E2D"},
        {"UTF-16BE is saved as UTF-16LE", Utf16Be(u"[S]\r\nk=\u4E2D\r\n"),
         Utf16Le(u"[S]\r\nk=\u4E2D\r\nn=\u00E9\r\n"), u"\u4E2D"},
        {"UTF-8 with mark is saved in the ANSI code page", "\xEF\xBB\xBF[S]\r\nk=\xC3\xA9\r\n",
         HString(u"[S]\r\nk=\u00E9\r\nn=\u00E9\r\n").ToAnsi(), u"\u00E9"},
        {"UTF-8 without mark likewise", "[S]\r\nk=\xC3\xA9\r\n", HString(u"[S]\r\nk=\u00E9\r\nn=\u00E9\r\n").ToAnsi(),
         u"\u00E9"},
        {"text the code page cannot hold is saved as UTF-16LE", "[S]\r\nk=\xE4\xB8\xAD\r\n",
         Utf16Le(u"[S]\r\nk=\u4E2D\r\nn=\u00E9\r\n"), u"\u4E2D"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Loaded l(c.bytes);
        ASSERT_EQ(0, l.ini.SetString(HString(u"S"), HString(u"n"), HString(u"\u00E9")));
        const std::string saved = l.Saved();
        // For the "cannot hold" case, bytes are compared only when the ANSI code page really
        // cannot round-trip U+4E2D; on a code page that can, Save writes ANSI and the UTF-16LE
        // expectation does not apply.
        if (std::string(c.what).find("cannot hold") == std::string::npos ||
            HString::FromAnsi(HString(u"\u4E2D").ToAnsi()) != HString(u"\u4E2D")) {
            EXPECT_EQ(c.saved, saved);
        }
        // A fresh object reads the saved file back, so the values must survive whatever encoding
        // Save chose.
        HIniFile again(l.ini.mstr_path);
        ASSERT_EQ(0, again.Load());
        HString v;
        EXPECT_EQ(0, again.GetString(HString(u"S"), HString(u"k"), v));
        EXPECT_EQ(HString(c.value), v);
        EXPECT_EQ(0, again.GetString(HString(u"S"), HString(u"n"), v));
        EXPECT_EQ(HString(u"\u00E9"), v);
    }
}

// Feeds 2,000 byte strings of 0 to 63 bytes straight to LoadBytes, with no file. A fixed seed
// gives every run the same inputs. About three bytes in four are drawn from a fixed alphabet of
// syntax characters and chosen byte values, so headers, pairs and the decoding branches are
// reached often; the rest are fully random.
TEST(HIniFile, AnyBytesLoadWithoutCrashing) {
    std::mt19937 random(12345);
    static const char kAlphabet[] = "[]=;\r\n \t\xEF\xBB\xBF\xFF\xFE\x00" "abc\xE4\xB8\xAD\xC0\x80";
    // Taking sizeof minus 1 drops only the literal's terminating zero and keeps the zero byte
    // inside it, which a C-string constructor would cut off.
    const std::string alphabet(kAlphabet, sizeof(kAlphabet) - 1);
    for (int round = 0; round < 2000; ++round) {
        std::string bytes(random() % 64, '\0');
        for (char& b : bytes) b = (random() % 4 == 0) ? static_cast<char>(random()) : alphabet[random() % alphabet.size()];
        HIniFile ini;
        // Trimming alternates between rounds, so both value paths are covered.
        ini.mb_trim_values = round % 2 == 0;
        ini.LoadBytes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
        for (const HIniFile::Record& r : ini.mvt_records) {
            // Every record is either a raw line or a named section.
            EXPECT_NE(r.mstr_raw.IsEmpty(), r.mstr_name.IsEmpty());
        }
    }
}

}  // namespace
