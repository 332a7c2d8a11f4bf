/*
 * Tests PrepareCustomisation mostly with Mark as the encoder, so the output shows exactly which
 * values were encoded. One test uses HEncodeFormB and reads the result back through HIniFile.
 */
#include "tools/qxa_cust/cust_ini.h"

#include <gtest/gtest.h>

#include "hinifile.h"
#include "hvalueformb.h"

namespace qxa_cust {
namespace {

std::vector<uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }
std::string Text(const std::vector<uint8_t>& b) { return {b.begin(), b.end()}; }

// Marks what it encodes so the tests see exactly which values went through it.
HString Mark(const HString& v) { return HString(u"<") + v + HString(u">"); }

// The padding is 103 bytes (104 after CR LF), so every small test text clears the 101-byte minimum
// without changing what is tested.
const std::string kPadding = "; " + std::string(100, '-') + "\n";

// The input mixes LF, CR LF and a lone CR. It has a package_name outside [Main], which must stay
// as written, blanks around a value, a UTF-8 title, ins_user (not an encoded key) and an empty
// ins_domain.
TEST(PrepareCustomisation, EncodesOnlyTheDecodedMainKeysAndEndsLinesInCrLf) {
  const std::string in =
      "[AgentCOMM]\nServerIP=10.0.0.1\npackage_name=not-in-main\n"
      "[Main]\r\nUUID=abc\npackage_name = agent \nins_pass=secret\rMainTitle=\xE4\xB8\xAD\n"
      "ins_user=bob\nins_domain=\n" + kPadding;
  const CustIniResult r = PrepareCustomisation(Bytes(in), false, Mark);
  ASSERT_EQ(r.code, 0) << r.reason;
  EXPECT_EQ(Text(r.text),
            "[AgentCOMM]\r\nServerIP=10.0.0.1\r\npackage_name=not-in-main\r\n"
            "[Main]\r\nUUID=abc\r\npackage_name =<agent>\r\nins_pass=<secret>\r\nMainTitle=<\xE4\xB8\xAD>\r\n"
            "ins_user=bob\r\nins_domain=\r\n; " + std::string(100, '-') + "\r\n");
  EXPECT_EQ(r.encoded_keys, (std::vector<std::string>{"package_name", "ins_pass", "MainTitle"}));
}

// With raw set, nothing is encoded even in [Main], and no keys are reported.
TEST(PrepareCustomisation, RawKeepsValuesAsWritten) {
  const std::string in = "[Main]\r\nins_pass=secret\r\n" + kPadding;
  const CustIniResult r = PrepareCustomisation(Bytes(in), true, Mark);
  ASSERT_EQ(r.code, 0);
  EXPECT_NE(Text(r.text).find("ins_pass=secret\r\n"), std::string::npos);
  EXPECT_TRUE(r.encoded_keys.empty());
}

TEST(PrepareCustomisation, RefusesWhatIsNotAnInstallableText) {
  EXPECT_NE(PrepareCustomisation({0xFF, 0xFE, '[', 0}, false, Mark).code, 0);       // UTF-16
  EXPECT_NE(PrepareCustomisation(Bytes("[Main]\nA=" + std::string(1, '\0') + kPadding), false, Mark).code, 0);
  // The installer rejects 100 bytes or fewer; 101 bytes pass.
  const std::string hundred = "[Main]\r\n" + std::string(90, 'x') + "\r\n";
  ASSERT_EQ(hundred.size(), 100u);
  EXPECT_NE(PrepareCustomisation(Bytes(hundred), false, Mark).code, 0);
  EXPECT_EQ(PrepareCustomisation(Bytes("[Main]\r\n" + std::string(91, 'x') + "\r\n"), false, Mark).code, 0);
}

// Encodes with HEncodeFormB, reloads the text through HIniFile, and decodes with the same key. A
// UTF-8 title and a value with '@' and a space must come back unchanged.
TEST(PrepareCustomisation, EncodedValuesDecodeBackWithTheDefaultKey) {
  const std::string in = "[Main]\nMainTitle=\xE5\xAE\x89\xE8\xA3\x85 Setup\nins_pass=p@ss w0rd\n" + kPadding;
  const CustIniResult r =
      PrepareCustomisation(Bytes(in), false, [](const HString& v) { return HEncodeFormB(v, HString()); });
  ASSERT_EQ(r.code, 0) << r.reason;

  HIniFile ini;
  ini.LoadBytes(r.text.data(), r.text.size());
  HString title, pass;
  ASSERT_EQ(ini.GetString(u"Main", u"MainTitle", title), 0);
  ASSERT_EQ(ini.GetString(u"Main", u"ins_pass", pass), 0);
  EXPECT_EQ(HDecodeFormB(title, HString()), HString(u"安装 Setup"));
  EXPECT_EQ(HDecodeFormB(pass, HString()), HString(u"p@ss w0rd"));
}

}  // namespace
}  // namespace qxa_cust
