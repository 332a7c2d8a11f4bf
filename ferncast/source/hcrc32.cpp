#include "hcrc32.h"

#include <array>
#include <cstring>

namespace {

// Eight tables for slicing by eight: table 0 is the classic byte table, table k
// advances a byte that sits k positions further ahead.
constexpr std::array<std::array<uint32_t, 256>, 8> MakeTables() {
  std::array<std::array<uint32_t, 256>, 8> t{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t c = i;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? (0xEDB88320u ^ (c >> 1)) : (c >> 1);
    t[0][i] = c;
  }
  for (uint32_t i = 0; i < 256; ++i) {
    for (int k = 1; k < 8; ++k) t[k][i] = (t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFF];
  }
  return t;
}

constexpr auto kTables = MakeTables();

inline uint32_t LoadLe32(const uint8_t* p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

// Slicing by eight over one lane: c is the raw register (not complemented).
inline uint32_t Slice8(uint32_t c, const uint8_t* p) {
  const uint32_t lo = LoadLe32(p) ^ c;
  const uint32_t hi = LoadLe32(p + 4);
  return kTables[7][lo & 0xFF] ^ kTables[6][(lo >> 8) & 0xFF] ^ kTables[5][(lo >> 16) & 0xFF] ^
         kTables[4][lo >> 24] ^ kTables[3][hi & 0xFF] ^ kTables[2][(hi >> 8) & 0xFF] ^
         kTables[1][(hi >> 16) & 0xFF] ^ kTables[0][hi >> 24];
}

uint32_t Serial(uint32_t crc, const uint8_t* p, size_t length) {
  uint32_t c = ~crc;
  for (; length >= 8; p += 8, length -= 8) c = Slice8(c, p);
  while (length-- > 0) c = kTables[0][(c ^ *p++) & 0xFF] ^ (c >> 8);
  return ~c;
}

// Polynomial arithmetic modulo the CRC polynomial (reflected), to join the CRCs of
// adjacent pieces: a x b mod P.
uint32_t MultModP(uint32_t a, uint32_t b) {
  uint32_t m = 1u << 31, p = 0;
  for (;;) {
    if (a & m) {
      p ^= b;
      if ((a & (m - 1)) == 0) break;
    }
    m >>= 1;
    b = (b & 1) ? (b >> 1) ^ 0xEDB88320u : b >> 1;
  }
  return p;
}

// x^(8 n) mod P: the shift that moves a CRC past n zero bytes.
uint32_t ShiftBytes(uint64_t n) {
  static const auto powers = [] {
    std::array<uint32_t, 64> t{};  // x^(2^k) mod P
    uint32_t p = 1u << 30;         // x^1
    for (auto& v : t) {
      v = p;
      p = MultModP(p, p);
    }
    return t;
  }();
  uint32_t p = 1u << 31;  // x^0
  unsigned k = 3;         // 8 n = n x 2^3
  for (; n != 0; n >>= 1, ++k)
    if (n & 1) p = MultModP(powers[k & 63], p);
  return p;
}

// CRC of A ‖ B from the CRC of A, the CRC of B and the length of B.
uint32_t Combine(uint32_t crcA, uint32_t crcB, uint64_t lengthB) { return MultModP(ShiftBytes(lengthB), crcA) ^ crcB; }

// Three lanes run side by side so that their table look-ups overlap; below this size
// joining them costs more than it saves.
constexpr size_t kLaneThreshold = 3 * 1024;

}  // namespace

uint32_t HCrc32Update(uint32_t crc, const void* data, size_t length) {
  const uint8_t* p = static_cast<const uint8_t*>(data);
  if (p == nullptr || length == 0) return crc;
  if (length < kLaneThreshold) return Serial(crc, p, length);
  const size_t lane = (length / 3) & ~size_t(7);
  const uint8_t* p1 = p + lane;
  const uint8_t* p2 = p1 + lane;
  uint32_t c0 = ~crc, c1 = ~0u, c2 = ~0u;
  for (size_t off = 0; off < lane; off += 8) {
    c0 = Slice8(c0, p + off);
    c1 = Slice8(c1, p1 + off);
    c2 = Slice8(c2, p2 + off);
  }
  uint32_t result = Combine(~c0, ~c1, lane);
  result = Combine(result, ~c2, lane);
  return Serial(result, p2 + lane, length - 3 * lane);
}

uint32_t HCrc32(const void* data, size_t length) { return HCrc32Update(0, data, length); }
