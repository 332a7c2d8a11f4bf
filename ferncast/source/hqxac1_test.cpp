/*
 * Checks the QXAC1 block layout, a known-answer encryption with a 64-digit modulus, the round trip
 * through a peer keyed with kInverse, the key text rules and the failure for a block not below the
 * modulus.
 */
#include "hqxac1.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hcrc32.h"
#include "hhex.h"
#include "hstring.h"

namespace {

std::vector<uint8_t> Bytes(std::string_view s) { return std::vector<uint8_t>(s.begin(), s.end()); }

const std::string kModulus = std::string(63, 'F') + "D";
const std::string kMultiplier = "1234567890ABCDEF1234567890ABCDEF";
// Used as the peer's multiplier; the round trips below work only because it undoes kMultiplier
// modulo kModulus.
const std::string kInverse = "EF42AC5142BB96FF5B531F379219B960824E5FC776B1EF0D5F4F476D40DC67AD";

uint32_t Be32(const std::vector<uint8_t>& v, size_t at) {
  return (uint32_t(v[at]) << 24) | (uint32_t(v[at + 1]) << 16) | (uint32_t(v[at + 2]) << 8) | v[at + 3];
}

TEST(HQxac1Block, LayoutForShortAndLongMessages) {
  const auto shortBlock = HQxac1Block(Bytes("abc"));
  // For the 3-byte message: 5 tag + 4 length + 3 + 10 filler + 4 CRC + 1 'E' = 27.
  ASSERT_EQ(shortBlock.size(), 27u);
  EXPECT_EQ(std::string(shortBlock.begin(), shortBlock.begin() + 5), "QXAC1");
  EXPECT_EQ(Be32(shortBlock, 5), 3u);
  EXPECT_EQ(std::string(shortBlock.begin() + 9, shortBlock.begin() + 12), "abc");
  // The CRC sits at 27 - 5 = 22 and covers the 22 bytes before it.
  EXPECT_EQ(Be32(shortBlock, 22), HCrc32(shortBlock.data(), 22));
  EXPECT_EQ(shortBlock.back(), 'E');

  // The session key with its zero byte: 17 bytes, 31 in all, no filler.
  const std::string_view key("session-key-0123\0", 17);
  // No filler, so this known answer does not depend on the random generator.
  EXPECT_EQ(HHexUpper(HQxac1Block(Bytes(key))),
            "51584143310000001173657373696F6E2D6B65792D3031323300EA5A567C45");
  EXPECT_EQ(HQxac1Block(Bytes("0123456789")).size(), 24u);
}

TEST(HQxac1Cipher, KnownAnswerAndInverse) {
  HQxac1Cipher cipher;
  ASSERT_EQ(cipher.SetKey(kModulus + ":" + kMultiplier), 0);
  std::vector<uint8_t> out;
  ASSERT_EQ(cipher.Encrypt(Bytes(std::string_view("session-key-0123\0", 17)), out), 0);
  EXPECT_EQ(HHexUpper(out), "6148C7BB998AA1AA9A8C38FFAC223A10EA511410E63589B0CD025117B28724EC");

  HQxac1Cipher peer;
  ASSERT_EQ(peer.SetKey(kModulus + ":" + kInverse), 0);
  std::vector<uint8_t> message;
  ASSERT_EQ(peer.Decrypt(out, message), 0);
  EXPECT_EQ(message, Bytes(std::string_view("session-key-0123\0", 17)));

  // Short messages carry random filler and still come back.
  ASSERT_EQ(cipher.Encrypt(Bytes("hi"), out), 0);
  ASSERT_EQ(peer.Decrypt(out, message), 0);
  EXPECT_EQ(message, Bytes("hi"));
  // Flipping one bit of the cipher changes the decrypted number, which then fails the block
  // checks.
  out.back() ^= 1;
  EXPECT_EQ(peer.Decrypt(out, message), -2);
}

TEST(HQxac1Cipher, KeyTextRules) {
  HQxac1Cipher cipher;
  EXPECT_EQ(cipher.SetKey(""), -1);
  EXPECT_EQ(cipher.SetKey("ABCDEF"), -1);   // no colon
  EXPECT_EQ(cipher.SetKey("A:BB"), -1);     // modulus too short
  EXPECT_EQ(cipher.SetKey("AA:B"), -1);     // multiplier too short
  EXPECT_EQ(cipher.SetKey("00:BB"), -1);    // no modulus at all
  std::vector<uint8_t> out;
  // Every SetKey above failed, so the object still has no key.
  EXPECT_EQ(cipher.Encrypt(Bytes("0123456789"), out), -1);  // no key yet

  // Split at the first colon; a character that is no hex digit counts as 0.
  HQxac1Cipher a, b;
  // 'z' reads as 0 and hex case does not matter, so both keys have the same modulus; a 16-byte
  // message carries no filler, so the two ciphers must match.
  ASSERT_EQ(a.SetKey(HString::FromBytes(std::string(63, 'F') + "z:" + kMultiplier)), 0);
  ASSERT_EQ(b.SetKey(std::string(63, 'f') + "0:" + kMultiplier), 0);
  std::vector<uint8_t> ca, cb;
  ASSERT_EQ(a.Encrypt(Bytes("a longer message"), ca), 0);
  ASSERT_EQ(b.Encrypt(Bytes("a longer message"), cb), 0);
  EXPECT_EQ(ca, cb);
  EXPECT_EQ(a.Encrypt({}, out), -1);
}

TEST(HQxac1Cipher, BlockNotBelowTheModulusFails) {
  HQxac1Cipher cipher;
  ASSERT_EQ(cipher.SetKey("FFFF:03"), 0);
  std::vector<uint8_t> out{9};
  // The 27-byte block of "abc" is far above 0xFFFF, so Encrypt returns -2 and leaves out as it
  // was.
  EXPECT_EQ(cipher.Encrypt(Bytes("abc"), out), -2);
  EXPECT_EQ(out, std::vector<uint8_t>{9});
}

}  // namespace
