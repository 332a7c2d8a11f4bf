/*
 * Holds the process-wide framework keys in a function-local static filled on first use from the
 * product settings. The settings path and the file path both collect raw byte values by name into
 * a map and pass it to Fill. Names that are absent leave the matching fields as they were.
 */
#include "tidelink/tlsettings.h"

#include <fstream>
#include <iterator>
#include <map>

#include "hproductsettings.h"

namespace {

void Fill(const std::map<std::string, std::vector<uint8_t>, std::less<>>& values, TLFrameworkKeys& keys) {
  auto text = [&](const char* name, std::string& out) {
    if (auto it = values.find(name); it != values.end()) out.assign(it->second.begin(), it->second.end());
  };
  text("HeadKey", keys.head_key);
  text("ArchiveKey", keys.archive_key);
  text("ClientSm2PrivateKey", keys.sm2_private_key_hex);
  if (auto it = values.find("Sm4Iv"); it != values.end()) {
    // Sm4Iv is zero-padded or cut to 16 bytes. For example, a 10-byte value fills indices 0–9 and
    // leaves 10–15 at zero, while a 20-byte value keeps only its first 16 bytes.
    keys.sm4_iv.fill(0);
    for (size_t i = 0; i < it->second.size() && i < keys.sm4_iv.size(); ++i) keys.sm4_iv[i] = it->second[i];
  }
}

TLFrameworkKeys& Keys() {
  static TLFrameworkKeys keys = [] {
    TLFrameworkKeys k;
    const HProductSettings& s = HProductSettings::Instance();
    std::map<std::string, std::vector<uint8_t>, std::less<>> values;
    for (const char* name : {"HeadKey", "ArchiveKey", "ClientSm2PrivateKey", "Sm4Iv"})
      if (auto v = s.Bytes(name)) values[name] = *v;
    Fill(values, k);
    return k;
  }();
  return keys;
}

}  // namespace

const TLFrameworkKeys& TLGetFrameworkKeys() { return Keys(); }

// Assigns through the same static, so the first call still loads the settings before they are
// overwritten.
void TLSetFrameworkKeys(const TLFrameworkKeys& keys) { Keys() = keys; }

int TLLoadFrameworkKeysFromFile(const std::string& path, TLFrameworkKeys& keys) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return -1;
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::map<std::string, std::vector<uint8_t>, std::less<>> values;
  if (!HProductSettings::Parse(text, values)) return -1;
  Fill(values, keys);
  // A failed read or parse returns before Fill, so keys is left unchanged.
  return 0;
}
