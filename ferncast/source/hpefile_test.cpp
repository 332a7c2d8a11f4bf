// Section and resource extraction on real images made by the cross compilers
// (testdata/pe/make_fixtures.sh), and on damaged copies of them.
#include "hpefile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>

#include "hfileversion.h"
#include "test_tempdir.h"

namespace {

namespace fs = std::filesystem;

// The fixture folder beside this source; under Wine the Linux root is drive Z:.
HString Fixture(const std::string& name) {
    // The path is built from __FILE__, so it depends on where this source was compiled, not on the
    // working directory of the test run.
    fs::path p = fs::path(__FILE__).parent_path() / "testdata" / "pe" / name;
    std::string s = p.string();
    // Only a build whose native separator is a backslash treats a leading slash as a Linux path
    // and gives it the Z: drive, e.g. "/src/testdata/pe/sec64.exe" becomes
    // "Z:/src/testdata/pe/sec64.exe"; elsewhere the path is kept as it is.
    if (fs::path::preferred_separator == '\\' && !s.empty() && s[0] == '/') s = "Z:" + s;
    return HString::FromUtf8(s);
}

std::string ReadFixture(const std::string& name) {
    // A missing fixture reads as an empty string, which the callers check with ASSERT_FALSE before
    // they touch any offset.
    std::ifstream in(fs::path(__FILE__).parent_path() / "testdata" / "pe" / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteBytes(const fs::path& p, const std::string& bytes) {
    // Truncating matters: a shorter new content must not leave the tail of an earlier, longer file
    // behind.
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// Copies four bytes in host order, which equals the little-endian PE fields on little-endian
// hosts; memcpy also avoids an unaligned read. Nothing checks that at + 4 lies within b.
uint32_t Get32(const std::string& b, size_t at) {
    uint32_t v;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}
// Overwrites bytes in place in host order; at + 2 (or at + 4 for Put32) must lie within b.
void Put16(std::string& b, size_t at, uint16_t v) { std::memcpy(&b[at], &v, 2); }
void Put32(std::string& b, size_t at, uint32_t v) { std::memcpy(&b[at], &v, 4); }

// The payloads make_fixtures.sh puts into the images.
const std::string kIni = "[Main]\r\nserver=10.0.0.1\r\nport=8080\r\n";
std::string BgPayload() {
    std::string s;
    // Byte i is (7i + 3) mod 256: 3, 10, 17, and so on, so a misplaced or shifted byte shows in
    // the comparison.
    for (int i = 0; i < 700; ++i) s += static_cast<char>((i * 7 + 3) & 0xFF);
    return s;
}
std::string PngPayload() {
    // The eight-byte PNG signature followed by the bytes 0 to 199, 208 bytes in all.
    std::string s("\x89PNG\r\n\x1a\n");
    for (int i = 0; i < 200; ++i) s += static_cast<char>(i);
    return s;
}
std::string CertPayload() {
    std::string s;
    // 955 bytes counting down from 255 and wrapping: 255, 254, ..., 0, 255, ...
    for (int i = 0; i < 955; ++i) s += static_cast<char>((255 - i) & 0xFF);
    return s;
}

// Offset of the section header whose name field starts with name.
size_t SectionHeaderAt(const std::string& image, const std::string& name) {
    // The DOS header field at 60 holds the file offset of the NT headers. From there come the
    // 4-byte signature, then the COFF header with the section count at +6 and the optional header
    // size at +20; the optional header starts at +24, and the section table follows it in 40-byte
    // entries.
    const uint32_t nt = Get32(image, 60);
    const uint16_t count = static_cast<uint16_t>(Get32(image, nt + 6) & 0xFFFF);
    const uint16_t optional = static_cast<uint16_t>(Get32(image, nt + 20) & 0xFFFF);
    for (uint16_t i = 0; i < count; ++i) {
        const size_t h = nt + 24 + optional + i * 40u;
        // Only name.size() bytes are compared, so "qxa.ini" or ".rsrc" matches a name field that
        // starts with them.
        if (image.compare(h, name.size(), name) == 0) return h;
    }
    // The failure is non-fatal so it can be raised inside a damage lambda; the returned 0 then
    // points into the DOS header.
    ADD_FAILURE() << "no section " << name;
    return 0;
}

class PeSections : public ::testing::TestWithParam<const char*> {};

// The parameter is the fixture file name, so each case runs against both the 64-bit and the 32-bit
// image.
TEST_P(PeSections, ExtractsNamedSectionsWithoutTheirPadding) {
    TestTempDir dir;
    const HString exe = Fixture(GetParam());
    const HString out = dir.Str("out.bin");
    struct {
        const char16_t* name;
        int rc;
        std::string data;
    } cases[] = {
        {u"qxa.ini", 0, kIni},
        {u"QXA.INI", 0, kIni},                 // names compare ignoring case
        {u"qxa.bg", 0, BgPayload()},           // stored as "QXA.BG"; 700 bytes over two file units
        {u"qxa.ini.and.more", 0, kIni},        // the name is cut to 7 characters
        {u"qxa.in", 100, ""},                  // a prefix is not the name
        {u"missing", 100, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(HString(c.name).ToUtf8());
        // A stale output before every call shows on success that the file is replaced, not
        // appended to, and on failure that it is deleted.
        WriteBytes(dir.path() / "out.bin", "stale");
        EXPECT_EQ(c.rc, get_file_from_pe_section(HString(c.name), out, exe));
        if (c.rc == 0) {
            EXPECT_EQ(c.data, TestTempDir::ReadAll(dir.path() / "out.bin"));
        } else {
            EXPECT_FALSE(fs::exists(dir.path() / "out.bin"));  // no output left on failure
        }
    }
}

INSTANTIATE_TEST_SUITE_P(BothBitnesses, PeSections, ::testing::Values("sec64.exe", "sec32.exe"));

TEST(PeSection, FileErrors) {
    TestTempDir dir;
    // The missing executable is reported as -1 before any output is made.
    EXPECT_EQ(-1, get_file_from_pe_section(HString(u"qxa.ini"), dir.Str("o"), dir.Str("none.exe")));
    // The executable is good, but the output's folder does not exist, so creating the output gives
    // -3.
    EXPECT_EQ(-3, get_file_from_pe_section(HString(u"qxa.ini"), dir.Str("no/such/folder/o"), Fixture("sec64.exe")));
    WriteBytes(dir.path() / "empty.exe", "");
    // An empty file cannot hold the DOS header, so the call gives -4, and no output may be left
    // behind.
    EXPECT_EQ(-4, get_file_from_pe_section(HString(u"qxa.ini"), dir.Str("o"), dir.Str("empty.exe")));
    EXPECT_FALSE(fs::exists(dir.path() / "o"));
}

// One damage done to a good image, and the code it must give.
struct Damage {
    const char* what;
    const char* image;
    int rc;
    void (*apply)(std::string&);
};

// The fields touched are the NT-header offset at 60, the signature bytes at +1 and +3, the section
// count at +6, the optional header size at +20 and the magic at +24 past that offset, and in a
// section header the virtual size at +8, the raw size at +16 and the raw offset at +20. The two
// new-header offsets lie at 0x7FFFFFF0 and at 0xFFFFFFF0, near the top of the 32-bit range.
// Cutting at +200 leaves less than the 248 bytes of 32-bit NT headers. Cutting at +256 keeps the
// magic at +24 readable but leaves less than the 264 bytes of 64-bit NT headers.
const Damage kDamages[] = {
    {"shorter than a DOS header", "sec64.exe", -4, [](std::string& b) { b.resize(40); }},
    {"no MZ mark", "sec64.exe", -5, [](std::string& b) { b[1] = 'X'; }},
    {"new-header offset past the end", "sec64.exe", -6, [](std::string& b) { Put32(b, 60, 0x7FFFFFF0); }},
    {"new-header offset far past the end", "sec32.exe", -6, [](std::string& b) { Put32(b, 60, 0xFFFFFFF0u); }},
    {"NT headers cut", "sec32.exe", -7, [](std::string& b) { b.resize(Get32(b, 60) + 200); }},
    {"no PE mark", "sec64.exe", -8, [](std::string& b) { b[Get32(b, 60) + 1] = 'F'; }},
    {"PE mark without zero bytes", "sec32.exe", -8, [](std::string& b) { b[Get32(b, 60) + 3] = 1; }},
    {"unknown optional header magic", "sec64.exe", -9, [](std::string& b) { Put16(b, Get32(b, 60) + 24, 0x10C); }},
    {"64-bit headers cut", "sec64.exe", -11, [](std::string& b) { b.resize(Get32(b, 60) + 256); }},
    {"section table past the end", "sec64.exe", -12, [](std::string& b) { Put16(b, Get32(b, 60) + 6, 0xFFFF); }},
    {"optional header size past the end", "sec32.exe", -12,
     [](std::string& b) { Put16(b, Get32(b, 60) + 20, 0xFFF0); }},
    {"section data offset past the end", "sec64.exe", -12,
     [](std::string& b) { Put32(b, SectionHeaderAt(b, "qxa.ini") + 20, 0xFFFFFF00u); }},
    {"section larger than the file", "sec32.exe", -12,
     [](std::string& b) {
         const size_t h = SectionHeaderAt(b, "qxa.ini");
         // Setting both the virtual and the raw size to 0x7FFFFFFF means the smaller of the two
         // cannot bring the length back inside the file.
         Put32(b, h + 8, 0x7FFFFFFF);
         Put32(b, h + 16, 0x7FFFFFFF);
     }},
    {"section data cut off by the end of the file", "sec64.exe", -12,
     [](std::string& b) { b.resize(Get32(b, SectionHeaderAt(b, "qxa.ini") + 20) + 10); }},
};

TEST(PeSection, DamagedImagesGiveTheirCodesAndNoOutput) {
    TestTempDir dir;
    for (const Damage& d : kDamages) {
        SCOPED_TRACE(d.what);
        // Each damage starts from an unchanged fixture, so no two damages ever combine.
        std::string bytes = ReadFixture(d.image);
        ASSERT_FALSE(bytes.empty());
        d.apply(bytes);
        WriteBytes(dir.path() / "bad.exe", bytes);
        // An output left from before proves the failing call deletes it rather than merely not
        // creating it.
        WriteBytes(dir.path() / "out.bin", "from an earlier run");
        EXPECT_EQ(d.rc, get_file_from_pe_section(HString(u"qxa.ini"), dir.Str("out.bin"), dir.Str("bad.exe")));
        EXPECT_FALSE(fs::exists(dir.path() / "out.bin"));
    }
}

class PeResources : public ::testing::TestWithParam<const char*> {};

// For each of the two resource images, resources are looked up by number, by "#text", and by type
// name in upper or lower case; an existing but empty resource gives -6, and missing ones give -1.
TEST_P(PeResources, ExtractsResourcesByNumberAndTypeName) {
    TestTempDir dir;
    const HString exe = Fixture(GetParam());
    const HString out = dir.Str("res.bin");
    struct {
        const char* what;
        HResName id;
        HResName type;
        int rc;
        std::string data;
    } cases[] = {
        {"PNG 135", 135, u"PNG", 0, PngPayload()},
        {"type names ignore case", 135, u"png", 0, PngPayload()},
        {"CERT 151", 151, u"CERT", 0, CertPayload()},
        {"id given as #text", u"#151", u"CERT", 0, CertPayload()},
        {"empty resource", 7, kResTypeRcData, -6, ""},
        {"type by #number", 7, u"#10", -6, ""},
        {"no such id", 136, u"PNG", -1, ""},
        {"no such type", 135, u"JPG", -1, ""},
        {"number is not a name", 135, kResTypeRcData, -1, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Removing the output first means a failing case can only pass if the call itself leaves
        // no file.
        fs::remove(dir.path() / "res.bin");
        EXPECT_EQ(c.rc, ExtractResourceToFile(exe, c.id, c.type, out));
        if (c.rc == 0) {
            EXPECT_EQ(c.data, TestTempDir::ReadAll(dir.path() / "res.bin"));
        } else {
            EXPECT_FALSE(fs::exists(dir.path() / "res.bin"));
        }
    }
    // The resource is found, but its output folder is missing, so the call gives -4.
    EXPECT_EQ(-4, ExtractResourceToFile(exe, 135, u"PNG", dir.Str("no/folder/res.bin")));
}

INSTANTIATE_TEST_SUITE_P(BothBitnesses, PeResources, ::testing::Values("res64.exe", "res32.exe"));

TEST(PeResource, ImageErrors) {
    TestTempDir dir;
    EXPECT_EQ(-100, ExtractResourceToFile(dir.Str("none.exe"), 135, u"PNG", dir.Str("o")));
    WriteBytes(dir.path() / "text.exe", "this is no program");
    // A file too short to hold a DOS header cannot be parsed and gives -120, not a resource code.
    EXPECT_EQ(-120, ExtractResourceToFile(dir.Str("text.exe"), 135, u"PNG", dir.Str("o")));
    // An image without a resource directory.
    EXPECT_EQ(-1, ExtractResourceToFile(Fixture("sec64.exe"), 135, u"PNG", dir.Str("o")));
}

TEST(PeResource, ResourceLargerThanTheFileIsRefused) {
    TestTempDir dir;
    std::string bytes = ReadFixture("res64.exe");
    // Find the data entry of PNG 135 (RVA, size 208) through the payload's place in the file.
    const size_t payload = bytes.find(PngPayload());
    ASSERT_NE(std::string::npos, payload);
    const size_t rsrc = SectionHeaderAt(bytes, ".rsrc");
    // An RVA is the file offset minus the section's raw offset (+20) plus its virtual address
    // (+12).
    const uint32_t rva = static_cast<uint32_t>(payload) - Get32(bytes, rsrc + 20) + Get32(bytes, rsrc + 12);
    // A resource data entry starts with the data's RVA followed by its size, so these eight bytes
    // find the entry for PNG 135.
    std::string entry(8, '\0');
    Put32(entry, 0, rva);
    Put32(entry, 4, static_cast<uint32_t>(PngPayload().size()));
    const size_t at = bytes.find(entry);
    ASSERT_NE(std::string::npos, at);
    Put32(bytes, at + 4, 0x7FFFFFFF);
    WriteBytes(dir.path() / "big.exe", bytes);
    EXPECT_EQ(-3, ExtractResourceToFile(dir.Str("big.exe"), 135, u"PNG", dir.Str("o")));
    // The size runs from the payload to one byte past the end of the file; e.g. a 5000-byte file
    // with the payload at 4000 gives 1001, ending at byte 5000, which does not exist.
    Put32(bytes, at + 4, static_cast<uint32_t>(bytes.size() - payload + 1));  // one byte past the end
    WriteBytes(dir.path() / "big.exe", bytes);
    EXPECT_EQ(-3, ExtractResourceToFile(dir.Str("big.exe"), 135, u"PNG", dir.Str("o")));
    EXPECT_FALSE(fs::exists(dir.path() / "o"));
}

// Every prefix of every image, and images with random bytes changed, parse to some code
// without a read outside the buffer (the sanitizer build checks the reads).
TEST(PeImage, CutAndScrambledImagesAreHandled) {
    // A fixed seed makes every run change the same bytes, so a failing round can be repeated.
    std::mt19937 random(2024);
    for (const char* name : {"res64.exe", "res32.exe", "sec64.exe", "ver407.exe"}) {
        const std::string good = ReadFixture(name);
        ASSERT_FALSE(good.empty());
        auto exercise = [](const std::string& bytes) {
            HPeImage image;
            // Images that fail to parse are acceptable here; only those that parse are probed
            // further.
            if (image.Parse(std::vector<uint8_t>(bytes.begin(), bytes.end())) != 0) return;
            const uint8_t* data = nullptr;
            uint32_t size = 0;
            for (const HResName& type : {HResName(u"PNG"), HResName(kResTypeVersion)}) {
                // The text type PNG is probed with id 135, and the numeric version type with id 1.
                for (uint16_t lang : image.ResourceLanguages(type, type.mb_is_text ? 135 : 1)) {
                    if (image.FindResource(type, type.mb_is_text ? 135 : 1, lang, data, size) == 0 && size > 0) {
                        // Reading the last byte makes the sanitizer report any size reaching past
                        // the buffer.
                        volatile uint8_t sink = data[size - 1];  // the whole range must be readable
                        (void)sink;
                        HFileVersion v;
                        v.ParseBlock(data, size);
                    }
                }
            }
        };
        // Prefixes of length 0, 7, 14 and on, up to just below the full size.
        for (size_t cut = 0; cut < good.size(); cut += 7) exercise(good.substr(0, cut));
        for (int round = 0; round < 300; ++round) {
            std::string bytes = good;
            // Eight bytes at random positions are replaced each round; the positions may repeat.
            for (int k = 0; k < 8; ++k) bytes[random() % bytes.size()] = static_cast<char>(random());
            exercise(bytes);
        }
    }
}

}  // namespace
