/*
 * Checks RC4 against the RFC 6229 key stream, checks that every Crypt restarts from the keyed
 * state, and checks that a missing key or a non-positive length leaves data untouched.
 */
#include "hrc4.h"

#include <gtest/gtest.h>

#include <vector>

#include "hhex.h"

namespace {

// RFC 6229, key 0x0102030405: key stream at several offsets.
TEST(HRc4, Rfc6229KeyStream) {
  const uint8_t key[] = {1, 2, 3, 4, 5};
  HRc4 rc4;
  ASSERT_EQ(rc4.SetKey(key, sizeof(key)), 0);
  // 4112 zero bytes reach the 16 bytes at offset 4096, and crypting zeros leaves the bare key
  // stream.
  std::vector<uint8_t> stream(4112, 0);
  rc4.Crypt(stream);
  const struct {
    size_t offset;
    const char* hex;
  } expected[] = {
      {0, "B2396305F03DC027CCC3524A0A1118A8"},
      {16, "6982944F18FC82D589C403A47A0D0919"},
      {240, "28CB1132C96CE286421DCAADB8B69EAE"},
      {256, "1CFCF62B03EDDB641D77DFCF7F8D8C93"},
      {4096, "FF25B58995996707E51FBDF08B34D875"},
  };
  for (const auto& e : expected) EXPECT_EQ(HHexUpper(stream.data() + e.offset, 16), e.hex) << e.offset;
}

TEST(HRc4, EveryCryptRestartsFromTheKeyedState) {
  const uint8_t key[] = {1, 2, 3, 4, 5};
  HRc4 rc4;
  ASSERT_EQ(rc4.SetKey(key, sizeof(key)), 0);
  // 13 bytes go through one eight-byte word and a five-byte tail.
  std::vector<uint8_t> a(13, 0), b(13, 0);
  rc4.Crypt(a);
  rc4.Crypt(b);
  EXPECT_EQ(a, b);
  EXPECT_EQ(HHexUpper(a.data(), 4), "B2396305");
  rc4.Crypt(a);  // same operation decrypts
  EXPECT_EQ(a, std::vector<uint8_t>(13, 0));
}

TEST(HRc4, NoKeyOrEmptyBufferLeavesDataAlone) {
  HRc4 rc4;
  std::vector<uint8_t> data(8, 0x5A);
  rc4.Crypt(data);
  EXPECT_EQ(data, std::vector<uint8_t>(8, 0x5A));
  // A null key is refused and leaves the object without a key, so the next Crypt changes nothing.
  EXPECT_EQ(rc4.SetKey(nullptr, 0), -1);
  rc4.Crypt(data);
  EXPECT_EQ(data, std::vector<uint8_t>(8, 0x5A));
  const uint8_t key[] = {7};
  ASSERT_EQ(rc4.SetKey(key, 1), 0);
  rc4.Crypt(data.data(), 0);
  rc4.Crypt(data.data(), -5);
  EXPECT_EQ(data, std::vector<uint8_t>(8, 0x5A));
}

}  // namespace
