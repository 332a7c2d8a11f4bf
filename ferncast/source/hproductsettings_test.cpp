/*
 * Tests the settings parser on accepted and rejected text, checks the sizes and shapes of the
 * baked values, and loads a replacement file into the process-wide instance before restoring the
 * baked text.
 */
#include "hproductsettings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "hsm2decryptor.h"
#include "hstring.h"

namespace {

using Values = std::map<std::string, std::vector<uint8_t>, std::less<>>;

std::vector<uint8_t> Bytes(std::string_view s) { return std::vector<uint8_t>(s.begin(), s.end()); }

TEST(HProductSettings, ParsesPlainAndHexValues) {
  Values v;
  // Traced: the mark and the comment are skipped, HeadKey under [Other] is ignored, the CRLF
  // header and the padded value are trimmed, "# note" is skipped, hex:00ff41 decodes to three
  // bytes and "Empty=" gives an empty value.
  ASSERT_TRUE(HProductSettings::Parse("\xEF\xBB\xBF; comment\n[Other]\nHeadKey=wrong\n"
                                      "[Settings]\r\n  HeadKey = plain text  \r\n# note\nIv=hex:00ff41\n"
                                      "Empty=\n",
                                      v));
  EXPECT_EQ(v["HeadKey"], Bytes("plain text"));
  EXPECT_EQ(v["Iv"], (std::vector<uint8_t>{0x00, 0xff, 0x41}));
  EXPECT_EQ(v["Empty"], std::vector<uint8_t>{});
  // Exactly three keys, so the HeadKey from [Other] never entered the map.
  EXPECT_EQ(v.size(), 3u);
}

TEST(HProductSettings, RejectsBrokenFiles) {
  Values v{{"keep", {1}}};
  EXPECT_FALSE(HProductSettings::Parse("HeadKey=x\n", v));                 // no section
  EXPECT_FALSE(HProductSettings::Parse("[Settings]\nIv=hex:0g\n", v));     // bad hex
  EXPECT_FALSE(HProductSettings::Parse("[Settings]\nIv=hex:123\n", v));    // odd digits
  EXPECT_FALSE(HProductSettings::Parse("[Settings]\njust a line\n", v));   // no "="
  // A header without its ']' fails by itself.
  EXPECT_FALSE(HProductSettings::Parse("[Settings\nA=b\n", v));
  EXPECT_EQ(v.size(), 1u);  // untouched
}

// The values the repository carries have the sizes the protocol needs.
TEST(HProductSettings, BakedValuesHaveTheirSizes) {
  const auto& s = HProductSettings::Instance();
  EXPECT_EQ(s.Bytes("HeadKey")->size(), 12u);
  EXPECT_EQ(s.Bytes("ArchiveKey")->size(), 17u);
  const auto iv = *s.Bytes("Sm4Iv");
  ASSERT_EQ(iv.size(), 16u);
  // The last IV byte must be zero and the first 15 printable ASCII other than space.
  EXPECT_EQ(iv[15], 0);
  for (int i = 0; i < 15; ++i) EXPECT_TRUE(iv[i] > 0x20 && iv[i] < 0x7F) << i;
  const std::string alphabet = s.Text("FormBAlphabet");
  EXPECT_EQ(alphabet.size(), 32u);
  // The alphabet needs 32 distinct characters, none of them from the listed digits and lower-case
  // letters.
  EXPECT_EQ(std::set<char>(alphabet.begin(), alphabet.end()).size(), 32u);
  EXPECT_EQ(alphabet.find_first_of("1234abcdefghijklmnopqrstuvwxyz"), std::string::npos);
  const size_t keySize = s.Bytes("DefaultDecryptionKey")->size();
  EXPECT_TRUE(keySize > 0 && keySize <= 28);
  EXPECT_FALSE(s.Text("ExpectedPublisher").empty());
  HSm2Decryptor sm2;
  // The private key text must be one the SM2 decryptor accepts.
  EXPECT_EQ(sm2.SetPrivateKey(s.Text("ClientSm2PrivateKey")), 0);
}

TEST(HProductSettings, LoadsAnotherFile) {
  // A private instance would be nicer, but tools change the process-wide one: restore it.
  auto& s = HProductSettings::Instance();
  // The baked text is kept so the last step can restore the instance for other tests.
  const std::string original(kQxaBakedProductSettings, kQxaBakedProductSettingsSize);
  const auto path = std::filesystem::temp_directory_path() / "hproductsettings_test.ini";
  std::ofstream(path) << "[Settings]\nHeadKey=OtherHeadKey\nExpectedPublisher=Someone Else\n";
  EXPECT_EQ(s.LoadFile(HString(path.u16string())), 0);
  EXPECT_EQ(s.Text("HeadKey"), "OtherHeadKey");
  EXPECT_EQ(s.Wide("ExpectedPublisher"), HString(u"Someone Else"));
  // The file has no Sm4Iv, so a load replaces the whole map rather than merging into it.
  EXPECT_FALSE(s.Bytes("Sm4Iv"));
  std::filesystem::remove(path);
  // The file is gone by now, so opening fails with -3.
  EXPECT_EQ(s.LoadFile(HString(path.u16string())), -3);
  EXPECT_EQ(s.LoadText("no section"), -4);
  EXPECT_EQ(s.Text("HeadKey"), "OtherHeadKey");  // failed loads change nothing
  ASSERT_EQ(s.LoadText(original), 0);
  EXPECT_EQ(s.Bytes("Sm4Iv")->size(), 16u);
}

}  // namespace
