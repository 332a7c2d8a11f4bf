/*
 * Reads CLOCK_MONOTONIC and turns seconds plus nanoseconds into whole milliseconds.
 */
#include "htickcount.h"

#include <time.h>

std::uint64_t HGetTickCount64()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::uint64_t>(ts.tv_sec) * 1000u + static_cast<std::uint64_t>(ts.tv_nsec) / 1000000u;
}
