#include "qxa_setup_net/customisation.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "hinifile.h"
#include "hvalueformb.h"
#include "test_tempdir.h"
#include "tools/qxa_cust/cust_ini.h"
#include "tools/qxa_cust/pe_section_editor.h"

namespace {

HIniFile IniOf(const std::string& text) {
  HIniFile ini;
  ini.LoadBytes(reinterpret_cast<const uint8_t*>(text.data()), text.size());
  return ini;
}

std::string Encoded(const char16_t* value) { return HEncodeFormB(HString(value), HString()).ToUtf8(); }

TEST(ReadCustomisation, AbsentKeysTakeTheirDefaults) {
  Customisation c;
  ReadCustomisation(IniOf("[Main]\r\nUUID=u\r\n"), &c);
  EXPECT_EQ(c.mstr_cust_guid, HString(u"u"));
  EXPECT_TRUE(c.mstr_package_name.IsEmpty());
  EXPECT_TRUE(c.mstr_server_ip.IsEmpty());
  EXPECT_EQ(c.mi_use_kesto, 0);
  EXPECT_EQ(c.mi_kesto_server_port, 39188);
  EXPECT_EQ(c.mstr_web_port, HString(u"80"));
}

TEST(ReadCustomisation, ReadsEveryKeyAndDecodesTheEncodedOnes) {
  const std::string text =
      "[Main]\r\nUUID={ABC}\r\nCustTime=20261215120000\r\npackage_name=" + Encoded(u"agent.exe") +
      "\r\nstr_x86_url=http://a/x86.msi\r\nstr_x64_url=http://a/x64.msi\r\nins_user=admin\r\n"
      "ins_pass=" + Encoded(u"pa55") + "\r\nins_domain=.\r\nUseKestoDwn=3\r\nMainTitle=" + Encoded(u"安装程序") +
      "\r\n[AgentCOMM]\r\nServerIP=10.0.0.1;10.0.0.2\r\nOnlineServerIP=10.0.0.3\r\nServerPort=9000\r\n"
      "WebPort=8080\r\nKestoServerPort=40000\r\nKestoRepeaterBasePort=1\r\n";
  Customisation c;
  ReadCustomisation(IniOf(text), &c);
  EXPECT_EQ(c.mstr_cust_guid, HString(u"{ABC}"));
  EXPECT_EQ(c.mstr_cust_time, HString(u"20261215120000"));
  EXPECT_EQ(c.mstr_package_name, HString(u"agent.exe"));
  EXPECT_EQ(c.mstr_x86_url, HString(u"http://a/x86.msi"));
  EXPECT_EQ(c.mstr_x64_url, HString(u"http://a/x64.msi"));
  EXPECT_EQ(c.mstr_ins_user, HString(u"admin"));
  EXPECT_EQ(c.mstr_ins_pass, HString(u"pa55"));
  EXPECT_EQ(c.mstr_ins_domain, HString(u"."));
  EXPECT_EQ(c.mi_use_kesto, 3);
  EXPECT_EQ(c.mstr_main_title, HString(u"安装程序"));
  EXPECT_EQ(c.mstr_server_ip, HString(u"10.0.0.1;10.0.0.2"));
  EXPECT_EQ(c.mstr_online_server_ip, HString(u"10.0.0.3"));
  EXPECT_EQ(c.mstr_server_port, HString(u"9000"));
  EXPECT_EQ(c.mstr_web_port, HString(u"8080"));
  EXPECT_EQ(c.mi_kesto_server_port, 40000);
}

TEST(ReadCustomisation, DerivedDefaultsAndUnencodedSecrets) {
  Customisation c;
  const std::string long_title(300, 'T');
  ReadCustomisation(IniOf("[Main]\r\nins_pass=plain-text\r\nMainTitle=" +
                          HEncodeFormB(HString::FromUtf8(long_title), HString()).ToUtf8() +
                          "\r\n[AgentCOMM]\r\nWebPort=\r\nKestoServerPort=0\r\n"),
                    &c);
  EXPECT_TRUE(c.mstr_ins_pass.IsEmpty());  // a value written in plain text is not a valid encoded one
  EXPECT_EQ(c.mstr_web_port, HString(u"80"));
  EXPECT_EQ(c.mi_kesto_server_port, 39188);
  EXPECT_EQ(c.mstr_main_title.Length(), kTitleMaxChars);
}

// A small image with the customisation appended the way qxa_cust writes it.
void WriteImageWithSection(const std::filesystem::path& path, const char* section, const std::string& content) {
  std::vector<uint8_t> img(0x600, 0);
  auto w16 = [&](size_t o, uint16_t v) { img[o] = v & 0xff; img[o + 1] = v >> 8; };
  auto w32 = [&](size_t o, uint32_t v) { for (int i = 0; i < 4; ++i) img[o + i] = (v >> (8 * i)) & 0xff; };
  img[0] = 'M'; img[1] = 'Z';
  w32(0x3c, 0x80);
  std::memcpy(&img[0x80], "PE\0\0", 4);
  w16(0x84, 0x14c); w16(0x86, 1); w16(0x94, 224);
  const size_t opt = 0x98;
  w16(opt, 0x10b); w32(opt + 32, 0x1000); w32(opt + 36, 0x200); w32(opt + 56, 0x2000);
  w32(opt + 60, 0x400); w32(opt + 92, 16);
  const size_t h = opt + 224;
  std::memcpy(&img[h], ".text", 5);
  w32(h + 8, 0x10); w32(h + 12, 0x1000); w32(h + 16, 0x200); w32(h + 20, 0x400); w32(h + 36, 0x60000020);
  qxa_cust::PeSectionEditor editor(img);
  ASSERT_EQ(editor.SetSection(section, std::vector<uint8_t>(content.begin(), content.end())).code, 0);
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(editor.image().data()),
                                               static_cast<std::streamsize>(editor.image().size()));
}

TEST(ExtractCustomisation, ResultCodesAndTheCopiedFile) {
  TestTempDir dir;
  const std::string body = "[Main]\r\nUUID=cust-1\r\n[AgentCOMM]\r\nServerIP=127.0.0.1\r\n";
  struct Case {
    const char* section;
    std::string content;
    int expected;
  } cases[] = {
      {"qxa.ini", body + std::string(101 - body.size(), ';'), 0},  // 101 bytes pass
      {"QXA.INI", body + std::string(101 - body.size(), ';'), 0},  // names compare ignoring case
      {"qxa.ini", body + std::string(100 - body.size(), ';'), kCustTooSmall},
      {"other", body + std::string(200, ';'), kCustNoSection},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.section) + " " + std::to_string(c.content.size()));
    WriteImageWithSection(dir.path() / "setup.exe", c.section, c.content);
    Customisation cust;
    EXPECT_EQ(ExtractCustomisation(dir.Str("setup.exe"), dir.Str(), &cust), c.expected);
    if (c.expected == 0) {
      EXPECT_EQ(cust.mstr_cust_guid, HString(u"cust-1"));
      // Only the section's own bytes are copied, not the file alignment's padding.
      EXPECT_EQ(TestTempDir::ReadAll(dir.path() / "VantorqAgent.ini"), c.content);
    }
  }
}

// What the customisation tool writes into real images of both bitnesses (the mingw-built
// fixtures) reads back through the installer's extraction; a password written plain with
// the tool's raw mode is no valid encoded value and reads as empty.
TEST(ExtractCustomisation, ReadsWhatTheToolEmbedsInRealImages) {
  TestTempDir dir;
  const std::string ini =
      "[Main]\nUUID={7E57}\npackage_name=agent_setup.exe\nins_pass=pa55\nMainTitle=Title\n"
      "[AgentCOMM]\nServerIP=10.1.1.1\nWebPort=\n; padding " + std::string(100, '-') + "\n";
  const auto fixtures = std::filesystem::path(__FILE__).parent_path().parent_path() / "ferncast" / "source" /
                        "testdata" / "pe";
  for (const char* image : {"res32.exe", "res64.exe"}) {
    for (const bool raw : {false, true}) {
      SCOPED_TRACE(std::string(image) + (raw ? " raw" : " encoded"));
      std::ifstream in(fixtures / image, std::ios::binary);
      std::vector<uint8_t> exe((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      ASSERT_FALSE(exe.empty());
      const qxa_cust::CustIniResult cust = qxa_cust::PrepareCustomisation(
          std::vector<uint8_t>(ini.begin(), ini.end()), raw,
          [](const HString& v) { return HEncodeFormB(v, HString()); });
      ASSERT_EQ(cust.code, 0) << cust.reason;
      qxa_cust::PeSectionEditor editor(std::move(exe));
      ASSERT_EQ(editor.SetSection("qxa.ini", cust.text).code, 0);
      std::ofstream(dir.path() / "setup.exe", std::ios::binary)
          .write(reinterpret_cast<const char*>(editor.image().data()),
                 static_cast<std::streamsize>(editor.image().size()));

      Customisation c;
      ASSERT_EQ(ExtractCustomisation(dir.Str("setup.exe"), dir.Str(), &c), 0);
      EXPECT_EQ(c.mstr_cust_guid, HString(u"{7E57}"));
      EXPECT_EQ(c.mstr_server_ip, HString(u"10.1.1.1"));
      EXPECT_EQ(c.mstr_web_port, HString(u"80"));
      EXPECT_EQ(c.mstr_ins_pass, raw ? HString() : HString(u"pa55"));
      EXPECT_EQ(c.mstr_package_name, raw ? HString() : HString(u"agent_setup.exe"));
      EXPECT_EQ(c.mstr_main_title, raw ? HString() : HString(u"Title"));
    }
  }
}

}  // namespace
