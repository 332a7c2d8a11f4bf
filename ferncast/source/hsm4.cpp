/*
 * Implements SM4 block encryption and CBC chaining over it. HSm4ExpandKey turns a 16-byte key into
 * 32 round keys, and HSm4Block applies 32 rounds with them. Reversing the key order with
 * HSm4ReverseKeys turns the same routine into decryption. HSm4Cbc keeps one key schedule and a
 * running chain block: SetKey installs the reversed schedule and SetEncryptionKey the forward one.
 * Forward and Backward run whichever schedule is installed, and each call continues the chain left
 * by the previous one.
 */
#include "hsm4.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "hproductsettings.h"
#include "hstring.h"

namespace {

constexpr uint8_t kSbox[256] = {
    0xd6, 0x90, 0xe9, 0xfe, 0xcc, 0xe1, 0x3d, 0xb7, 0x16, 0xb6, 0x14, 0xc2, 0x28, 0xfb, 0x2c, 0x05,
    0x2b, 0x67, 0x9a, 0x76, 0x2a, 0xbe, 0x04, 0xc3, 0xaa, 0x44, 0x13, 0x26, 0x49, 0x86, 0x06, 0x99,
    0x9c, 0x42, 0x50, 0xf4, 0x91, 0xef, 0x98, 0x7a, 0x33, 0x54, 0x0b, 0x43, 0xed, 0xcf, 0xac, 0x62,
    0xe4, 0xb3, 0x1c, 0xa9, 0xc9, 0x08, 0xe8, 0x95, 0x80, 0xdf, 0x94, 0xfa, 0x75, 0x8f, 0x3f, 0xa6,
    0x47, 0x07, 0xa7, 0xfc, 0xf3, 0x73, 0x17, 0xba, 0x83, 0x59, 0x3c, 0x19, 0xe6, 0x85, 0x4f, 0xa8,
    0x68, 0x6b, 0x81, 0xb2, 0x71, 0x64, 0xda, 0x8b, 0xf8, 0xeb, 0x0f, 0x4b, 0x70, 0x56, 0x9d, 0x35,
    0x1e, 0x24, 0x0e, 0x5e, 0x63, 0x58, 0xd1, 0xa2, 0x25, 0x22, 0x7c, 0x3b, 0x01, 0x21, 0x78, 0x87,
    0xd4, 0x00, 0x46, 0x57, 0x9f, 0xd3, 0x27, 0x52, 0x4c, 0x36, 0x02, 0xe7, 0xa0, 0xc4, 0xc8, 0x9e,
    0xea, 0xbf, 0x8a, 0xd2, 0x40, 0xc7, 0x38, 0xb5, 0xa3, 0xf7, 0xf2, 0xce, 0xf9, 0x61, 0x15, 0xa1,
    0xe0, 0xae, 0x5d, 0xa4, 0x9b, 0x34, 0x1a, 0x55, 0xad, 0x93, 0x32, 0x30, 0xf5, 0x8c, 0xb1, 0xe3,
    0x1d, 0xf6, 0xe2, 0x2e, 0x82, 0x66, 0xca, 0x60, 0xc0, 0x29, 0x23, 0xab, 0x0d, 0x53, 0x4e, 0x6f,
    0xd5, 0xdb, 0x37, 0x45, 0xde, 0xfd, 0x8e, 0x2f, 0x03, 0xff, 0x6a, 0x72, 0x6d, 0x6c, 0x5b, 0x51,
    0x8d, 0x1b, 0xaf, 0x92, 0xbb, 0xdd, 0xbc, 0x7f, 0x11, 0xd9, 0x5c, 0x41, 0x1f, 0x10, 0x5a, 0xd8,
    0x0a, 0xc1, 0x31, 0x88, 0xa5, 0xcd, 0x7b, 0xbd, 0x2d, 0x74, 0xd0, 0x12, 0xb8, 0xe5, 0xb4, 0xb0,
    0x89, 0x69, 0x97, 0x4a, 0x0c, 0x96, 0x77, 0x7e, 0x65, 0xb9, 0xf1, 0x09, 0xc5, 0x6e, 0xc6, 0x84,
    0x18, 0xf0, 0x7d, 0xec, 0x3a, 0xdc, 0x4d, 0x20, 0x79, 0xee, 0x5f, 0x3e, 0xd7, 0xcb, 0x39, 0x48};

constexpr uint32_t Rotl(uint32_t x, int n) { return n == 0 ? x : (x << n) | (x >> (32 - n)); }

// L is the linear transform of the rounds, and LKey the lighter one of the key schedule.
constexpr uint32_t L(uint32_t b) { return b ^ Rotl(b, 2) ^ Rotl(b, 10) ^ Rotl(b, 18) ^ Rotl(b, 24); }
constexpr uint32_t LKey(uint32_t b) { return b ^ Rotl(b, 13) ^ Rotl(b, 23); }

// S-box and linear transform merged per input byte position: T(x) is the exclusive-or
// of four lookups.
struct Tables {
  uint32_t t[4][256];
};
// Because L is an XOR of rotations, it commutes with rotation. The table for a byte at bits 16 to
// 23 is the top-byte result rotated left by 24, and likewise by 16 and 8 for the lower bytes, so
// T(x) equals L applied to Tau(x).
constexpr Tables MakeTables() {
  Tables tb{};
  for (int i = 0; i < 256; ++i) {
    const uint32_t v = L(uint32_t(kSbox[i]) << 24);
    tb.t[0][i] = v;
    tb.t[1][i] = Rotl(v, 24);
    tb.t[2][i] = Rotl(v, 16);
    tb.t[3][i] = Rotl(v, 8);
  }
  return tb;
}
constexpr Tables kT = MakeTables();

inline uint32_t T(uint32_t x) {
  return kT.t[0][x >> 24] ^ kT.t[1][(x >> 16) & 0xFF] ^ kT.t[2][(x >> 8) & 0xFF] ^ kT.t[3][x & 0xFF];
}

// Tau substitutes each of the four bytes through kSbox independently.
inline uint32_t Tau(uint32_t x) {
  return (uint32_t(kSbox[x >> 24]) << 24) | (uint32_t(kSbox[(x >> 16) & 0xFF]) << 16) |
         (uint32_t(kSbox[(x >> 8) & 0xFF]) << 8) | uint32_t(kSbox[x & 0xFF]);
}

inline uint32_t LoadBe32(const uint8_t* p) {
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

inline void StoreBe32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v >> 24);
  p[1] = uint8_t(v >> 16);
  p[2] = uint8_t(v >> 8);
  p[3] = uint8_t(v);
}

// memcpy through uint64_t words XORs 16 bytes without assuming that the buffers are aligned.
inline void Xor16(uint8_t* dst, const uint8_t* a, const uint8_t* b) {
  uint64_t x[2], y[2];
  std::memcpy(x, a, 16);
  std::memcpy(y, b, 16);
  x[0] ^= y[0];
  x[1] ^= y[1];
  std::memcpy(dst, x, 16);
}

// Takes the IV from the Sm4Iv setting only when it is exactly 16 bytes; otherwise the block stays
// zero-filled.
HSm4Cbc::Block ProductIv() {
  HSm4Cbc::Block iv{};
  const auto bytes = HProductSettings::Instance().Bytes("Sm4Iv");
  if (bytes && bytes->size() == iv.size()) std::memcpy(iv.data(), bytes->data(), iv.size());
  return iv;
}

// Longer keys are cut to 16 bytes and shorter ones padded with zero bytes; "abc" becomes those
// three bytes followed by 13 zeros.
void KeyBytes16(std::string_view keyBytes, uint8_t key[16]) {
  std::memset(key, 0, 16);
  std::memcpy(key, keyBytes.data(), std::min<size_t>(keyBytes.size(), 16));
}

}  // namespace

void HSm4ExpandKey(const uint8_t key[16], HSm4Context& ctx) {
  static constexpr uint32_t kFk[4] = {0xa3b1bac6, 0x56aa3350, 0x677d9197, 0xb27022dc};
  uint32_t k[4];
  for (int i = 0; i < 4; ++i) k[i] = LoadBe32(key + 4 * i) ^ kFk[i];
  for (int i = 0; i < 32; ++i) {
    uint32_t ck = 0;
    // Each CK byte is (4i + j) × 7 mod 256; for i = 1, j = 0 that is 28.
    for (int j = 0; j < 4; ++j) ck = (ck << 8) | uint32_t(((4 * i + j) * 7) & 0xFF);
    const uint32_t next = k[0] ^ LKey(Tau(k[1] ^ k[2] ^ k[3] ^ ck));
    ctx.rk[i] = next;
    // The four words slide down so that next always sees the three most recent keys.
    k[0] = k[1];
    k[1] = k[2];
    k[2] = k[3];
    k[3] = next;
  }
}

void HSm4ReverseKeys(HSm4Context& ctx) {
  // Swapping the ends toward the middle reverses all 32 round keys in place.
  for (int i = 0; i < 16; ++i) std::swap(ctx.rk[i], ctx.rk[31 - i]);
}

void HSm4Block(const HSm4Context& ctx, const uint8_t in[16], uint8_t out[16]) {
  uint32_t x0 = LoadBe32(in), x1 = LoadBe32(in + 4), x2 = LoadBe32(in + 8), x3 = LoadBe32(in + 12);
  const uint32_t* rk = ctx.rk;
  // Each step updates one word in place, so the four variables take the shifting roles without
  // moves; eight passes of four steps give the 32 rounds.
  for (int i = 0; i < 32; i += 4) {
    x0 ^= T(x1 ^ x2 ^ x3 ^ rk[i]);
    x1 ^= T(x2 ^ x3 ^ x0 ^ rk[i + 1]);
    x2 ^= T(x3 ^ x0 ^ x1 ^ rk[i + 2]);
    x3 ^= T(x0 ^ x1 ^ x2 ^ rk[i + 3]);
  }
  // Words are written in reverse order, which is the cipher's final reversal step.
  StoreBe32(out, x3);
  StoreBe32(out + 4, x2);
  StoreBe32(out + 8, x1);
  StoreBe32(out + 12, x0);
}

HSm4Cbc::HSm4Cbc() : m_chain(ProductIv()) {}

HSm4Cbc::HSm4Cbc(const Block& iv) : m_chain(iv) {}

void HSm4Cbc::SetKey(const HString& key) { SetKey(key.ToAnsi()); }

void HSm4Cbc::SetKey(std::string_view keyBytes) {
  uint8_t key[16];
  KeyBytes16(keyBytes, key);
  HSm4ExpandKey(key, m_context);
  HSm4ReverseKeys(m_context);
}

void HSm4Cbc::SetEncryptionKey(std::string_view keyBytes) {
  uint8_t key[16];
  KeyBytes16(keyBytes, key);
  HSm4ExpandKey(key, m_context);
}

void HSm4Cbc::Forward(const uint8_t* in, size_t length, uint8_t* out) {
  // Null buffers, and lengths that are zero or not a multiple of 16, return without writing
  // anything or moving the chain.
  if (in == nullptr || out == nullptr || length == 0 || length % 16 != 0) return;
  uint8_t chain[16];
  std::memcpy(chain, m_chain.data(), 16);
  for (size_t off = 0; off < length; off += 16) {
    uint8_t x[16];
    Xor16(x, in + off, chain);
    // The block output is both the ciphertext block and the next chain value.
    HSm4Block(m_context, x, chain);
    std::memcpy(out + off, chain, 16);
  }
  // Storing the last block lets the next call continue the same CBC stream.
  std::memcpy(m_chain.data(), chain, 16);
}

void HSm4Cbc::Backward(const uint8_t* in, size_t length, uint8_t* out) {
  if (in == nullptr || out == nullptr || length == 0 || length % 16 != 0) return;
  uint8_t chain[16];
  std::memcpy(chain, m_chain.data(), 16);
  for (size_t off = 0; off < length; off += 16) {
    uint8_t saved[16], x[16];
    std::memcpy(saved, in + off, 16);  // in may be out
    HSm4Block(m_context, saved, x);
    Xor16(out + off, x, chain);
    // The chain advances to the ciphertext block, copied before out was written.
    std::memcpy(chain, saved, 16);
  }
  // Keeping the last ciphertext block lets a later call decrypt the continuation of the same
  // stream.
  std::memcpy(m_chain.data(), chain, 16);
}
