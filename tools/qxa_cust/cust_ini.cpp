/*
 * Rewrites a customisation INI text. Input that starts with a UTF-16 byte-order mark or contains a
 * zero byte is refused. The text is split into lines at CR LF, LF or a lone CR, and the current
 * section is tracked from header lines. Unless `raw` is set, the non-empty values of three keys in
 * [Main] are replaced with the output of `encode`, written as UTF-8. Every line is written back
 * ending in CR LF, and a result shorter than kMinCustomisationBytes is refused.
 */
#include "tools/qxa_cust/cust_ini.h"

#include <algorithm>
#include <array>

#include "hinifile.h"

namespace qxa_cust {
namespace {

// Keys are matched case-sensitively after trimming, so "package_name =" matches but "Package_Name"
// does not.
constexpr std::array<const char*, 3> kDecodedMainKeys = {"package_name", "ins_pass", "MainTitle"};

// Trims space, tab, CR and LF from both ends. "  a b \r" gives "a b", and an empty or all-blank
// string gives an empty string.
std::string Trim(const std::string& s) {
  const size_t b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return {};
  return s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1);
}

// The section name of a "[name]" line, or nothing.
bool SectionName(const std::string& line, std::string* name) {
  const std::string t = Trim(line);
  if (t.size() < 2 || t.front() != '[') return false;
  const size_t close = t.find(']');
  if (close == std::string::npos) return false;
  *name = Trim(t.substr(1, close - 1));
  return true;
}

}  // namespace

CustIniResult PrepareCustomisation(const std::vector<uint8_t>& input, bool raw,
                                   const std::function<HString(const HString&)>& encode) {
  CustIniResult result;
  // A refusal sets code -1, keeps the reason and clears text. encoded_keys is kept as gathered so
  // far.
  auto refuse = [&](std::string why) {
    result.code = -1;
    result.reason = std::move(why);
    result.text.clear();
    return result;
  };
  if (input.size() >= 2 && ((input[0] == 0xFF && input[1] == 0xFE) || (input[0] == 0xFE && input[1] == 0xFF)))
    return refuse("the customisation is UTF-16 text; save it as 8-bit text (UTF-8 or ANSI)");
  if (std::find(input.begin(), input.end(), uint8_t{0}) != input.end())
    return refuse("the customisation is not text (it holds zero bytes)");
  // UTF-8 validity is decided once for the whole input, so a single invalid byte anywhere makes
  // every value be read as ANSI.
  const bool utf8 = HIniFile::IsValidUtf8(input.data(), input.size());

  std::string current_section;
  size_t pos = 0;
  while (pos < input.size()) {
    size_t end = pos;
    while (end < input.size() && input[end] != '\n' && input[end] != '\r') ++end;
    // The line excludes its terminator. A last line without a terminator still gets CR LF below,
    // and empty input produces no lines, so it is refused by the size check.
    std::string line(input.begin() + static_cast<std::ptrdiff_t>(pos), input.begin() + static_cast<std::ptrdiff_t>(end));
    // One line end: CR LF, LF or a lone CR.
    if (end < input.size() && input[end] == '\r') ++end;
    // CR followed by LF counts as one line end, but LF followed by CR counts as two line ends,
    // leaving an empty line between them.
    if (end < input.size() && input[end] == '\n') ++end;
    pos = end;

    std::string section;
    if (SectionName(line, &section)) {
      current_section = section;
    } else if (!raw && current_section == "Main") {
      const size_t eq = line.find('=');
      if (eq != std::string::npos) {
        const std::string key = Trim(line.substr(0, eq));
        const bool decoded = std::any_of(kDecodedMainKeys.begin(), kDecodedMainKeys.end(),
                                         [&](const char* k) { return key == k; });
        const std::string value = Trim(line.substr(eq + 1));
        // A key with an empty value, such as "MainTitle=", is left exactly as written.
        if (decoded && !value.empty()) {
          const HString text = utf8 ? HString::FromUtf8(value) : HString::FromAnsi(value);
          // Everything up to and including '=' is kept, including spaces before it, but blanks
          // around the value are dropped: "package_name = agent " becomes "package_name =<agent>".
          line = line.substr(0, eq + 1) + encode(text).ToUtf8();
          // Keys are recorded trimmed and in input order; a key that appears twice is recorded
          // twice.
          result.encoded_keys.push_back(key);
        }
      }
    }
    result.text.insert(result.text.end(), line.begin(), line.end());
    result.text.push_back('\r');
    result.text.push_back('\n');
  }
  // The size is measured after CR LF conversion and encoding, so converting LF to CR LF can lift a
  // short input past the limit.
  if (result.text.size() < kMinCustomisationBytes)
    return refuse("the customisation has " + std::to_string(result.text.size()) +
                  " bytes; the installer rejects " + std::to_string(kMinCustomisationBytes - 1) +
                  " bytes or fewer");
  return result;
}

}  // namespace qxa_cust
