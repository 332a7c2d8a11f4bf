// Encoded values, forms A and B. The known answers come from an independent
// implementation (Python: RC4, base64url, 5-bit groups, MD5 of UTF-16LE).
#include <gtest/gtest.h>

#include "hencodedkey.h"
#include "hmd5text.h"
#include "hproductsettings.h"
#include "hrc4.h"
#include "hvalueforma.h"
#include "hvalueformb.h"

namespace {

constexpr std::string_view kKey = "TestKey-2026";
constexpr std::string_view kAlphabet = "QWERTYUPASDFGHJKLZXCVBNM05678I9O";

const HString kTexts[] = {HString(u"Hello, World!"), HString(u"服务器地址"), HString(u"ab"), HString(u""),
                          HString(u"a"), HString(u"emoji \U0001F600 and ß"), HString(u"x:y;z=1,2")};

TEST(HFormA, KnownAnswers) {
  const struct {
    HString text;
    HString encoded;
  } cases[] = {
      {HString(u"Hello, World!"), HString(u"HB-EZ0__-RZxranxUiUQA2")},
      {HString(u"服务器地址"), HString(u"HB-v2TedgHUA3hgUrhAhAVU0")},
      {HString(u"ab"), HString(u"HB-OJo1")},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(HDecodeFormAWithKey(c.encoded, kKey), c.text);
    EXPECT_EQ(HEncodeFormAWithKey(c.text, kKey), c.encoded);
  }
}

TEST(HFormA, RoundTripsWithGivenAndDefaultKey) {
  for (const auto& t : kTexts) {
    EXPECT_EQ(HDecodeFormAWithKey(HEncodeFormAWithKey(t, kKey), kKey), t);
    EXPECT_EQ(HDecodeFormA(HEncodeFormA(t, HString()), HString()), t);
    EXPECT_EQ(HDecodeFormA(HEncodeFormA(t, HString(u"TestKey-2026")), HString(u"TestKey-2026")), t);
  }
  // The default key is the product setting, not some other key.
  const HString encoded = HEncodeFormA(HString(u"Hello"), HString());
  EXPECT_EQ(HDecodeFormAWithKey(encoded, HProductSettings::Instance().Text("DefaultDecryptionKey")),
            HString(u"Hello"));
  EXPECT_NE(HDecodeFormAWithKey(encoded, kKey), HString(u"Hello"));
}

TEST(HFormA, InvalidTextsDecodeToEmpty) {
  const char16_t* invalid[] = {
      u"",
      u"HB-A0",            // not longer than 5 characters
      u"HB-OJo3",          // padding digit 3
      u"HB-OJo",           // no padding digit
      u"HB-OJo0",          // 3 + 0 is no multiple of 4
      u"HB-OJo2",          // 3 + 2 neither
      u"HX-OJo1",          // wrong prefix
      u"hb-OJo1",          // prefix is case-sensitive
      u"HB-OJ+1",          // "+" is outside base64url
      u"HB-OJ=1",
      u"HB-O o1",
  };
  for (const char16_t* text : invalid) EXPECT_EQ(HDecodeFormAWithKey(HString(text), kKey), HString()) << HString(text).ToUtf8();
}

// Form A of raw bytes, built by hand: RC4, then base64url without padding.
HString FormAOfBytes(std::string bytes) {
  HRc4 rc4;
  rc4.SetKey(kKey.data(), kKey.size());
  rc4.Crypt(bytes.data(), int64_t(bytes.size()));
  static constexpr char kB64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  std::u16string out = u"HB-";
  size_t bits = 0;
  uint32_t acc = 0;
  for (const char c : bytes) {
    acc = (acc << 8) | uint8_t(c);
    bits += 8;
    while (bits >= 6) out += char16_t(kB64[(acc >> (bits -= 6)) & 0x3F]);
  }
  if (bits > 0) out += char16_t(kB64[(acc << (6 - bits)) & 0x3F]);
  out += char16_t(u'0' + (3 - bytes.size() % 3) % 3);
  return HString(std::move(out));
}

TEST(HFormA, Utf8DecodingStopsAtZeroOrInvalidSequence) {
  const struct {
    std::string bytes;
    HString text;
  } cases[] = {
      {"a\xE4\xB8\xAD\xC3\x9F", HString(u"a中ß")},
      {std::string("ab\0cd", 5), HString(u"ab")},          // up to the first zero byte
      {"ab\xC3", HString(u"ab")},                          // truncated sequence
      {"ab\xF0\x9F\x98\x80" "cd", HString(u"ab")},          // four-byte sequences are not read
      {"ab\xC0\x80" "cd", HString(u"ab")},                   // overlong
      {"ab\x80" "cd", HString(u"ab")},                        // stray continuation byte
      {"\xED\xA0\xBD\xED\xB8\x80", HString(u"\U0001F600")},  // surrogates, one sequence each
  };
  for (const auto& c : cases) EXPECT_EQ(HDecodeFormAWithKey(FormAOfBytes(c.bytes), kKey), c.text) << c.bytes;
}

TEST(HFormB, KnownAnswers) {
  const struct {
    HString text;
    HString encoded;
  } cases[] = {
      {HString(u"Hello, World!"),
       HString(u"EP8RHTOPJNYJRSIMWR0TRUTRZWJ5PRZ9A8SF5XXQOQ2212E0EDB0AD2AE06C331FE777126ABA9")},
      {HString(u"服务器地址"), HString(u"DXKOYLKRTKFFHEPQ74162F7CC50EFB5D0DF8FF58985C8E75")},
      {HString(u"ab"), HString(u"PR8RRT033A44B0AB555EF8106C122E99B96D871F")},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(HDecodeFormBWith(c.encoded, kKey, kAlphabet), c.text);
    EXPECT_EQ(HEncodeFormBWith(c.text, kKey, kAlphabet), c.encoded);
  }
}

TEST(HFormB, RoundTripsWithGivenAndProductSettings) {
  for (const auto& t : kTexts) {
    EXPECT_EQ(HDecodeFormBWith(HEncodeFormBWith(t, kKey, kAlphabet), kKey, kAlphabet), t);
    EXPECT_EQ(HDecodeFormB(HEncodeFormB(t, HString()), HString()), t);
  }
  // Product alphabet and default key are what HDecodeFormB uses.
  const HString encoded = HEncodeFormB(HString(u"server"), HString());
  EXPECT_EQ(HDecodeFormBWith(encoded, HEncodedValueKey(HString()),
                             HProductSettings::Instance().Text("FormBAlphabet")),
            HString(u"server"));
}

TEST(HFormB, InvalidTextsDecodeToEmpty) {
  const HString good(u"PR8RRT033A44B0AB555EF8106C122E99B96D871F");
  EXPECT_EQ(HDecodeFormBWith(good.Right(32), kKey, kAlphabet), HString());  // exactly 32 characters
  HString changed = good;
  changed[2] = u'Q';  // one body character changed: the check fails
  EXPECT_EQ(HDecodeFormBWith(changed, kKey, kAlphabet), HString());
  EXPECT_EQ(HDecodeFormBWith(good.ToLower(), kKey, kAlphabet), HString());

  // Well-formed check, but bodies that break the rules.
  const auto withCheck = [](const char16_t* body) { return HString(body) + HMd5Text(HString(body)); };
  EXPECT_EQ(HDecodeFormBWith(withCheck(u"PR8RRT0"), kKey, kAlphabet).Length(), 2);  // 35 bits: 4 bytes
  EXPECT_EQ(HDecodeFormBWith(withCheck(u"PR8rRT03"), kKey, kAlphabet), HString());  // lower case
  EXPECT_EQ(HDecodeFormBWith(withCheck(u"PR8RRT3Q"), kKey, kAlphabet), HString());  // digit not last
  EXPECT_EQ(HDecodeFormBWith(withCheck(u"PR8RRT05"), kKey, kAlphabet).Length(), 2);  // 5 is a letter here
  EXPECT_EQ(HDecodeFormBWith(withCheck(u"PR8-RT03"), kKey, kAlphabet), HString());
  EXPECT_EQ(HDecodeFormBWith(withCheck(u"3"), kKey, kAlphabet), HString());  // more filler than bits
  // An unusable alphabet decodes nothing.
  EXPECT_EQ(HDecodeFormBWith(good, kKey, "QWERTYUPASDFGHJKLZXCVBNM05678I9"), HString());
  EXPECT_EQ(HDecodeFormBWith(good, kKey, "QWERTYUPASDFGHJKLZXCVBNM05678I91"), HString());
}

TEST(HEncodedKey, DefaultAndCut) {
  EXPECT_EQ(HEncodedValueKey(HString()), HProductSettings::Instance().Text("DefaultDecryptionKey"));
  EXPECT_EQ(HEncodedValueKey(HString(u"abc")), "abc");
  EXPECT_EQ(HEncodedValueKey(HString(u"0123456789012345678901234567890123")), "0123456789012345678901234567");
}

}  // namespace
