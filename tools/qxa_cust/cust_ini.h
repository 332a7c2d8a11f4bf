// Turns a customisation as people write it into the text the installer carries.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "hstring.h"

namespace qxa_cust {

// The installer rejects a customisation of this many bytes or fewer.
inline constexpr size_t kMinCustomisationBytes = 101;

struct CustIniResult {
  int code = 0;               // 0, or -1 when the input is not a usable 8-bit INI text
  std::string reason;         // one line for people when code != 0
  std::vector<uint8_t> text;  // the prepared text
  std::vector<std::string> encoded_keys;  // keys whose values were encoded
};

// Checks that `input` is 8-bit INI text (no zero bytes, no UTF-16 byte-order mark), makes
// every line end in CR LF and, unless `raw`, replaces the values of the [Main] keys that
// the installer decodes ("package_name", "ins_pass", "MainTitle") with encode(value).
// Values are read as UTF-8 when the whole text is valid UTF-8, else as ANSI text. Every
// other byte of the input is kept as it is.
CustIniResult PrepareCustomisation(const std::vector<uint8_t>& input, bool raw,
                                   const std::function<HString(const HString&)>& encode);

}  // namespace qxa_cust
