/*
 * Builds the same kind of seed block on Windows from times, a stack address, 32 bytes from the
 * system-preferred generator, the process and thread ids and pseudo-handles, and the cursor
 * position.
 */
#include "hrandomseed.h"

#include <windows.h>
#include <bcrypt.h>

#include <cstring>
#include <ctime>

namespace {
template <typename T>
void Put(uint8_t* block, size_t& at, const T& value) {
  if (at + sizeof(T) > kRandomSeedSize) return;
  std::memcpy(block + at, &value, sizeof(T));
  at += sizeof(T);
}
}  // namespace

void HRandomGatherSeed(uint8_t block[kRandomSeedSize]) {
  size_t at = 0;
  Put(block, at, static_cast<int64_t>(time(nullptr)));
  const void* stackAddress = &at;
  Put(block, at, stackAddress);
  Put(block, at, GetTickCount64());
  uint8_t system[32] = {};
  // Status 0 is success; any other status leaves the system bytes out of the block.
  if (BCryptGenRandom(nullptr, system, sizeof(system), BCRYPT_USE_SYSTEM_PREFERRED_RNG) == 0)
    Put(block, at, system);
  Put(block, at, GetCurrentProcessId());
  Put(block, at, GetCurrentThreadId());
  Put(block, at, GetCurrentProcess());
  Put(block, at, GetCurrentThread());
  POINT cursor{};
  // The cursor is added only when its position can be read.
  if (GetCursorPos(&cursor)) Put(block, at, cursor);
}
