// Millisecond tick count of the machine: 64-bit and monotonic, counted from an unspecified
// start (the system's boot on Windows). Use it for intervals and time stamps within one run.
#pragma once

#include <cstdint>

// Milliseconds since the counter's start; never goes backwards and does not wrap.
std::uint64_t HGetTickCount64();
