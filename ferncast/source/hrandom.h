// The process-wide random generator: SM3-seeded, eight 64-bit linear congruential
// states drawn in turn, every draw under the generator's lock. Not for keys of long
// life; good for session keys and filler.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "hlock.h"
#include "hstring.h"

class HRandom {
public:
  // The 94-character set of random texts: digits, letters, then 32 punctuation marks.
  static constexpr std::string_view kTextSet =
      "1234567890qwertyuiopasdfghjklzxcvbnmQWERTYUIOPASDFGHJKLZXCVBNM"
      "~!@#$%^&*()_+=-`[]{};'\\:\"|,./<>?";
  static constexpr std::string_view kLowerLetters = "qwertyuiopasdfghjklzxcvbnm";
  static constexpr std::string_view kHexDigits = "0123456789ABCDEF";
  static constexpr int kTextLength = 16;

  // Created and seeded on first use; lives until exit.
  static HRandom& Instance();

  // 16 characters from kTextSet.
  HString RandomText();
  std::string RandomTextNarrow();
  // Four draws' low bytes, the first as the lowest.
  uint32_t RandomUInt32();

  // A generator seeded from the given bytes instead of the system (tests).
  explicit HRandom(std::string_view seed);

private:
  HRandom();
  void Seed(const uint8_t* data, size_t length);
  uint32_t Draw();  // caller holds m_lock

  HLock m_lock;
  uint64_t mi_state[8] = {};
  int mi_next = 0;
};
