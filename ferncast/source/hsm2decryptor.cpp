/*
 * Holds one SM2 private scalar and decrypts C1 ‖ C2 ‖ C3 ciphertexts with it. SetPrivateKey parses
 * the hex text, keeps it only when it lies in [1, n-1], and stores d×G once as the 65-byte public
 * encoding; a key can be set only once. Decrypt checks that C1 is on the curve and computes d×C1.
 * It stretches that point's coordinates with the KDF into a mask that unmasks C2, and accepts the
 * result only when SM3(x2 ‖ M ‖ y2) equals C3.
 */
#include "hsm2decryptor.h"

#include <cstring>
#include <string>

#include "hsm2curve.h"
#include "hsm3.h"
#include "hstring.h"

using hsm2::Big;

struct HSm2Decryptor::Key {
  Big d;                  // private key
  uint8_t pub[65] = {};  // 04 ‖ x ‖ y
};

HSm2Decryptor::HSm2Decryptor() = default;
HSm2Decryptor::~HSm2Decryptor() = default;

int HSm2Decryptor::SetPrivateKey(const HString& hexText) {
  std::string narrow;
  // Any UTF-16 unit above 0x7F makes the text no key; the rest narrow one unit to one byte.
  for (const char16_t c : hexText.view()) {
    if (c > 0x7F) return -1;
    narrow += char(c);
  }
  return SetPrivateKey(narrow);
}

int HSm2Decryptor::SetPrivateKey(std::string_view hexText) {
  // A second call fails while a key is held, even with a valid text.
  if (hexText.empty() || m_key) return -1;
  const hsm2::Curve* curve = hsm2::RecommendedCurve();
  if (curve == nullptr || hexText.size() > 64) return -1;
  // The key is built aside and moved into m_key only after every step passes, so a failure leaves
  // the decryptor keyless.
  auto key = std::make_unique<Key>();
  Big px, py;
  if (key->d.Status() != MP_OKAY || px.Status() != MP_OKAY || py.Status() != MP_OKAY) return -1;
  if (hsm2::ReadHex(hexText, &key->d) != MP_OKAY) return -1;
  // Keeps d in [1, n-1]: the text of n itself compares MP_EQ and is refused.
  if (mp_iszero(&key->d) || mp_cmp(&key->d, &curve->n) != MP_LT) return -1;
  if (hsm2::ScalarMultiply(*curve, &key->d, &curve->gx, &curve->gy, &px, &py) != MP_OKAY) return -1;
  key->pub[0] = 0x04;
  if (hsm2::ToBytes32(&px, key->pub + 1) != MP_OKAY || hsm2::ToBytes32(&py, key->pub + 33) != MP_OKAY)
    return -1;
  m_key = std::move(key);
  return 0;
}

std::vector<uint8_t> HSm2Decryptor::PublicKey() const {
  if (!m_key) return {};
  return std::vector<uint8_t>(m_key->pub, m_key->pub + sizeof(m_key->pub));
}

int HSm2Decryptor::Decrypt(std::span<const uint8_t> cipher, size_t messageLength, uint8_t* out) const {
  if (!m_key || out == nullptr || messageLength == 0) return -1;
  // The subtraction runs only after the first test passes, so size_t cannot wrap; 102 bytes with
  // messageLength 6 leave 5 < 6 and fail.
  if (cipher.size() < kSm2CipherOverhead || cipher.size() - kSm2CipherOverhead < messageLength) return -1;
  const hsm2::Curve* curve = hsm2::RecommendedCurve();
  if (curve == nullptr) return -1;
  if (cipher[0] != 0x04) return -2;

  Big x1, y1, x2, y2;
  if (hsm2::StatusOf(x1, y1, x2, y2) != MP_OKAY) return -1;
  if (mp_from_ubin(&x1, cipher.data() + 1, 32) != MP_OKAY) return -1;
  if (mp_from_ubin(&y1, cipher.data() + 33, 32) != MP_OKAY) return -1;
  // A point off the curve would let the sender probe the private key: refuse it.
  if (!hsm2::IsOnCurve(*curve, &x1, &y1)) return -2;
  const mp_err err = hsm2::ScalarMultiply(*curve, &m_key->d, &x1, &y1, &x2, &y2);
  if (err == MP_VAL) return -2;  // point at infinity
  if (err != MP_OKAY) return -1;

  uint8_t xy[64];
  if (hsm2::ToBytes32(&x2, xy) != MP_OKAY || hsm2::ToBytes32(&y2, xy + 32) != MP_OKAY) return -1;
  std::vector<uint8_t> mask(messageLength);
  hsm2::Kdf(xy, mask);
  // An all-zero mask would leave C2 equal to the message, so such a ciphertext is refused.
  uint8_t any = 0;
  for (const uint8_t b : mask) any |= b;
  if (any == 0) return -2;

  const uint8_t* c2 = cipher.data() + 65;
  const uint8_t* c3 = c2 + messageLength;
  for (size_t i = 0; i < messageLength; ++i) mask[i] ^= c2[i];  // mask now holds the message
  HSm3 sm3;
  sm3.Update(xy, 32);
  sm3.Update(mask.data(), messageLength);
  sm3.Update(xy + 32, 32);
  const HSm3::Digest check = sm3.Finish();
  // Differences are ORed over all 32 bytes with no early exit; out is written only below, after
  // this check.
  uint8_t diff = 0;
  for (size_t i = 0; i < check.size(); ++i) diff |= uint8_t(check[i] ^ c3[i]);
  if (diff != 0) return -2;
  std::memcpy(out, mask.data(), messageLength);
  return 0;
}

int HSm2Decryptor::Decrypt(std::span<const uint8_t> cipher, std::vector<uint8_t>& message) const {
  if (cipher.size() <= kSm2CipherOverhead) return -1;
  // Everything past the 97 overhead bytes is taken as the message; message is replaced only on
  // success.
  std::vector<uint8_t> plain(cipher.size() - kSm2CipherOverhead);
  const int result = Decrypt(cipher, plain.size(), plain.data());
  if (result == 0) message = std::move(plain);
  return result;
}
