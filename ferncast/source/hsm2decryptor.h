// SM2 public-key decryption (GB/T 32918.4) on the recommended curve, with the
// ciphertext laid out as C1 ‖ C2 ‖ C3: 0x04, x and y of the ephemeral point (32 bytes
// each), the masked message, then the 32-byte SM3 check value.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

class HString;

constexpr size_t kSm2CipherOverhead = 1 + 32 + 32 + 32;  // C1 and C3 around the message

class HSm2Decryptor {
public:
  HSm2Decryptor();
  ~HSm2Decryptor();
  HSm2Decryptor(const HSm2Decryptor&) = delete;
  HSm2Decryptor& operator=(const HSm2Decryptor&) = delete;

  // Private key from hexadecimal text (1 to 64 digits). Returns 0; -1 for an empty
  // text, when a key is already set, or for a text that is no key in [1, n-1].
  int SetPrivateKey(const HString& hexText);
  int SetPrivateKey(std::string_view hexText);
  int SetPrivateKey(const char* hexText) { return SetPrivateKey(std::string_view(hexText ? hexText : "")); }

  // Decrypts a message of messageLength bytes from cipher (which must hold at least
  // messageLength + 97 bytes) into out[0, messageLength). Returns 0; -1 for bad
  // arguments or no key; -2 when the ciphertext does not check (C1 not on the curve,
  // all-zero mask, wrong C3). out is untouched unless the result is 0.
  int Decrypt(std::span<const uint8_t> cipher, size_t messageLength, uint8_t* out) const;
  // The same, for a ciphertext that is exactly C1 ‖ C2 ‖ C3.
  int Decrypt(std::span<const uint8_t> cipher, std::vector<uint8_t>& message) const;

  // The public point as 0x04 ‖ x ‖ y (65 bytes), empty without a key.
  std::vector<uint8_t> PublicKey() const;

private:
  struct Key;
  std::unique_ptr<Key> m_key;  // null until a key is set
};
