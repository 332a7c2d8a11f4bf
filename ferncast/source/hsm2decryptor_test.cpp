/*
 * Tests HSm2Decryptor against fixed fixture keys and ciphertexts, then against HSm2Encrypt output.
 * The fixture sets the fixture private key before each test, so every TEST_F starts with a key
 * held. The plain TEST cases build their own decryptor to check the key rules and the key in the
 * product settings. Failure cases check both the return code and that the output buffer keeps its
 * prior contents.
 */
#include "hsm2decryptor.h"

#include <gtest/gtest.h>

#include <vector>

#include "hhex.h"
#include "hproductsettings.h"
#include "hsm2encryptor.h"
#include "hstring.h"
#include "testdata/codec_fixtures.h"

namespace {

std::vector<uint8_t> Bytes(std::string_view s) { return std::vector<uint8_t>(s.begin(), s.end()); }

class HSm2DecryptorTest : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_EQ(sm2_.SetPrivateKey(codec_fixtures::kSm2PrivateKey), 0); }
  HSm2Decryptor sm2_;
};

TEST_F(HSm2DecryptorTest, PublicPointMatchesOpenSsl) {
  EXPECT_EQ(HHexUpper(sm2_.PublicKey()), HString(codec_fixtures::kSm2PublicKeyHex.data()).ToUpper().ToAnsi());
}

TEST_F(HSm2DecryptorTest, DecryptsOpenSslCiphertexts) {
  for (const auto& c : codec_fixtures::kSm2Cases) {
    std::vector<uint8_t> message;
    ASSERT_EQ(sm2_.Decrypt(Bytes(c.cipher), message), 0);
    EXPECT_EQ(message, Bytes(c.message));
    // The explicit-length form, with room to spare after C3.
    auto padded = Bytes(c.cipher);
    // Seven trailing bytes after C3 must be ignored when the message length is given.
    padded.resize(padded.size() + 7, 0xAB);
    std::vector<uint8_t> out(c.message.size());
    ASSERT_EQ(sm2_.Decrypt(padded, out.size(), out.data()), 0);
    EXPECT_EQ(out, Bytes(c.message));
  }
}

TEST_F(HSm2DecryptorTest, TamperedCiphertextFailsTheCheck) {
  const auto good = Bytes(codec_fixtures::kSm2Cases[0].cipher);
  // One bit is flipped in x of C1, in y of C1, in the first byte of C2 and in the last byte of C3;
  // each must give -2 and leave out holding 0x77.
  const size_t positions[] = {1, 40, 65, good.size() - 1};  // x of C1, y of C1, C2, C3
  for (size_t pos : positions) {
    auto bad = good;
    bad[pos] ^= 0x01;
    std::vector<uint8_t> out(3, 0x77);
    EXPECT_EQ(sm2_.Decrypt(bad, out.size(), out.data()), -2) << pos;
    EXPECT_EQ(out, std::vector<uint8_t>(3, 0x77)) << pos;
  }
  auto compressed = good;
  // 0x02 marks a compressed point, which Decrypt does not accept.
  compressed[0] = 0x02;
  std::vector<uint8_t> message;
  EXPECT_EQ(sm2_.Decrypt(compressed, message), -2);
}

TEST_F(HSm2DecryptorTest, BadArgumentsGiveMinusOne) {
  const auto good = Bytes(codec_fixtures::kSm2Cases[0].cipher);
  std::vector<uint8_t> out(100);
  // good.size() - 96 is one byte more than the 97-byte overhead leaves for the message.
  EXPECT_EQ(sm2_.Decrypt(good, good.size() - 96, out.data()), -1);  // message longer than the data
  EXPECT_EQ(sm2_.Decrypt(good, 3, nullptr), -1);
  EXPECT_EQ(sm2_.Decrypt(good, 0, out.data()), -1);
  std::vector<uint8_t> message;
  EXPECT_EQ(sm2_.Decrypt(std::vector<uint8_t>(97, 4), message), -1);  // no message at all

  HSm2Decryptor noKey;
  EXPECT_EQ(noKey.Decrypt(good, message), -1);
  EXPECT_TRUE(noKey.PublicKey().empty());
}

TEST_F(HSm2DecryptorTest, DecryptsWhatTheEncryptorMakes) {
  // The explicit length keeps the trailing NUL, so 17 bytes are encrypted.
  const auto message = Bytes(std::string_view("K7#pQ2_mZ9!vR4xy\0", 17));
  std::vector<uint8_t> cipher, again, plain;
  ASSERT_EQ(HSm2Encrypt(sm2_.PublicKey(), message, cipher), 0);
  ASSERT_EQ(cipher.size(), message.size() + kSm2CipherOverhead);
  ASSERT_EQ(HSm2Encrypt(sm2_.PublicKey(), message, again), 0);
  // Each call draws a new k, so two encryptions of one message differ.
  EXPECT_NE(cipher, again);  // a fresh ephemeral point each time
  ASSERT_EQ(sm2_.Decrypt(cipher, plain), 0);
  EXPECT_EQ(plain, message);

  auto offCurve = sm2_.PublicKey();
  // Flipping the low bit of y's last byte moves the point off the curve, so encryption refuses it.
  offCurve[64] ^= 1;
  EXPECT_EQ(HSm2Encrypt(offCurve, message, cipher), -1);
  EXPECT_EQ(HSm2Encrypt(sm2_.PublicKey(), {}, cipher), -1);
}

TEST(HSm2DecryptorKey, KeyRules) {
  HSm2Decryptor sm2;
  EXPECT_EQ(sm2.SetPrivateKey(""), -1);
  EXPECT_EQ(sm2.SetPrivateKey("0"), -1);                          // zero is no key
  EXPECT_EQ(sm2.SetPrivateKey("12345G"), -1);                     // not hex
  EXPECT_EQ(sm2.SetPrivateKey(HString(u"FFF8953784CDAC6E8A227ACA6EB28487EE55726FE6847A66029CDDB982D6167C")),
            -1);                                                  // the group order
  EXPECT_EQ(sm2.SetPrivateKey(HString(u"1")), 0);
  EXPECT_EQ(sm2.SetPrivateKey(codec_fixtures::kSm2PrivateKey), -1);  // already set
  // 1 x G is the generator.
  EXPECT_EQ(HHexUpper(sm2.PublicKey()),
            "0432C4AE2C1F1981195F9904466A39C9948FE30BBFF2660BE1715A4589334C74C7"
            "BC3736A2F4F6779C59BDCEE36B692153D0A9877CC62A474002DF32E52139F0A0");
}

TEST(HSm2DecryptorKey, ProductClientKeyIsUsable) {
  HSm2Decryptor sm2;
  // The product settings must hold a key that parses and lies in [1, n-1].
  EXPECT_EQ(sm2.SetPrivateKey(HProductSettings::Instance().Text("ClientSm2PrivateKey")), 0);
}

}  // namespace
