/*
 * Computes SM3 digests. HBlockFeeder buffers input into 64-byte blocks and hands whole runs of
 * them to Blocks, which runs the compression function over mi_state. Init loads the fixed initial
 * value and resets the feeder. Finish has the feeder emit its closing blocks with a big-endian
 * length, then writes the eight state words big-endian as the digest. After Finish, Init must run
 * before the object hashes again.
 */
#include "hsm3.h"

#include <array>
#include <cstring>

namespace {

// n == 0 is handled apart because x >> 32 is undefined for a 32-bit value.
constexpr uint32_t Rotl(uint32_t x, int n) { return n == 0 ? x : (x << n) | (x >> (32 - n)); }

inline uint32_t LoadBe32(const uint8_t* p) {
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

inline void StoreBe32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v >> 24);
  p[1] = uint8_t(v >> 16);
  p[2] = uint8_t(v >> 8);
  p[3] = uint8_t(v);
}

// Round constants already rotated by the round number: T_j <<< (j mod 32).
constexpr std::array<uint32_t, 64> MakeRoundConstants() {
  std::array<uint32_t, 64> k{};
  // Rounds 0 to 15 use one constant and rounds 16 to 63 the other, pre-rotated by j mod 32; round
  // 33, for example, gets the second constant rotated by 1.
  for (int j = 0; j < 64; ++j) k[j] = Rotl(j < 16 ? 0x79cc4519u : 0x7a879d8au, j % 32);
  return k;
}
constexpr auto kT = MakeRoundConstants();

inline uint32_t P0(uint32_t x) { return x ^ Rotl(x, 9) ^ Rotl(x, 17); }
inline uint32_t P1(uint32_t x) { return x ^ Rotl(x, 15) ^ Rotl(x, 23); }

#define SM3_FF0(x, y, z) ((x) ^ (y) ^ (z))
#define SM3_GG0(x, y, z) ((x) ^ (y) ^ (z))
// FF1 is the majority of x, y and z, and GG1 picks y where x is set and z elsewhere, each written
// with fewer operations.
#define SM3_FF1(x, y, z) (((x) & (y)) | (((x) | (y)) & (z)))
#define SM3_GG1(x, y, z) ((z) ^ ((x) & ((y) ^ (z))))

// One round with the roles of the eight words rotated by the caller instead of moved.
#define SM3_ROUND(FF, GG, A, B, C, D, E, F, G, H, j)             \
  do {                                                            \
    const uint32_t a12 = Rotl(A, 12);                             \
    const uint32_t ss1 = Rotl(a12 + E + kT[j], 7);                \
    const uint32_t ss2 = ss1 ^ a12;                               \
    const uint32_t tt1 = FF(A, B, C) + D + ss2 + (w[j] ^ w[j + 4]); \
    const uint32_t tt2 = GG(E, F, G) + H + ss1 + w[j];            \
    B = Rotl(B, 9);                                               \
    D = tt1;                                                      \
    F = Rotl(F, 19);                                              \
    H = P0(tt2);                                                  \
  } while (0)

}  // namespace

void HSm3::Init() {
  static constexpr uint32_t kIv[8] = {0x7380166f, 0x4914b2b9, 0x172442d7, 0xda8a0600,
                                      0xa96f30bc, 0x163138aa, 0xe38dee4d, 0xb0fb0e4e};
  std::memcpy(mi_state, kIv, sizeof(kIv));
  m_feeder.Reset();
}

// Message word k of the expansion (16 <= k < 68), from the words before it.
#define SM3_EXPAND(k) \
  w[k] = P1(w[(k) - 16] ^ w[(k) - 9] ^ Rotl(w[(k) - 3], 15)) ^ Rotl(w[(k) - 13], 7) ^ w[(k) - 6]

// Processes count consecutive 64-byte blocks. w holds the 16 loaded words plus 52 expanded ones,
// and w[j] ^ w[j + 4] in each round is the second message word of round j.
void HSm3::Blocks(const uint8_t* p, size_t count) {
  uint32_t w[68];
  for (; count > 0; --count, p += 64) {
    for (int j = 0; j < 16; ++j) w[j] = LoadBe32(p + 4 * j);

    uint32_t a = mi_state[0], b = mi_state[1], c = mi_state[2], d = mi_state[3];
    uint32_t e = mi_state[4], f = mi_state[5], g = mi_state[6], h = mi_state[7];
    // The expansion runs four words ahead of the rounds, interleaved with them, so the
    // processor overlaps both.
    SM3_ROUND(SM3_FF0, SM3_GG0, a, b, c, d, e, f, g, h, 0);
    // After each round the new A lands in the D slot and the new E in the H slot, while B and F
    // are rotated in place. Passing the eight words shifted by one position per call puts every
    // value back in its own variable after four rounds, and 64 is a multiple of four.
    SM3_ROUND(SM3_FF0, SM3_GG0, d, a, b, c, h, e, f, g, 1);
    SM3_ROUND(SM3_FF0, SM3_GG0, c, d, a, b, g, h, e, f, 2);
    SM3_ROUND(SM3_FF0, SM3_GG0, b, c, d, a, f, g, h, e, 3);
    SM3_ROUND(SM3_FF0, SM3_GG0, a, b, c, d, e, f, g, h, 4);
    SM3_ROUND(SM3_FF0, SM3_GG0, d, a, b, c, h, e, f, g, 5);
    SM3_ROUND(SM3_FF0, SM3_GG0, c, d, a, b, g, h, e, f, 6);
    SM3_ROUND(SM3_FF0, SM3_GG0, b, c, d, a, f, g, h, e, 7);
    SM3_ROUND(SM3_FF0, SM3_GG0, a, b, c, d, e, f, g, h, 8);
    SM3_ROUND(SM3_FF0, SM3_GG0, d, a, b, c, h, e, f, g, 9);
    SM3_ROUND(SM3_FF0, SM3_GG0, c, d, a, b, g, h, e, f, 10);
    SM3_ROUND(SM3_FF0, SM3_GG0, b, c, d, a, f, g, h, e, 11);
#pragma GCC unroll 4
    // Round 12 is the first to need w[16], so expansion starts here and always stays four words
    // ahead of the round that reads it; the last loop expands up to w[67].
    for (int j = 12; j < 16; j += 4) {
      SM3_EXPAND(j + 4);
      SM3_ROUND(SM3_FF0, SM3_GG0, a, b, c, d, e, f, g, h, j);
      SM3_EXPAND(j + 5);
      SM3_ROUND(SM3_FF0, SM3_GG0, d, a, b, c, h, e, f, g, j + 1);
      SM3_EXPAND(j + 6);
      SM3_ROUND(SM3_FF0, SM3_GG0, c, d, a, b, g, h, e, f, j + 2);
      SM3_EXPAND(j + 7);
      SM3_ROUND(SM3_FF0, SM3_GG0, b, c, d, a, f, g, h, e, j + 3);
    }
#pragma GCC unroll 12
    // From round 16 on, the boolean functions switch to FF1 and GG1.
    for (int j = 16; j < 64; j += 4) {
      SM3_EXPAND(j + 4);
      SM3_ROUND(SM3_FF1, SM3_GG1, a, b, c, d, e, f, g, h, j);
      SM3_EXPAND(j + 5);
      SM3_ROUND(SM3_FF1, SM3_GG1, d, a, b, c, h, e, f, g, j + 1);
      SM3_EXPAND(j + 6);
      SM3_ROUND(SM3_FF1, SM3_GG1, c, d, a, b, g, h, e, f, j + 2);
      SM3_EXPAND(j + 7);
      SM3_ROUND(SM3_FF1, SM3_GG1, b, c, d, a, f, g, h, e, j + 3);
    }
    // The new chaining value is the round output XORed with the old state.
    mi_state[0] ^= a;
    mi_state[1] ^= b;
    mi_state[2] ^= c;
    mi_state[3] ^= d;
    mi_state[4] ^= e;
    mi_state[5] ^= f;
    mi_state[6] ^= g;
    mi_state[7] ^= h;
  }
}

void HSm3::Update(const void* data, size_t length) {
  m_feeder.Update(static_cast<const uint8_t*>(data), length,
                  [this](const uint8_t* blocks, size_t count) { Blocks(blocks, count); });
}

HSm3::Digest HSm3::Finish() {
  m_feeder.Finish(HBlockFeeder::LengthOrder::kBigEndian,
                  [this](const uint8_t* blocks, size_t count) { Blocks(blocks, count); });
  Digest out;
  for (int i = 0; i < 8; ++i) StoreBe32(out.data() + 4 * i, mi_state[i]);
  return out;
}

// Hashes one buffer with a local object, leaving any other instance's state alone.
HSm3::Digest HSm3::Of(const void* data, size_t length) {
  HSm3 sm3;
  sm3.Update(data, length);
  return sm3.Finish();
}
