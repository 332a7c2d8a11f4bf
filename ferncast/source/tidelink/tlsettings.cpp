#include "tidelink/tlsettings.h"

#include <fstream>
#include <string_view>

namespace {

TLFrameworkKeys& Keys() {
  static TLFrameworkKeys keys = [] {
    TLFrameworkKeys k;
    // TODO(settings): load from the product settings once that module is merged.
    return k;
  }();
  return keys;
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
    s.remove_suffix(1);
  return s;
}

}  // namespace

const TLFrameworkKeys& TLGetFrameworkKeys() { return Keys(); }

void TLSetFrameworkKeys(const TLFrameworkKeys& keys) { Keys() = keys; }

int TLLoadFrameworkKeysFromFile(const std::string& path, TLFrameworkKeys& keys) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return -1;
  std::string line;
  while (std::getline(in, line)) {
    std::string_view l = Trim(line);
    if (l.empty() || l.front() == ';' || l.front() == '#' || l.front() == '[') continue;
    size_t eq = l.find('=');
    if (eq == std::string_view::npos) continue;
    std::string_view name = Trim(l.substr(0, eq));
    std::string value(Trim(l.substr(eq + 1)));
    if (name == "HeadKey") {
      keys.head_key = value;
    } else if (name == "ArchiveKey") {
      keys.archive_key = value;
    } else if (name == "Sm4Iv") {
      keys.sm4_iv.fill(0);
      for (size_t i = 0; i < value.size() && i < keys.sm4_iv.size(); ++i) keys.sm4_iv[i] = uint8_t(value[i]);
    } else if (name == "Sm2PrivateKey") {
      keys.sm2_private_key_hex = value;
    }
  }
  return 0;
}
