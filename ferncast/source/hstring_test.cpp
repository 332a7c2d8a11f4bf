/*
 * Tests HString with GoogleTest: construction from numbers, lists and encodings, conversion back
 * out, searching, editing, splitting, path pieces, version parsing, IPv6 formatting and operators.
 * Most tests loop over a local Case table and stream the input into the failure message through
 * Utf8, so a failing row names itself. Expected values are mostly char16_t literals, so each check
 * compares UTF-16 content rather than bytes.
 */
#include "hstring.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

namespace {

// Converts to UTF-8 so that gtest can print a readable failure message for a value.
std::string Utf8(const HString& s) { return s.ToUtf8(); }

// Maps a list to UTF-8 so that a whole split result can be compared with a
// std::vector<std::string> literal in one EXPECT_EQ.
std::vector<std::string> Utf8List(const std::vector<HString>& list) {
    std::vector<std::string> r;
    for (const auto& s : list) r.push_back(s.ToUtf8());
    return r;
}

TEST(HStringConstruct, Numbers) {
    // The minimum is written as -9223372036854775807LL - 1 because 9223372036854775808 does not
    // fit in a long long; this checks that the most negative value formats with all its digits.
    EXPECT_EQ(HString(int64_t{-9223372036854775807LL - 1}), HString(u"-9223372036854775808"));
    EXPECT_EQ(HString(42), HString(u"42"));
    EXPECT_EQ(HString(-7L), HString(u"-7"));
    // The largest uint64_t must format as unsigned, not wrap to a negative number.
    EXPECT_EQ(HString(uint64_t{18446744073709551615ULL}), HString(u"18446744073709551615"));
    EXPECT_EQ(HString(size_t{4000000000u}), HString(u"4000000000"));
    EXPECT_EQ(HString(4294967295u), HString(u"4294967295"));
    // uint8_t and int8_t must come out as numbers, not as characters; bool gives words, and a
    // char16_t gives the character itself.
    EXPECT_EQ(HString(uint8_t{200}), HString(u"200"));
    EXPECT_EQ(HString(int8_t{-5}), HString(u"-5"));
    EXPECT_EQ(HString(true), HString(u"true"));
    EXPECT_EQ(HString(false), HString(u"false"));
    EXPECT_EQ(HString(u'x'), HString(u"x"));
}

TEST(HStringConstruct, Radix) {
    // Negative values in a non-decimal radix appear as 32-bit two's complement (-1 gives ffffffff
    // in base 16). Base 10 keeps the sign. A radix of 1 or 37 gives an empty string, and 35 in
    // base 36 is z.
    struct Case { int32_t value; int radix; const char16_t* expected; };
    const Case cases[] = {
        {255, 16, u"ff"},         {-1, 16, u"ffffffff"},  {-1, 2, u"11111111111111111111111111111111"},
        {-12, 10, u"-12"},        {0, 8, u"0"},           {35, 36, u"z"},
        {INT32_MIN, 10, u"-2147483648"},                  {5, 1, u""}, {5, 37, u""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HString(c.value, c.radix), HString(c.expected)) << c.value << " radix " << c.radix;
}

// Six decimals throughout, and the form switches between 1e60, which is fixed, and 1e61, which
// uses an exponent.
TEST(HStringConstruct, DoubleSwitchesToExponentAbove1e60) {
    EXPECT_EQ(Utf8(HString(1.5)), "1.500000");
    EXPECT_EQ(Utf8(HString(1e61)), "1.000000e+61");
    EXPECT_EQ(Utf8(HString(-1e61)), "-1.000000e+61");
    std::string fixed = Utf8(HString(1e60));
    EXPECT_EQ(fixed.find('e'), std::string::npos);
    // The ASSERT stops the test before substr, so size() - 7 cannot wrap on a short result.
    ASSERT_GT(fixed.size(), 7u);
    EXPECT_EQ(fixed.substr(fixed.size() - 7), ".000000");
    // 60 integer digits plus "." and six decimals gives 67 characters.
    EXPECT_EQ(fixed.size(), 60u + 7u);  // the nearest double to 1e60 has 60 integer digits
}

TEST(HStringConstruct, ListJoinsWithBar) {
    // Empty items stay as empty fields between bars, and an empty list gives an empty string
    // rather than a separator.
    EXPECT_EQ(HString(std::vector<HString>{u"a", u"", u"c"}), HString(u"a||c"));
    EXPECT_EQ(HString(std::vector<HString>{}), HString());
}

// U+4E2D takes three UTF-8 bytes and é takes two.
TEST(HStringConvert, Utf8RoundTrip) {
    EXPECT_EQ(HString(u"\u4e2d").ToUtf8(), "\xE4\xB8\xAD");
    EXPECT_EQ(HString(u"A\u00e9").ToUtf8(), "A\xC3\xA9");
    // A lone surrogate is encoded as if it were a character.
    EXPECT_EQ(HString(std::u16string(1, char16_t{0xD800})).ToUtf8(), "\xED\xA0\x80");
    // U+FFFF, the highest value in a single unit, must survive a UTF-8 round trip along with the
    // one-, two- and three-byte forms.
    HString mixed(u"x\u00e9\u4e2d\uffff");
    EXPECT_EQ(HString::FromUtf8(mixed.ToUtf8()), mixed);
}

TEST(HStringConvert, Utf8DecodeStopsAtBadSequence) {
    struct Case { std::string in; std::u16string expected; };
    // The decoder keeps what it decoded before the first bad byte and drops the rest. For example,
    // "a\xC3\x28z" gives "a" because 0x28 is not a continuation byte. A four-byte sequence also
    // ends decoding, so the emoji row keeps only "a".
    const Case cases[] = {
        {"ab\x80z", u"ab"},                // continuation byte as lead
        {"ab\xC3", u"ab"},                 // cut off by the end
        {"ab\xE4\xB8", u"ab"},             // cut off by the end
        {"a\xC3\x28z", u"a"},              // bad continuation
        {"a\xC0\xAFz", u"a"},              // over-long two-byte form
        {"a\xE0\x80\xAFz", u"a"},          // over-long three-byte form
        {"a\xF0\x9F\x98\x80z", u"a"},      // four-byte forms are not decoded
        {"\xE4\xB8\xADok", u"\u4e2dok"},
        {"", u""},
    };
    for (const auto& c : cases) EXPECT_EQ(HString::FromUtf8(c.in).str(), c.expected) << c.in;
}

TEST(HStringConvert, BytesAndLowBytes) {
    // The string is built with an explicit length of 4 so the embedded zero byte is kept;
    // FromBytes widens each byte to a unit of the same value.
    HString s = HString::FromBytes(std::string("\x41\xFF\x00\x80", 4));
    EXPECT_EQ(s.str(), std::u16string(u"\u0041\u00ff\u0000\u0080", 4));
    // ToLowBytes keeps only the low 8 bits of each unit, so 0x4E41 becomes 0x41, 'A'.
    EXPECT_EQ(HString(u"\u4e41Z").ToLowBytes(), "\x41Z");
}

TEST(HStringConvert, AnsiAsciiRoundTrip) {
    EXPECT_EQ(HString("plain text"), HString(u"plain text"));
    // The (text, count) constructor takes only the first count bytes.
    EXPECT_EQ(HString("abcdef", 3), HString(u"abc"));
    EXPECT_EQ(HString(u"C:\\dir\\a.txt").ToAnsi(), "C:\\dir\\a.txt");
    EXPECT_EQ(HString::FromAnsi(""), HString());
}

TEST(HStringConvert, ToInt64) {
    struct Case { const char16_t* in; int64_t expected; };
    // Leading spaces, tabs, CR and LF are skipped, then an optional sign and the digits up to the
    // first non-digit are read. No digits, or a space after the sign, gives 0, and values out of
    // range saturate at INT64_MAX or INT64_MIN.
    const Case cases[] = {
        {u"  -12ab", -12}, {u"ab", 0},   {u"", 0},      {u"+7", 7},   {u"\t\r\n 99", 99},
        {u"- 5", 0},       {u"0012", 12}, {u"9223372036854775807", INT64_MAX},
        {u"-9223372036854775808", INT64_MIN}, {u"99999999999999999999", INT64_MAX},
        {u"-99999999999999999999", INT64_MIN},
    };
    for (const auto& c : cases) EXPECT_EQ(HString(c.in).ToInt64(), c.expected) << Utf8(HString(c.in));
    // ToInt saturates at the 32-bit limit the same way.
    EXPECT_EQ(HString(u"99999999999").ToInt(), INT32_MAX);
}

TEST(HStringTest, DigitsAndAddresses) {
    struct Case { const char16_t* in; bool digits, v4, v6; };
    // IsDigits is true for the empty string. IPv4 here needs exactly three dots, no dot at either
    // end, and digits only. The IPv6 rows accept two to seven colons with hex groups of up to four
    // digits, but reject a string made only of colons and three colons in a row.
    const Case cases[] = {
        {u"", true, false, false},
        {u"0123", true, false, false},
        {u"12a", false, false, false},
        {u"192.168.0.1", false, true, false},
        {u"1.2.3.4", false, true, false},
        {u"1.2.3", false, false, false},          // two dots
        {u".1.2.3", false, false, false},         // leading dot
        {u"1.2.3.", false, false, false},         // trailing dot
        {u"1.2.3.4.5", false, false, false},      // four dots
        {u"1.2.3.a", false, false, false},
        {u"::1", false, false, true},
        {u"fe80::1:ABCD", false, false, true},
        {u"2001:0db8:0000:0000:0000:0000:0000:0001", false, false, true},
        {u"1:2:3:4:5:6:7:8:9", false, false, false},  // eight colons
        {u"::", false, false, false},             // only colons
        {u"1:::2", false, false, false},          // three colons in a row
        {u"12345::1", false, false, false},       // five digits in a group
        {u"1:2", false, false, false},            // one colon
        {u"g::1", false, false, false},
    };
    for (const auto& c : cases) {
        HString s(c.in);
        EXPECT_EQ(s.IsDigits(), c.digits) << Utf8(s);
        EXPECT_EQ(s.IsIPv4(), c.v4) << Utf8(s);
        EXPECT_EQ(s.IsIPv6(), c.v6) << Utf8(s);
        // IsIP must agree with the two specific checks in every row.
        EXPECT_EQ(s.IsIP(), c.v4 || c.v6) << Utf8(s);
    }
}

TEST(HStringSearch, Positions) {
    // Positions are zero-based indexes, with -1 for no match.
    HString s(u"abcABCabc");
    EXPECT_EQ(s.Find(u"bc"), 1);
    // Search is case-sensitive, so starting at 2 skips the "BC" at 4 and finds the "bc" at 7.
    EXPECT_EQ(s.Find(u"bc", 2), 7);
    // A start past the end gives -1 rather than failing.
    EXPECT_EQ(s.Find(u"bc", 100), -1);
    EXPECT_EQ(s.Find(u"zz"), -1);
    EXPECT_EQ(s.Find(u'A'), 3);
    EXPECT_EQ(s.FindLast(u"abc"), 6);
    EXPECT_EQ(s.FindLast(u'C'), 5);
    // The case-insensitive search from 2 finds the "BC" at 4.
    EXPECT_EQ(s.FindNoCase(u"BC", 2), 4);
    EXPECT_EQ(s.FindNoCase(u"xyz"), -1);
}

TEST(HStringSearch, PrefixSuffixEquality) {
    HString s(u"Setup.EXE");
    // A trailing true argument selects a case-insensitive comparison, and the default is
    // case-sensitive.
    EXPECT_TRUE(s.StartsWith(u"Set"));
    EXPECT_FALSE(s.StartsWith(u"set"));
    EXPECT_TRUE(s.StartsWith(u"set", true));
    EXPECT_TRUE(s.EndsWith(u".exe", true));
    EXPECT_FALSE(s.EndsWith(u".exe"));
    // A suffix longer than the text simply gives false.
    EXPECT_FALSE(s.EndsWith(u"longer than the text", true));
    EXPECT_TRUE(s.Equals(u"setup.exe", true));
    EXPECT_FALSE(s.Equals(u"setup.exe"));
    // Case folding goes beyond ASCII: Latin-1 É/é and Cyrillic Ж/ж match.
    EXPECT_TRUE(HString(u"\u00c9T\u00c9").EqualsNoCase(u"\u00e9t\u00e9"));
    EXPECT_TRUE(HString(u"\u0416").EqualsNoCase(u"\u0436"));  // Cyrillic
    EXPECT_TRUE(s.Contains(u"UP.e", true));
}

TEST(HStringSearch, Wildcard) {
    // A * matches any run, including an empty one, and ? matches exactly one character. Matching
    // ignores case ("*.EXE" matches "setup.exe"), and the pattern must cover the whole text, so
    // "abcd" fails "a*b*c".
    struct Case { const char16_t* text; const char16_t* pattern; bool match; };
    const Case cases[] = {
        {u"setup.exe", u"*.EXE", true},   {u"setup.exe", u"s?tup.*", true}, {u"setup.exe", u"*.msi", false},
        {u"", u"*", true},                {u"", u"?", false},               {u"abc", u"a*b*c", true},
        {u"aXbXc", u"a*b*c", true},       {u"abcd", u"a*b*c", false},       {u"abc", u"ab", false},
        {u"a*b", u"A*B", true},           {u"mississippi", u"*sip*", true}, {u"x", u"**", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HString(c.text).MatchWildcard(c.pattern), c.match)
            << Utf8(HString(c.text)) << " ~ " << Utf8(HString(c.pattern));
}

TEST(HStringEdit, PiecesAndCase) {
    // Stripped removes spaces, tabs, CR and LF from both ends; with an argument, it removes those
    // characters instead.
    HString s(u"  \tvalue\r\n");
    EXPECT_EQ(s.Stripped(), HString(u"value"));
    EXPECT_EQ(HString(u"xxaxx").Stripped(u"x"), HString(u"a"));
    EXPECT_EQ(HString(u" \t ").Stripped(), HString());
    HString hello(u"hello");
    EXPECT_EQ(hello.Left(2), HString(u"he"));
    // Left, Right, Mid and WithoutLast clamp their counts: too large gives the whole remainder or
    // an empty string, and a negative or past-end start gives an empty string.
    EXPECT_EQ(hello.Left(99), hello);
    EXPECT_EQ(hello.Right(3), HString(u"llo"));
    EXPECT_EQ(hello.Right(0), HString());
    EXPECT_EQ(hello.Mid(1, 3), HString(u"ell"));
    EXPECT_EQ(hello.Mid(2), HString(u"llo"));
    EXPECT_EQ(hello.Mid(5), HString());
    EXPECT_EQ(hello.Mid(-1), HString());
    EXPECT_EQ(hello.WithoutLast(2), HString(u"hel"));
    EXPECT_EQ(hello.WithoutLast(9), HString());
    // Case mapping reaches beyond Latin-1: ā and Ā, Ĺ and ĺ, and fullwidth Ａ and ａ.
    EXPECT_EQ(HString(u"Ab\u00e7\u0101\u0139").ToUpper(), HString(u"AB\u00c7\u0100\u0139"));
    EXPECT_EQ(HString(u"Ab\u00c7\u0100\u0139\uff21").ToLower(), HString(u"ab\u00e7\u0101\u013a\uff41"));
    EXPECT_EQ(HString(u"a b").Quoted(), HString(u"\"a b\""));
}

TEST(HStringEdit, ReplaceAll) {
    struct Case { const char16_t* text; const char16_t* what; const char16_t* with; bool nocase;
                  const char16_t* expected; int count; };
    // ReplaceAll returns the number of replacements and resumes after the inserted text, so "aaa"
    // with a→aa ends at six a's after three replacements. An empty search string, or a replacement
    // equal to the search text, counts 0.
    const Case cases[] = {
        {u"a.b.c", u".", u"::", false, u"a::b::c", 2},
        {u"aaa", u"a", u"aa", false, u"aaaaaa", 3},      // continues after the replacement
        {u"AbAB", u"ab", u"x", true, u"xx", 2},
        {u"AbAB", u"ab", u"x", false, u"AbAB", 0},
        {u"abc", u"", u"x", false, u"abc", 0},
        {u"", u"a", u"x", false, u"", 0},
        {u"abc", u"b", u"b", false, u"abc", 0},
        {u"abc", u"b", u"", false, u"ac", 1},
    };
    for (const auto& c : cases) {
        HString s(c.text);
        EXPECT_EQ(s.ReplaceAll(c.what, c.with, c.nocase), c.count) << Utf8(HString(c.text));
        EXPECT_EQ(s, HString(c.expected));
    }
}

TEST(HStringEdit, TrailingSeparator) {
    // A backslash is appended only when neither kind of separator already ends the text.
    EXPECT_EQ(HString(u"C:\\dir").WithTrailingSeparator(), HString(u"C:\\dir\\"));
    EXPECT_EQ(HString(u"C:/dir/").WithTrailingSeparator(), HString(u"C:/dir/"));
    // Removal strips a whole run of mixed separators.
    EXPECT_EQ(HString(u"C:\\dir\\/").WithoutTrailingSeparator(), HString(u"C:\\dir"));
    HString s(u"x");
    // EnsureTrailingSeparator and Append return the object, so calls chain; Append takes a string
    // or a single character.
    s.EnsureTrailingSeparator().Append(u"y").Append(u'z');
    EXPECT_EQ(s, HString(u"x\\yz"));
}

TEST(HStringSplit, Tables) {
    using L = std::vector<std::string>;
    // SplitAny splits on any character in the set and keeps empty inner fields, but drops a single
    // trailing empty field: "a," gives {"a"} and "," gives {""}.
    EXPECT_EQ(Utf8List(HString(u"a,,b").SplitAny(u",")), (L{"a", "", "b"}));
    // The stripped variant trims each field and drops the empty ones.
    EXPECT_EQ(Utf8List(HString(u"a,,b").SplitAnyStripped(u",")), (L{"a", "b"}));
    EXPECT_EQ(Utf8List(HString(u"a,").SplitAny(u",")), (L{"a"}));
    EXPECT_EQ(Utf8List(HString(u",").SplitAny(u",")), (L{""}));
    EXPECT_EQ(Utf8List(HString(u"x").SplitAny(u",")), (L{"x"}));
    EXPECT_EQ(Utf8List(HString(u"a; b |c").SplitAnyStripped(u";|")), (L{"a", "b", "c"}));
    EXPECT_EQ(Utf8List(HString(u" a ;  ").SplitAnyStripped(u";")), (L{"a"}));
    // Split uses the whole argument as one separator.
    EXPECT_EQ(Utf8List(HString(u"a<>b<><>c").Split(u"<>")), (L{"a", "b", "", "c"}));
    EXPECT_EQ(Utf8List(HString(u"a<>b<>").Split(u"<>")), (L{"a", "b"}));
    // An empty input gives an empty list for all three splits.
    EXPECT_TRUE(HString().SplitAny(u",").empty());
    EXPECT_TRUE(HString().SplitAnyStripped(u",").empty());
    EXPECT_TRUE(HString().Split(u",").empty());
}

TEST(HStringPath, Pieces) {
    struct Case { const char16_t* path; const char16_t* name; const char16_t* folder; const char16_t* folderSep;
                  const char16_t* stem; };
    // The name follows the last slash or backslash, and FolderWithSeparator keeps the separator
    // actually found ("mixed\\a/"). Stem drops only the last extension ("file.tar.gz" gives
    // "file.tar") and ignores dots in folder names.
    const Case cases[] = {
        {u"C:\\dir\\file.tar.gz", u"file.tar.gz", u"C:\\dir", u"C:\\dir\\", u"file.tar"},
        {u"/usr/lib/x", u"x", u"/usr/lib", u"/usr/lib/", u"x"},
        {u"mixed\\a/b.c", u"b.c", u"mixed\\a", u"mixed\\a/", u"b"},
        {u"plain.txt", u"plain.txt", u"", u"", u"plain"},
        {u"C:\\dir\\", u"", u"C:\\dir", u"C:\\dir\\", u""},
        {u"C:\\d.x\\noext", u"noext", u"C:\\d.x", u"C:\\d.x\\", u"noext"},
    };
    for (const auto& c : cases) {
        HString p(c.path);
        EXPECT_EQ(p.FileName(), HString(c.name)) << Utf8(p);
        EXPECT_EQ(p.Folder(), HString(c.folder)) << Utf8(p);
        EXPECT_EQ(p.FolderWithSeparator(), HString(c.folderSep)) << Utf8(p);
        EXPECT_EQ(p.Stem(), HString(c.stem)) << Utf8(p);
    }
}

TEST(HStringVersion, ParseAndCompare) {
    // Parts are split on dots and commas, trimmed and read as integers, so "x" becomes 0, and
    // trailing zeros are dropped: " 1, 2 .x.3.0.0" gives 1, 2, 0, 3.
    EXPECT_EQ(HString::ParseVersion(u" 1, 2 .x.3.0.0"), (std::vector<int64_t>{1, 2, 0, 3}));
    EXPECT_TRUE(HString::ParseVersion(u"0.0.0").empty());
    EXPECT_TRUE(HString::ParseVersion(u"").empty());
    struct Case { const char16_t* a; const char16_t* b; int expected; };
    const Case cases[] = {
        {u"1.2", u"1.2.0.0", 0}, {u"1.10", u"1.9", 1}, {u"2", u"1.99", 1}, {u"1.2", u"1.2.1", -1},
        {u"0", u"", 0},          {u"3,0,1", u"3.0.1", 0}, {u"10.0.2", u"10.1", -1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(HString::CompareVersions(HString(c.a), HString(c.b)), c.expected) << Utf8(HString(c.a));
        // Swapping the arguments must negate the result.
        EXPECT_EQ(HString::CompareVersions(HString(c.b), HString(c.a)), -c.expected) << Utf8(HString(c.a));
    }
}

TEST(HStringIPv6, BytesAndNormalise) {
    const uint8_t bytes[16] = {0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 0, 0, 0, 0, 0, 0xAB, 0xCD, 0, 1};
    // The 16 bytes become eight lowercase groups of four hex digits, and a null pointer gives all
    // zeros.
    EXPECT_EQ(HString::FromIPv6Bytes(bytes), HString(u"2001:0db8:0000:0000:0000:0000:abcd:0001"));
    EXPECT_EQ(HString::FromIPv6Bytes(nullptr), HString(u"0000:0000:0000:0000:0000:0000:0000:0000"));
    struct Case { const char16_t* in; const char16_t* expected; };
    // "::" is expanded and every group is padded and lowercased. Input with two "::" or that is
    // not an address is only lowercased.
    const Case cases[] = {
        {u"::1", u"0000:0000:0000:0000:0000:0000:0000:0001"},
        {u"FE80::1:ab", u"fe80:0000:0000:0000:0000:0000:0001:00ab"},
        {u"1::", u"0001:0000:0000:0000:0000:0000:0000:0000"},
        {u"1:2:3:4:5:6:7:8", u"0001:0002:0003:0004:0005:0006:0007:0008"},
        {u"1:2:3:4:5:6::7", u"0001:0002:0003:0004:0005:0006:0000:0007"},
        {u"1::2::3", u"1::2::3"},          // ambiguous: left as is
        {u"NOT AN ADDRESS", u"not an address"},
    };
    for (const auto& c : cases) EXPECT_EQ(HString(c.in).NormalizedIPv6(), HString(c.expected)) << Utf8(HString(c.in));
}

TEST(HStringOperators, ConcatCompareHash) {
    HString a(u"ab");
    HString b = a + u"cd";
    b += u'e';
    // Appending a number appends its decimal text, here "5".
    b += HString(5);
    EXPECT_EQ(b, HString(u"abcde5"));
    EXPECT_TRUE(a == u"ab");
    // == against a literal is case-sensitive.
    EXPECT_TRUE(a != u"aB");
    EXPECT_TRUE(HString(u"a") < HString(u"b"));
    // The std::hash support lets unordered_set merge the duplicate "x".
    std::unordered_set<HString> set{u"x", u"y", u"x"};
    EXPECT_EQ(set.size(), 2u);
    EXPECT_EQ(set.count(HString(u"y")), 1u);
}

}  // namespace
