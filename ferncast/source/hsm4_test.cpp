/*
 * Unit tests for the SM4 block function and for HSm4Cbc. They compare results with fixed expected
 * hex outputs, run encryption and decryption to show that one undoes the other, and check that the
 * chaining block carries over between calls. They also check that short keys are zero-filled and
 * long keys are cut, that lengths which are not a non-zero multiple of 16 are ignored, and that
 * the default vector comes from product settings.
 */
#include "hsm4.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "hhex.h"
#include "hproductsettings.h"
#include "hstring.h"

namespace {

// HHexParse's result is dereferenced directly, so each hex literal passed in here has to parse.
std::vector<uint8_t> Bytes(std::string_view hex) { return *HHexParse(hex); }

// A 16-byte key shared by the first two tests; the first test also uses it as the plaintext.
const std::vector<uint8_t> kKey = Bytes("0123456789abcdeffedcba9876543210");

// One block is encrypted once and then a million times in place; a million steps with the reversed
// schedule must then lead back to the starting block.
TEST(HSm4, Gbt32907ExampleAndMillionIterations) {
  HSm4Context enc;
  HSm4ExpandKey(kKey.data(), enc);
  uint8_t block[16];
  std::memcpy(block, kKey.data(), 16);  // the example's plaintext equals its key
  HSm4Block(enc, block, block);
  EXPECT_EQ(HHexUpper(block, 16), "681EDF34D206965E86B3E94F536E4246");

  std::memcpy(block, kKey.data(), 16);
  for (int i = 0; i < 1000000; ++i) HSm4Block(enc, block, block);
  EXPECT_EQ(HHexUpper(block, 16), "595298C7C6FD271F0402F804C33D3F66");

  // The schedule is copied so that reversing it leaves enc unchanged.
  HSm4Context dec = enc;
  HSm4ReverseKeys(dec);
  for (int i = 0; i < 1000000; ++i) HSm4Block(dec, block, block);
  EXPECT_EQ(0, std::memcmp(block, kKey.data(), 16));
}

// openssl enc -sm4-cbc -K 0123...3210 -iv 0001...0f -nopad over 0123...3210 00112233...ff
TEST(HSm4Cbc, MatchesStandardCbcBothWays) {
  // The vector is the bytes 0, 1, ..., 15.
  HSm4Cbc::Block iv;
  for (int i = 0; i < 16; ++i) iv[i] = uint8_t(i);
  const auto plain = Bytes("0123456789abcdeffedcba987654321000112233445566778899aabbccddeeff");
  const auto cipher = Bytes("a9a268883a336315bac0c9c9ff350ab127a3cee659f1bc0a7d973daeb5512e34");
  // The key is given as raw narrow bytes, so it goes through the string_view overloads with its
  // exact 16 bytes.
  const std::string_view key(reinterpret_cast<const char*>(kKey.data()), 16);

  HSm4Cbc encryptor(iv);
  encryptor.SetEncryptionKey(key);
  std::vector<uint8_t> out(32);
  // Encryption order with Forward gives standard CBC encryption; the decryptor below uses SetKey
  // with Backward and reuses out.
  encryptor.Forward(plain.data(), 32, out.data());
  EXPECT_EQ(out, cipher);

  HSm4Cbc decryptor(iv);
  decryptor.SetKey(key);
  decryptor.Backward(cipher.data(), 32, out.data());
  EXPECT_EQ(out, plain);
}

// Two 16-byte calls must give the same bytes as one 32-byte call, because Forward keeps the last
// ciphertext block as the chain.
TEST(HSm4Cbc, ChainingBlockCarriesOverBetweenCalls) {
  HSm4Cbc::Block iv{};
  const auto plain = Bytes("0123456789abcdeffedcba987654321000112233445566778899aabbccddeeff");
  HSm4Cbc once(iv), twice(iv);
  once.SetEncryptionKey("session-key-0123");
  twice.SetEncryptionKey("session-key-0123");
  std::vector<uint8_t> a(32), b(32);
  once.Forward(plain.data(), 32, a.data());
  twice.Forward(plain.data(), 16, b.data());
  twice.Forward(plain.data() + 16, 16, b.data() + 16);
  EXPECT_EQ(a, b);

  // In place, in two calls, back again.
  HSm4Cbc back(iv);
  // The text is ASCII, so its narrow bytes equal the literal used by the encryptors, and SetKey
  // builds the decryption order that Backward needs.
  back.SetKey(HString(u"session-key-0123"));  // the text form gives the same key
  back.Backward(b.data(), 16, b.data());
  back.Backward(b.data() + 16, 16, b.data() + 16);
  EXPECT_EQ(b, plain);
}

// "abc" is zero-filled to 16 bytes; the 24-byte key keeps only its first 16 bytes, which equal the
// explicit zero-filled form.
TEST(HSm4Cbc, ShortKeyIsZeroFilledAndLongKeyCut) {
  HSm4Cbc::Block iv{};
  const std::vector<uint8_t> plain(16, 0x42);
  std::vector<uint8_t> a(16), b(16), c(16);
  HSm4Cbc x(iv), y(iv), z(iv);
  x.SetEncryptionKey(std::string_view("abc"));
  y.SetEncryptionKey(std::string_view("abc\0\0\0\0\0\0\0\0\0\0\0\0\0", 16));
  z.SetEncryptionKey(std::string_view("abc\0\0\0\0\0\0\0\0\0\0\0\0\0-ignored", 24));
  x.Forward(plain.data(), 16, a.data());
  y.Forward(plain.data(), 16, b.data());
  z.Forward(plain.data(), 16, c.data());
  EXPECT_EQ(a, b);
  EXPECT_EQ(a, c);
}

TEST(HSm4Cbc, LengthNotAMultipleOf16LeavesOutputUntouched) {
  HSm4Cbc sm4(HSm4Cbc::Block{});
  sm4.SetKey("k");
  const std::vector<uint8_t> in(32, 1);
  std::vector<uint8_t> out(32, 0xEE);
  // Lengths 0, 20 and 31 are all rejected, so neither out nor the chaining block may change.
  for (size_t length : {size_t(0), size_t(20), size_t(31)}) {
    sm4.Forward(in.data(), length, out.data());
    sm4.Backward(in.data(), length, out.data());
  }
  EXPECT_EQ(out, std::vector<uint8_t>(32, 0xEE));
  EXPECT_EQ(sm4.ChainingBlock(), HSm4Cbc::Block{});
}

TEST(HSm4Cbc, DefaultChainingBlockIsTheProductVector) {
  const auto iv = HProductSettings::Instance().Bytes("Sm4Iv");
  // The test stops here unless the settings hold a 16-byte "Sm4Iv".
  ASSERT_TRUE(iv && iv->size() == 16);
  const HSm4Cbc sm4;
  EXPECT_TRUE(std::equal(iv->begin(), iv->end(), sm4.ChainingBlock().begin()));
}

}  // namespace
