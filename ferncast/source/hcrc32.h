// CRC-32 as used by Ethernet and zip: reflected polynomial 0xEDB88320, initial value
// and final exclusive-or 0xFFFFFFFF.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

// CRC-32 of one memory block; 0 for no data.
uint32_t HCrc32(const void* data, size_t length);
inline uint32_t HCrc32(std::span<const uint8_t> data) { return HCrc32(data.data(), data.size()); }

// Running CRC-32: pass 0 to start, then each call continues from the value the
// previous call returned. HCrc32Update(HCrc32Update(0, a), b) == HCrc32(a ‖ b).
uint32_t HCrc32Update(uint32_t crc, const void* data, size_t length);

// The same running CRC-32 as an object.
class HCrc32Running {
public:
  void Update(const void* data, size_t length) { mi_crc = HCrc32Update(mi_crc, data, length); }
  void Update(std::span<const uint8_t> data) { Update(data.data(), data.size()); }
  uint32_t Value() const { return mi_crc; }
  void Reset() { mi_crc = 0; }

private:
  uint32_t mi_crc = 0;
};
