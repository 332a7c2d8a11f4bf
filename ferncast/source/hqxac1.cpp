/*
 * Frames a message as a QXAC1 block and encrypts it by modular multiplication with big numbers.
 * HQxac1Block and HQxac1ParseBlock build and check the frame, and SetKey turns "m:k" hex text into
 * a Key with k reduced modulo m. Encrypt frames the message and multiplies it through MultiplyMod.
 * Decrypt runs the same multiplication with its own key and then parses the result, so it gets the
 * message back only when its k undoes the sender's.
 */
#include "hqxac1.h"

#include <cstring>
#include <string>

#include "hcrc32.h"
#include "hrandom.h"
#include "hsm2curve.h"
#include "hstring.h"

using hsm2::Big;

namespace {

constexpr uint8_t kTag[5] = {'Q', 'X', 'A', 'C', '1'};
constexpr size_t kFillerLength = 10;
constexpr size_t kShortMessage = 10;

void PutBe32(std::vector<uint8_t>& v, uint32_t x) {
  for (int i = 3; i >= 0; --i) v.push_back(uint8_t(x >> (8 * i)));
}

uint32_t GetBe32(const uint8_t* p) {
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

// Hex digits as they are; any other character counts as the digit 0.
std::string HexDigitsOrZero(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    if (!hex) c = '0';
  }
  return out;
}

// c = (b mod m) x (k mod m) mod m, as big-endian bytes.
int MultiplyMod(std::span<const uint8_t> data, const mp_int* m, const mp_int* k, bool requireBelow,
                std::vector<uint8_t>& out) {
  Big b, r;
  if (b.Status() != MP_OKAY || r.Status() != MP_OKAY) return -1;
  if (mp_from_ubin(&b, data.data(), data.size()) != MP_OKAY) return -1;
  // On encrypt, a block at or above m would be reduced and lose information, so it fails with -2;
  // decrypt passes false and takes any number.
  if (requireBelow && mp_cmp(&b, m) != MP_LT) return -2;
  if (mp_mulmod(&b, k, m, &r) != MP_OKAY) return -1;
  std::vector<uint8_t> bytes(mp_ubin_size(&r));
  size_t written = 0;
  // The result carries no leading zero bytes, and a zero result leaves the output empty.
  if (!bytes.empty() && mp_to_ubin(&r, bytes.data(), bytes.size(), &written) != MP_OKAY) return -1;
  bytes.resize(written);
  // out is written only on success; on any failure it keeps its old contents.
  out = std::move(bytes);
  return 0;
}

}  // namespace

std::vector<uint8_t> HQxac1Block(std::span<const uint8_t> message) {
  std::vector<uint8_t> block(kTag, kTag + sizeof(kTag));
  block.reserve(message.size() + 24);
  PutBe32(block, uint32_t(message.size()));
  block.insert(block.end(), message.begin(), message.end());
  // Short messages get 10 random bytes, e.g. "abc": 5 + 4 + 3 + 10 + 4 + 1 = 27 bytes; a 10-byte
  // message gets none and takes 24.
  if (message.size() < kShortMessage) {
    for (size_t i = 0; i < kFillerLength; ++i) block.push_back(uint8_t(HRandom::Instance().RandomUInt32()));
  }
  // The CRC covers tag, length, message and filler.
  PutBe32(block, HCrc32(block.data(), block.size()));
  block.push_back('E');
  return block;
}

bool HQxac1ParseBlock(std::span<const uint8_t> block, std::vector<uint8_t>& message) {
  // Fewer than 14 bytes cannot hold tag, length, CRC and 'E'.
  if (block.size() < 14 || std::memcmp(block.data(), kTag, sizeof(kTag)) != 0 || block.back() != 'E') return false;
  const uint64_t n = GetBe32(block.data() + 5);
  // For n = 3 the block must be 27 bytes; n is 64-bit so n + 24 cannot wrap, and the filler is
  // skipped, not checked.
  const uint64_t expected = n + (n < kShortMessage ? 24 : 14);
  if (block.size() != expected) return false;
  const size_t crcAt = block.size() - 5;
  if (GetBe32(block.data() + crcAt) != HCrc32(block.data(), crcAt)) return false;
  message.assign(block.begin() + 9, block.begin() + 9 + n);
  return true;
}

struct HQxac1Cipher::Key {
  Big m;
  Big k;  // already reduced modulo m
};

HQxac1Cipher::HQxac1Cipher() = default;
HQxac1Cipher::~HQxac1Cipher() = default;

int HQxac1Cipher::SetKey(const HString& keyText) {
  std::string narrow;
  for (const char16_t c : keyText.view()) narrow += (c > 0x7F) ? '?' : char(c);  // '?' reads as 0
  return SetKey(narrow);
}

int HQxac1Cipher::SetKey(std::string_view keyText) {
  const size_t colon = keyText.find(':');
  // Split at the first colon only; a later colon in k becomes a 0 digit.
  if (colon == std::string_view::npos) return -1;
  const std::string_view mText = keyText.substr(0, colon);
  const std::string_view kText = keyText.substr(colon + 1);
  if (mText.size() < 2 || kText.size() < 2) return -1;
  auto key = std::make_unique<Key>();
  if (key->m.Status() != MP_OKAY || key->k.Status() != MP_OKAY) return -1;
  if (mp_read_radix(&key->m, HexDigitsOrZero(mText).c_str(), 16) != MP_OKAY) return -1;
  if (mp_read_radix(&key->k, HexDigitsOrZero(kText).c_str(), 16) != MP_OKAY) return -1;
  if (mp_iszero(&key->m)) return -1;  // no modulus to work in
  if (mp_mod(&key->k, &key->m, &key->k) != MP_OKAY) return -1;
  // The key is replaced only after every step succeeded, so a failed call keeps the previous key.
  m_key = std::move(key);
  return 0;
}

int HQxac1Cipher::Encrypt(std::span<const uint8_t> message, std::vector<uint8_t>& out) const {
  if (!m_key || message.empty()) return -1;
  return MultiplyMod(HQxac1Block(message), &m_key->m, &m_key->k, true, out);
}

int HQxac1Cipher::Decrypt(std::span<const uint8_t> cipher, std::vector<uint8_t>& message) const {
  if (!m_key || cipher.empty()) return -1;
  std::vector<uint8_t> block;
  // The cipher number is not checked against m, since only the product modulo m matters.
  const int result = MultiplyMod(cipher, &m_key->m, &m_key->k, false, block);
  if (result != 0) return result;
  return HQxac1ParseBlock(block, message) ? 0 : -2;
}
