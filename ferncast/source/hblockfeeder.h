// The message side of the 64-byte-block hashes (MD5 and SM3): buffering of partial blocks and
// the final padding (0x80, zeros, the message length in bits). The hash itself supplies the
// compression of whole blocks.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

class HBlockFeeder {
public:
  static constexpr size_t kBlock = 64;
  enum class LengthOrder { kLittleEndian, kBigEndian };

  void Reset() {
    mi_length = 0;
    mi_buffered = 0;
  }

  // Adds bytes; compress(blocks, count) receives every whole block as it completes.
  template <class Compress>
  void Update(const uint8_t* p, size_t length, Compress&& compress) {
    if (length == 0) return;
    mi_length += length;
    if (mi_buffered > 0) {
      const size_t take = std::min(length, kBlock - mi_buffered);
      std::memcpy(m_buffer + mi_buffered, p, take);
      mi_buffered += take;
      p += take;
      length -= take;
      if (mi_buffered < kBlock) return;
      compress(static_cast<const uint8_t*>(m_buffer), size_t{1});
      mi_buffered = 0;
    }
    const size_t whole = length / kBlock;
    if (whole > 0) {
      compress(p, whole);
      p += whole * kBlock;
      length -= whole * kBlock;
    }
    if (length > 0) {
      std::memcpy(m_buffer, p, length);
      mi_buffered = length;
    }
  }

  // Pads the message to whole blocks with the bit length in the given byte order.
  template <class Compress>
  void Finish(LengthOrder order, Compress&& compress) {
    const uint64_t bits = mi_length * 8;
    uint8_t pad[kBlock + 8] = {0x80};
    const size_t pad_length = (mi_buffered < 56) ? (56 - mi_buffered) : (120 - mi_buffered);
    for (int i = 0; i < 8; ++i) {
      const int shift = order == LengthOrder::kLittleEndian ? 8 * i : 56 - 8 * i;
      pad[pad_length + i] = static_cast<uint8_t>(bits >> shift);
    }
    Update(pad, pad_length + 8, compress);
  }

private:
  uint64_t mi_length = 0;     // bytes added so far
  uint8_t m_buffer[kBlock];   // partial block
  size_t mi_buffered = 0;     // bytes in m_buffer
};
