// Seed material for the random generator, from the platform (hrandomseed_win.cpp,
// hrandomseed_posix.cpp): calendar time, a stack address, tick count, 32 bytes from
// the system's cryptographic source when available, process and thread ids, the
// process and thread pseudo-handles and the cursor position.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr size_t kRandomSeedSize = 100;

// Fills the 100-byte block (unused room stays zero).
void HRandomGatherSeed(uint8_t block[kRandomSeedSize]);
