/*
 * Copies a caller's bytes into a newly allocated, owned TLBuffer.
 */
#include "tidelink/tlbuffer.h"

#include <cstring>

TLBuffer TLCopyBytes(const uint8_t* data, uint64_t n) {
  TLBuffer out = TLAlloc(n);
  if (out && n) std::memcpy(out.get(), data, static_cast<size_t>(n));
  return out;
}
