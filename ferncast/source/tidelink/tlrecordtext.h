// Pieces of the text forms of generated records.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "hstring.h"

inline std::u16string TLTextOf(int64_t v) { return HString(v).str(); }
inline std::u16string TLTextOf(bool v) { return v ? u"true" : u"false"; }
inline std::u16string TLTextOfByte(uint8_t v) { return HString(int64_t(v)).str(); }
inline std::u16string TLTextOf(const HString& v) { return v.str(); }
// Narrow texts are ASCII: each byte becomes one character.
inline std::u16string TLTextOfNarrow(const std::string& v) {
  std::u16string out;
  out.reserve(v.size());
  for (char c : v) out.push_back(char16_t(static_cast<uint8_t>(c)));
  return out;
}
inline std::u16string TLTextOf(const std::vector<uint8_t>& v) {
  return u"<" + HString(int64_t(v.size())).str() + u" bytes>";
}
