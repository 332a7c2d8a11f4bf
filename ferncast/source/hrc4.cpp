/*
 * Implements the RC4 key schedule and a Crypt that works on a private copy of the keyed
 * permutation, so Crypt is const and every call gives the same key stream. The main loop combines
 * eight key bytes with each 64-bit word, and a byte loop handles the tail.
 */
#include "hrc4.h"

#include <bit>
#include <cstring>

int HRc4::SetKey(const void* key, size_t length) {
  const uint8_t* k = static_cast<const uint8_t*>(key);
  if (k == nullptr || length == 0) {
    mb_keyed = false;
    return -1;
  }
  for (uint32_t i = 0; i < 256; ++i) m_keyed[i] = i;
  uint32_t j = 0;
  size_t ki = 0;
  for (uint32_t i = 0; i < 256; ++i) {
    const uint32_t t = m_keyed[i];
    j = (j + t + k[ki]) & 0xFF;
    m_keyed[i] = m_keyed[j];
    m_keyed[j] = t;
    // The key index wraps, so a 5-byte key feeds its bytes 0..4 over and over across the 256
    // steps.
    if (++ki == length) ki = 0;
  }
  mb_keyed = true;
  return 0;
}

void HRc4::Crypt(void* buffer, int64_t length) const {
  if (!mb_keyed || buffer == nullptr || length <= 0) return;
  uint32_t s[256];
  std::memcpy(s, m_keyed, sizeof(s));
  uint8_t* p = static_cast<uint8_t*>(buffer);
  uint64_t left = uint64_t(length);
  uint32_t x = 0, y = 0;

#define RC4_STEP(out)              \
  do {                             \
    x = (x + 1) & 0xFF;            \
    const uint32_t tx = s[x];      \
    y = (y + tx) & 0xFF;           \
    const uint32_t ty = s[y];      \
    s[x] = ty;                     \
    s[y] = tx;                     \
    out = s[(tx + ty) & 0xFF];     \
  } while (0)

  // Eight key stream bytes gathered into one word, then one 64-bit exclusive-or.
  while (left >= 8) {
    uint64_t ks = 0;
    for (int b = 0; b < 8; ++b) {
      uint32_t k;
      RC4_STEP(k);
      ks |= uint64_t(k) << (8 * b);
    }
    uint64_t v;
    // memcpy reads the eight bytes without needing the buffer to be aligned.
    std::memcpy(&v, p, 8);
    // Byte b of the buffer takes key stream byte b: on a big-endian host swap first.
    if constexpr (std::endian::native == std::endian::big) ks = __builtin_bswap64(ks);
    v ^= ks;
    std::memcpy(p, &v, 8);
    p += 8;
    left -= 8;
  }
  // x, y and s carry over from the word loop, so a 13-byte buffer gets one word and then five
  // single bytes of one unbroken stream.
  while (left-- > 0) {
    uint32_t k;
    RC4_STEP(k);
    *p++ ^= uint8_t(k);
  }
#undef RC4_STEP
}
