#include "tidelink/tlcrypto.h"

// Local CRC-32 and RC4 until the foundation codecs are merged in.
namespace {
uint32_t CrcTableEntry(uint32_t n) {
  for (int k = 0; k < 8; ++k) n = (n & 1) ? 0xEDB88320u ^ (n >> 1) : n >> 1;
  return n;
}
struct CrcTable {
  uint32_t t[256];
  CrcTable() { for (uint32_t i = 0; i < 256; ++i) t[i] = CrcTableEntry(i); }
};
uint32_t CrcUpdate(uint32_t crc, const uint8_t* p, uint64_t n) {
  static const CrcTable table;
  crc = ~crc;
  for (uint64_t i = 0; i < n; ++i) crc = table.t[(crc ^ p[i]) & 0xFF] ^ (crc >> 8);
  return ~crc;
}
}  // namespace

uint32_t TLCrc32(const uint8_t* data, uint64_t length) {
  return (data && length) ? CrcUpdate(0, data, length) : 0;
}

void TLCrc32Running::Update(const uint8_t* data, uint64_t length) {
  if (data && length) crc_ = CrcUpdate(crc_, data, length);
}

void TLRc4Apply(std::string_view key, uint8_t* data, uint64_t length) {
  if (key.empty() || !data || !length) return;
  uint8_t s[256];
  for (int i = 0; i < 256; ++i) s[i] = uint8_t(i);
  for (int i = 0, j = 0; i < 256; ++i) {
    j = (j + s[i] + uint8_t(key[size_t(i) % key.size()])) & 0xFF;
    std::swap(s[i], s[j]);
  }
  uint8_t i = 0, j = 0;
  for (uint64_t n = 0; n < length; ++n) {
    i = uint8_t(i + 1);
    j = uint8_t(j + s[i]);
    std::swap(s[i], s[j]);
    data[n] ^= s[uint8_t(s[i] + s[j])];
  }
}

int TLSm4CbcEncrypt(const uint8_t*, const uint8_t*, uint8_t*, uint64_t) { return -1; }
int TLSm4CbcDecrypt(const uint8_t*, const uint8_t*, uint8_t*, uint64_t) { return -1; }
int TLHzip2Pack(const uint8_t*, uint64_t, TLBuffer&, uint64_t&) { return -1; }
int TLHzip2Unpack(const uint8_t*, uint64_t, TLBuffer&, uint64_t&) { return -1; }
int TLSm2Decrypt(const std::string&, const uint8_t*, uint64_t, uint64_t, TLBuffer&) { return -1; }
