// Owned byte buffers of the RPC framework and big-endian field access.
//
// Every buffer that changes hands inside the framework (archives, packet pieces,
// received bodies, decoded sections) is a TLBuffer: malloc'd memory freed with free(),
// so that a writer can grow it with realloc and a receiver can free it without
// knowing who made it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

struct TLFreeDeleter {
  void operator()(uint8_t* p) const noexcept { std::free(p); }
};
using TLBuffer = std::unique_ptr<uint8_t[], TLFreeDeleter>;

// A buffer of n bytes (at least one byte is reserved so that n == 0 still gives a
// pointer), or null when n cannot be allocated.
inline TLBuffer TLAlloc(uint64_t n) {
  if (n > SIZE_MAX - 1) return nullptr;
  return TLBuffer(static_cast<uint8_t*>(std::malloc(static_cast<size_t>(n ? n : 1))));
}

// A copy of n bytes, or null when it cannot be allocated.
TLBuffer TLCopyBytes(const uint8_t* data, uint64_t n);

inline void TLPutU32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v >> 24); p[1] = uint8_t(v >> 16); p[2] = uint8_t(v >> 8); p[3] = uint8_t(v);
}
inline void TLPutU64(uint8_t* p, uint64_t v) {
  TLPutU32(p, uint32_t(v >> 32));
  TLPutU32(p + 4, uint32_t(v));
}
inline uint32_t TLGetU32(const uint8_t* p) {
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}
inline uint64_t TLGetU64(const uint8_t* p) {
  return (uint64_t(TLGetU32(p)) << 32) | TLGetU32(p + 4);
}
