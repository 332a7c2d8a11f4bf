/*
 * Implements the shared random generator: the seed bytes are hashed with SM3, the digest's eight
 * words become the states, and each draw advances the next state in turn while the public calls
 * hold the generator's lock.
 */
#include "hrandom.h"

#include <cstring>

#include "hrandomseed.h"
#include "hsm3.h"

HRandom& HRandom::Instance() {
  static HRandom* instance = new HRandom();  // never destroyed: used until exit
  return *instance;
}

HRandom::HRandom() {
  uint8_t block[kRandomSeedSize] = {};
  HRandomGatherSeed(block);
  Seed(block, sizeof(block));
}

// A fixed seed gives a repeatable sequence, which the known-answer test relies on.
HRandom::HRandom(std::string_view seed) { Seed(reinterpret_cast<const uint8_t*>(seed.data()), seed.size()); }

void HRandom::Seed(const uint8_t* data, size_t length) {
  const HSm3::Digest digest = HSm3::Of(data, length);
  for (int i = 0; i < 8; ++i) {
    uint32_t word = 0;
    std::memcpy(&word, digest.data() + 4 * i, 4);  // the digest's bytes as native words
    mi_state[i] = word;
  }
  mi_next = 0;
}

uint32_t HRandom::Draw() {
  uint64_t& state = mi_state[mi_next];
  mi_next = (mi_next + 1) % 8;
  state = state * 0x100F246356DULL + 12345678ULL;
  return uint32_t((state / 65973536ULL) % 32986768ULL);
}

std::string HRandom::RandomTextNarrow() {
  std::string text(kTextLength, '\0');
  HLockGuard guard(m_lock);
  // Each character takes the low byte of one draw modulo the 94-character set.
  for (char& c : text) c = kTextSet[(Draw() & 0xFF) % kTextSet.size()];
  return text;
}

HString HRandom::RandomText() { return HString::FromBytes(RandomTextNarrow()); }

uint32_t HRandom::RandomUInt32() {
  HLockGuard guard(m_lock);
  uint32_t value = 0;
  for (int i = 0; i < 4; ++i) value |= (Draw() & 0xFF) << (8 * i);
  return value;
}
