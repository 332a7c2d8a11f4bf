/*
 * Tests HFileVersion against prebuilt PE fixtures under testdata/pe. It reads fixed and string
 * fields from a 64-bit and a 32-bit image, reads an image whose only version resource is in
 * language 0x407, and checks the codes for a missing path and an image without resources. The
 * damage test takes the real version block of res64.exe through HPeImage. It then feeds ParseBlock
 * copies with one field overwritten each, so every kind of damage must produce its own code.
 */
#include "hfileversion.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "hpefile.h"
#include "test_tempdir.h"

namespace {

namespace fs = std::filesystem;

// Builds the fixture path beside this source file. When the build's separator is "\", an absolute
// path starting with "/" gets a "Z:" prefix so that a POSIX-style source path becomes a drive
// path.
HString Fixture(const std::string& name) {
    std::string s = (fs::path(__FILE__).parent_path() / "testdata" / "pe" / name).string();
    if (fs::path::preferred_separator == '\\' && !s.empty() && s[0] == '/') s = "Z:" + s;
    return HString::FromUtf8(s);
}

TEST(HFileVersion, ReadsFixedAndStringInformationOfBothBitnesses) {
    for (const char* name : {"res64.exe", "res32.exe"}) {
        SCOPED_TRACE(name);
        HFileVersion v;
        ASSERT_EQ(0, v.Read(Fixture(name)));
        EXPECT_TRUE(v.mb_read);
        EXPECT_EQ(HString(u"1.2.3.4"), v.mstr_file_version);
        EXPECT_EQ(HString(u"5.6.65535.8"), v.mstr_product_version);
        EXPECT_EQ(HString(u"Fern Test Works"), v.mstr_company_name);
        EXPECT_EQ(HString(u"Fern Product"), v.mstr_product_name);
        EXPECT_EQ(HString(u"fernres.exe"), v.mstr_original_filename);  // ".MUI" dropped, ignoring case
        EXPECT_EQ(HString(u"Fixture image"), v.mstr_file_description);  // stripped of blanks and tabs
        EXPECT_EQ(HString(u"fernres"), v.mstr_internal_name);
        EXPECT_EQ(HString(u"1.2.3.4"), v.mstr_file_version_text);
        EXPECT_EQ(HString(u"Made by make_fixtures.sh"), v.mstr_comments);
    }
}

TEST(HFileVersion, ReadsAnImageWhoseOnlyVersionIsInLanguage0x407) {
    HFileVersion v;
    ASSERT_EQ(0, v.Read(Fixture("ver407.exe")));
    EXPECT_EQ(HString(u"9.8.7.6"), v.mstr_file_version);
    EXPECT_EQ(HString(u"Farn Werke"), v.mstr_company_name);
    EXPECT_EQ(HString(u"Farnprodukt"), v.mstr_product_name);
}

TEST(HFileVersion, MissingImagesAndResources) {
    TestTempDir dir;
    HFileVersion v;
    EXPECT_EQ(-300, v.Read(HString()));
    EXPECT_EQ(-300, v.Read(dir.Str("none.exe")));
    EXPECT_EQ(-2, v.Read(Fixture("sec64.exe")));  // no resources at all
    // A failed Read leaves mb_read false.
    EXPECT_FALSE(v.mb_read);
}

// The version block of res64.exe, damaged in one way at a time.
TEST(HFileVersion, DamagedBlocksGiveTheirCodes) {
    std::ifstream in(fs::path(__FILE__).parent_path() / "testdata" / "pe" / "res64.exe", std::ios::binary);
    std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    HPeImage image;
    ASSERT_EQ(0, image.Parse(std::vector<uint8_t>(file.begin(), file.end())));
    const uint8_t* data = nullptr;
    uint32_t size = 0;
    ASSERT_EQ(0, image.FindResource(kResTypeVersion, 1, 0x409, data, size));
    const std::string good(reinterpret_cast<const char*>(data), size);
    // The fixed block's signature 0xFEEF04BD is stored little-endian, so its bytes appear in the
    // data as BD 04 EF FE.
    const size_t fixed = good.find("\xBD\x04\xEF\xFE");
    // A block header is three 16-bit words (length, value length, type), and the UTF-16 key
    // follows it. Subtracting 6 from where the key starts therefore gives the StringFileInfo
    // block's own length word.
    const size_t sfi = good.find(std::string("S\0t\0r\0i\0n\0g\0F", 13)) - 6;  // the StringFileInfo block
    // The same step for the string table whose UTF-16 key begins with "0409".
    const size_t table = good.find(std::string("0\0" "4\0" "0\0" "9\0", 8)) - 6;
    ASSERT_NE(std::string::npos, fixed);

    struct Case {
        const char* what;
        int rc;
        std::string bytes;
    };
    // Copies the good block and overwrites patch.size() bytes at offset at, so the total size
    // stays the same.
    auto with = [&](size_t at, const std::string& patch) {
        std::string b = good;
        b.replace(at, patch.size(), patch);
        return b;
    };
    // Produces a 16-bit value as two little-endian bytes, the form of the blocks' length words.
    auto le16 = [](uint16_t v) { return std::string{static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)}; };
    // The root's length word stays at its full value, so cutting 8 bytes makes it run past the
    // data. Offset 6 is the first UTF-16 unit of the root key. Offset 2 is the root's value
    // length, and 20 is below the 52-byte fixed block. Offset table + 6 + 18 lies past the table
    // header and an 18-byte key, where the first string entry's length is. A length of 0x7000
    // exceeds every enclosing block.
    const Case cases[] = {
        {"shorter than a block header", -200, good.substr(0, 4)},
        {"root length past the data", -1, good.substr(0, good.size() - 8)},
        {"root key changed", -2, with(6, std::string("W\0", 2))},
        {"fixed block too short", -3, with(2, le16(20))},
        {"fixed block signature wrong", -4, with(fixed, "\xBD\x04\xEF\xFF")},
        {"string table longer than its parent", -6, with(table, le16(0x7000))},
        {"string entry longer than its table", -7, with(table + 6 + 18, le16(0x7000))},
        {"child longer than the root", -5, with(sfi, le16(0x7000))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HFileVersion v;
        EXPECT_EQ(c.rc, v.ParseBlock(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size()));
    }
    // The unpatched copy must parse cleanly, which shows that each failure above comes from its
    // patch alone.
    HFileVersion v;
    EXPECT_EQ(0, v.ParseBlock(reinterpret_cast<const uint8_t*>(good.data()), good.size()));
}

}  // namespace
