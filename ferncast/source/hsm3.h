// SM3 cryptographic hash (GB/T 32905-2016): 256-bit digest.
#pragma once

#include "hblockfeeder.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

class HSm3 {
public:
  using Digest = std::array<uint8_t, 32>;

  HSm3() { Init(); }

  // Starts a new digest.
  void Init();
  // Adds bytes to the digest.
  void Update(const void* data, size_t length);
  void Update(std::span<const uint8_t> data) { Update(data.data(), data.size()); }
  // Finishes the digest; Init starts the next one.
  Digest Finish();

  // Digest of one memory block.
  static Digest Of(const void* data, size_t length);
  static Digest Of(std::span<const uint8_t> data) { return Of(data.data(), data.size()); }

private:
  void Blocks(const uint8_t* data, size_t count);

  uint32_t mi_state[8];
  HBlockFeeder m_feeder;
};
