/*
 * Gathers values that change between runs and threads into a seed block: clock readings, a stack
 * address, system random bytes, and the process and thread ids. Put writes them end to end.
 */
#include "hrandomseed.h"

#include <sys/random.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

#include <cstring>

namespace {
template <typename T>
void Put(uint8_t* block, size_t& at, const T& value) {
  // A value that would pass kRandomSeedSize is skipped whole and at stays where it is, so a later,
  // smaller value may still fit.
  if (at + sizeof(T) > kRandomSeedSize) return;
  std::memcpy(block + at, &value, sizeof(T));
  at += sizeof(T);
}
}  // namespace

void HRandomGatherSeed(uint8_t block[kRandomSeedSize]) {
  size_t at = 0;
  Put(block, at, time(nullptr));
  const void* stackAddress = &at;
  Put(block, at, stackAddress);
  timespec ticks{};
  clock_gettime(CLOCK_MONOTONIC, &ticks);
  Put(block, at, ticks);
  uint8_t system[32] = {};
  // Only a full 32-byte read from getrandom is added.
  if (getrandom(system, sizeof(system), GRND_NONBLOCK) == ssize_t(sizeof(system))) Put(block, at, system);
  Put(block, at, getpid());
  Put(block, at, gettid());
  // No pseudo-handles or cursor here; the real time fills the rest.
  timeval now{};
  gettimeofday(&now, nullptr);
  Put(block, at, now);
}
