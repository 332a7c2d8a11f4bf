// MD5 (RFC 1321): incremental context and one-call digest of a memory block.
// The text-facing helpers (digest text of a string or a file) live in hmd5text.h.
#pragma once

#include "hblockfeeder.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

class HMd5 {
public:
  using Digest = std::array<uint8_t, 16>;

  HMd5() { Reset(); }

  // Starts a new digest.
  void Reset();
  // Adds bytes to the digest.
  void Update(const void* data, size_t length);
  // Finishes the digest; the context must be Reset before further use.
  Digest Final();

  // Digest of one memory block.
  static Digest Of(std::span<const uint8_t> data);
  static Digest Of(const void* data, size_t length);

private:
  void Blocks(const uint8_t* data, size_t count);

  uint32_t mi_state[4];
  HBlockFeeder m_feeder;
};
