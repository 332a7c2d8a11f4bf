// QXAC1 cipher: a message framed as a QXAC1 block, read as one big-endian number b,
// sent as (b mod m) x (k mod m) mod m. The holder of m and the inverse of k modulo m
// recovers the block.
//
// QXAC1 block for a message of n bytes: "QXAC1", n (32-bit big-endian), the message,
// 10 random filler bytes when n < 10, the CRC-32 of everything before it (big-endian),
// and "E": n + 24 bytes for n < 10, n + 14 otherwise.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

class HString;

// Builds the QXAC1 block of a message (filler from the process random generator).
std::vector<uint8_t> HQxac1Block(std::span<const uint8_t> message);
// Checks a QXAC1 block and gives its message; false for anything malformed.
bool HQxac1ParseBlock(std::span<const uint8_t> block, std::vector<uint8_t>& message);

class HQxac1Cipher {
public:
  HQxac1Cipher();
  ~HQxac1Cipher();
  HQxac1Cipher(const HQxac1Cipher&) = delete;
  HQxac1Cipher& operator=(const HQxac1Cipher&) = delete;

  // Key text "m:k": two hexadecimal numbers split at the first ":", each at least 2
  // characters (any non-hex character counts as 0). Returns 0, or -1 otherwise.
  int SetKey(const HString& keyText);
  int SetKey(std::string_view keyText);
  int SetKey(const char* keyText) { return SetKey(std::string_view(keyText ? keyText : "")); }

  // Encrypts a message into out. Returns 0; -1 without a key or message, or when the
  // big-number arithmetic fails; -2 when the block is not smaller than m.
  int Encrypt(std::span<const uint8_t> message, std::vector<uint8_t>& out) const;

  // The receiving side (test peers): with the key "m:kinv", kinv the inverse of k
  // modulo m, Decrypt(Encrypt(x)) recovers the block and gives its message. Returns 0,
  // -1 without a key or data, -2 when the result is not a valid QXAC1 block.
  int Decrypt(std::span<const uint8_t> cipher, std::vector<uint8_t>& message) const;

private:
  struct Key;
  std::unique_ptr<Key> m_key;
};
