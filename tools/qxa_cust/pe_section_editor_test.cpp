#include "tools/qxa_cust/pe_section_editor.h"

#include <gtest/gtest.h>

#include <cstring>

namespace qxa_cust {
namespace {

// A minimal but well-formed image: MZ header, PE signature, COFF header, optional header
// with 16 data directories, one ".text" section, FileAlignment 0x200, SectionAlignment 0x1000.
struct TestImage {
  bool pe32_plus = false;
  uint32_t size_of_headers = 0x400;
  int extra_sections = 0;  // fills the header area to test the "no room" case

  std::vector<uint8_t> Build() const {
    std::vector<uint8_t> img(size_of_headers + 0x200, 0);
    auto w16 = [&](size_t o, uint16_t v) { img[o] = v & 0xff; img[o + 1] = v >> 8; };
    auto w32 = [&](size_t o, uint32_t v) { for (int i = 0; i < 4; ++i) img[o + i] = (v >> (8 * i)) & 0xff; };
    img[0] = 'M'; img[1] = 'Z';
    const uint32_t lfanew = 0x80;
    w32(0x3c, lfanew);
    std::memcpy(&img[lfanew], "PE\0\0", 4);
    const size_t coff = lfanew + 4, opt = coff + 20;
    const uint16_t opt_size = pe32_plus ? 240 : 224;
    const uint16_t sections = static_cast<uint16_t>(1 + extra_sections);
    w16(coff, pe32_plus ? 0x8664 : 0x14c);
    w16(coff + 2, sections);
    w16(coff + 16, opt_size);
    w16(opt, pe32_plus ? 0x20b : 0x10b);
    w32(opt + 32, 0x1000);  // SectionAlignment
    w32(opt + 36, 0x200);   // FileAlignment
    w32(opt + 56, 0x2000);  // SizeOfImage
    w32(opt + 60, size_of_headers);
    w32(opt + (pe32_plus ? 108 : 92), 16);
    for (uint16_t i = 0; i < sections; ++i) {
      const size_t h = opt + opt_size + i * 40u;
      std::memcpy(&img[h], i == 0 ? ".text" : ".pad", i == 0 ? 5 : 4);
      w32(h + 8, 0x10);                  // VirtualSize
      w32(h + 12, 0x1000);               // VirtualAddress
      w32(h + 16, 0x200);                // SizeOfRawData
      w32(h + 20, size_of_headers);      // PointerToRawData
      w32(h + 36, 0x60000020);
    }
    return img;
  }
};

uint32_t R32(const std::vector<uint8_t>& b, size_t o) {
  return b[o] | b[o + 1] << 8 | b[o + 2] << 16 | static_cast<uint32_t>(b[o + 3]) << 24;
}
uint16_t R16(const std::vector<uint8_t>& b, size_t o) { return static_cast<uint16_t>(b[o] | b[o + 1] << 8); }

struct Layout {
  size_t coff, opt, table;
  explicit Layout(const std::vector<uint8_t>& b) {
    coff = R32(b, 0x3c) + 4;
    opt = coff + 20;
    table = opt + R16(b, coff + 16);
  }
};

std::vector<uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

TEST(PeSectionEditor, AppendsAnAlignedSectionToBothBitnesses) {
  for (bool plus : {false, true}) {
    SCOPED_TRACE(plus ? "PE32+" : "PE32");
    PeSectionEditor editor(TestImage{plus}.Build());
    ASSERT_EQ(editor.status().code, kPeOk) << editor.status().reason;
    const std::vector<uint8_t> ini = Bytes(std::string(300, 'x'));
    ASSERT_EQ(editor.SetSection("qxa.ini", ini).code, kPeOk);

    const auto& out = editor.image();
    const Layout l(out);
    ASSERT_EQ(R16(out, l.coff + 2), 2);
    const size_t h = l.table + 40;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&out[h]), 7), "qxa.ini");
    EXPECT_EQ(out[h + 7], 0);
    EXPECT_EQ(R32(out, h + 8), 300u);             // virtual size: the data, not the padding
    EXPECT_EQ(R32(out, h + 12), 0x2000u);          // next section-aligned address
    EXPECT_EQ(R32(out, h + 16), 0x200u);           // raw size rounded to the file alignment
    const uint32_t raw = R32(out, h + 20);
    EXPECT_EQ(raw % 0x200, 0u);
    EXPECT_EQ(out.size(), raw + 0x200u);
    EXPECT_EQ(0, std::memcmp(&out[raw], ini.data(), ini.size()));
    EXPECT_EQ(out[raw + 300], 0);                  // zero padding after the data
    EXPECT_EQ(R32(out, l.opt + 56), 0x3000u);      // SizeOfImage covers the new section
    EXPECT_NE(R32(out, l.opt + 64), 0u);           // checksum filled in
  }
}

TEST(PeSectionEditor, ReplacesItsOwnTrailingSections) {
  PeSectionEditor editor(TestImage{}.Build());
  ASSERT_EQ(editor.SetSection("qxa.ini", Bytes("first")).code, kPeOk);
  ASSERT_EQ(editor.SetSection("qxa.bg", Bytes("png")).code, kPeOk);
  const size_t grown = editor.image().size();

  // Replacing qxa.ini while qxa.bg follows it is refused until the tail is removed.
  EXPECT_EQ(editor.SetSection("QXA.INI", Bytes("second")).code, kPeBadLayout);
  EXPECT_EQ(editor.RemoveTrailingSections({"qxa.ini", "qxa.bg"}), 2);
  ASSERT_EQ(editor.SetSection("qxa.ini", Bytes("second")).code, kPeOk);

  const auto& out = editor.image();
  const Layout l(out);
  EXPECT_EQ(R16(out, l.coff + 2), 2);
  EXPECT_LT(out.size(), grown);  // the old data went with the old sections
  const size_t h = l.table + 40;
  EXPECT_EQ(0, std::memcmp(&out[R32(out, h + 20)], "second", 6));
}

TEST(PeSectionEditor, RefusesWhatItCannotEditSafely) {
  // Not an image at all, and images cut short in their headers.
  EXPECT_EQ(PeSectionEditor(Bytes("hello, world")).status().code, kPeNotAnImage);
  std::vector<uint8_t> cut = TestImage{}.Build();
  cut.resize(0x90);
  EXPECT_EQ(PeSectionEditor(cut).status().code, kPeNotAnImage);
  std::vector<uint8_t> bad_magic = TestImage{}.Build();
  bad_magic[Layout(bad_magic).opt] = 0x33;
  EXPECT_EQ(PeSectionEditor(bad_magic).status().code, kPeNotAnImage);

  // Section headers already fill the header area.
  TestImage full;
  full.size_of_headers = 0x200;
  full.extra_sections = (0x200 - (0x84 + 20 + 224)) / 40 - 1;
  PeSectionEditor crowded(full.Build());
  ASSERT_EQ(crowded.status().code, kPeOk);
  EXPECT_EQ(crowded.SetSection("qxa.ini", Bytes("x")).code, kPeNoRoom);

  // Names the section table cannot hold.
  PeSectionEditor names(TestImage{}.Build());
  EXPECT_EQ(names.SetSection("", Bytes("x")).code, kPeBadName);
  EXPECT_EQ(names.SetSection("toolongname", Bytes("x")).code, kPeBadName);
}

TEST(PeSectionEditor, SignedImagesNeedTheirSignatureStrippedFirst) {
  std::vector<uint8_t> img = TestImage{}.Build();
  const Layout l(img);
  const uint32_t cert_offset = static_cast<uint32_t>(img.size());
  img.resize(img.size() + 0x100, 0xAB);  // the certificate table sits at the end of the file
  const size_t dir = l.opt + 96 + 8 * 4;
  for (int i = 0; i < 4; ++i) img[dir + i] = (cert_offset >> (8 * i)) & 0xff;
  img[dir + 4] = 0x00; img[dir + 5] = 0x01;

  PeSectionEditor editor(img);
  EXPECT_TRUE(editor.is_signed());
  EXPECT_EQ(editor.SetSection("qxa.ini", Bytes("x")).code, kPeSigned);
  ASSERT_EQ(editor.StripSignature().code, kPeOk);
  EXPECT_FALSE(editor.is_signed());
  EXPECT_EQ(editor.image().size(), cert_offset);
  EXPECT_EQ(editor.SetSection("qxa.ini", Bytes("x")).code, kPeOk);
}

}  // namespace
}  // namespace qxa_cust
