/*
 * Converts bytes to upper-case hex digit pairs and parses such pairs back, in either case, into
 * bytes; parsing rejects the whole text on its first bad character.
 */
#include "hhex.h"

std::string HHexUpper(const void* data, size_t length) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  const uint8_t* p = static_cast<const uint8_t*>(data);
  // Two characters per byte, filled in place below; a zero length gives an empty string.
  std::string out(length * 2, '\0');
  for (size_t i = 0; i < length; ++i) {
    // High nibble first: 0xAF gives 'A' then 'F'.
    out[2 * i] = kDigits[p[i] >> 4];
    out[2 * i + 1] = kDigits[p[i] & 0x0F];
  }
  return out;
}

std::string HHexUpper(std::span<const uint8_t> data) { return HHexUpper(data.data(), data.size()); }

namespace {
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}
}  // namespace

std::optional<std::vector<uint8_t>> HHexParse(std::string_view text) {
  if (text.size() % 2 != 0) return std::nullopt;
  std::vector<uint8_t> out(text.size() / 2);
  for (size_t i = 0; i < out.size(); ++i) {
    const int hi = HexValue(text[2 * i]);
    const int lo = HexValue(text[2 * i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out[i] = uint8_t(hi << 4 | lo);
  }
  return out;
}
