/*
 * Reads product settings from INI text into a key-to-bytes map and serves them from one
 * process-wide instance. Parse does all the reading and writes its output only on success. The
 * constructor fills the instance from the text baked in at build time, and LoadText and LoadFile
 * parse a replacement before swapping it in under the lock. Bytes copies a value under that same
 * lock, and Text and Wide read through Bytes.
 */
#include "hproductsettings.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "hhex.h"
#include "hstring.h"

namespace {

std::string_view Trim(std::string_view s) {
  // Only space, tab, CR and LF count as blanks, so a CRLF line loses its CR here.
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

bool IEquals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    // Folds ASCII letters only, so any other byte, UTF-8 bytes included, must match exactly.
    const auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

}  // namespace

// The one place that reads the INI text: a section header "[name]", "key=value" lines,
// comment lines starting with ";" or "#"; blanks around keys and values are dropped.
bool HProductSettings::Parse(std::string_view text,
                             std::map<std::string, std::vector<uint8_t>, std::less<>>& out) {
  // A leading UTF-8 byte order mark is skipped so it does not stick to the first line.
  if (text.size() >= 3 && text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  std::map<std::string, std::vector<uint8_t>, std::less<>> values;
  bool inSettings = false;
  bool sawSettings = false;
  while (!text.empty()) {
    const size_t eol = text.find('\n');
    std::string_view line = Trim(text.substr(0, eol));
    text = (eol == std::string_view::npos) ? std::string_view() : text.substr(eol + 1);
    if (line.empty() || line.front() == ';' || line.front() == '#') continue;
    // A header switches the section by a case-insensitive name, so several [Settings] sections
    // merge; text after ']' is ignored, and a missing ']' fails the whole text even outside
    // [Settings].
    if (line.front() == '[') {
      const size_t close = line.find(']');
      if (close == std::string_view::npos) return false;
      inSettings = IEquals(Trim(line.substr(1, close - 1)), "Settings");
      sawSettings = sawSettings || inSettings;
      continue;
    }
    // Lines in other sections are skipped unchecked, so they need no '='.
    if (!inSettings) continue;
    const size_t eq = line.find('=');
    if (eq == std::string_view::npos) return false;
    const std::string_view key = Trim(line.substr(0, eq));
    const std::string_view value = Trim(line.substr(eq + 1));
    if (key.empty()) return false;
    std::vector<uint8_t> bytes;
    // The prefix matches in any case, e.g. "HEX:00ff" gives the bytes 00 FF; an odd count or a
    // non-hex digit fails HHexParse and with it the whole parse.
    if (value.size() >= 4 && IEquals(value.substr(0, 4), "hex:")) {
      auto parsed = HHexParse(value.substr(4));
      if (!parsed) return false;
      bytes = std::move(*parsed);
    } else {
      bytes.assign(value.begin(), value.end());
    }
    // A repeated key keeps its last value.
    values[std::string(key)] = std::move(bytes);
  }
  // Only now is out written, so every early return above leaves the caller's map as it was.
  if (!sawSettings) return false;
  out = std::move(values);
  return true;
}

HProductSettings::HProductSettings() {
  // The baked text comes from the build; a build with a broken file stops at configure
  // time, so a parse failure here leaves the settings empty.
  Parse(std::string_view(kQxaBakedProductSettings, kQxaBakedProductSettingsSize), m_values);
}

HProductSettings& HProductSettings::Instance() {
  static HProductSettings instance;
  return instance;
}

int HProductSettings::LoadText(std::string_view iniText) {
  std::map<std::string, std::vector<uint8_t>, std::less<>> values;
  // Parsing happens before the lock is taken, so a failed load changes nothing and the lock is
  // held only for the swap.
  if (!Parse(iniText, values)) return -4;
  std::lock_guard<std::mutex> guard(m_lock);
  m_values = std::move(values);
  return 0;
}

int HProductSettings::LoadFile(const HString& path) {
  const std::filesystem::path fsPath(path.str());
  std::ifstream file(fsPath, std::ios::binary);
  if (!file) return -3;
  std::ostringstream content;
  content << file.rdbuf();
  // A read error after opening is reported as -3 too, like a file that cannot be opened.
  if (file.bad()) return -3;
  return LoadText(content.str());
}

std::optional<std::vector<uint8_t>> HProductSettings::Bytes(std::string_view key) const {
  std::lock_guard<std::mutex> guard(m_lock);
  const auto it = m_values.find(key);
  if (it == m_values.end()) return std::nullopt;
  return it->second;
}

std::string HProductSettings::Text(std::string_view key) const {
  const auto bytes = Bytes(key);
  if (!bytes) return {};
  return std::string(bytes->begin(), bytes->end());
}

HString HProductSettings::Wide(std::string_view key) const { return HString::FromUtf8(Text(key)); }
