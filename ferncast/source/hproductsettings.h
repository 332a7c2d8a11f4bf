// Product settings: keys, vectors and alphabets that the program shares with its
// servers, kept out of the code. The build bakes the settings file named by the CMake
// cache variable QXA_PRODUCT_SETTINGS into the program; tools may load another file
// (their --settings option) before they use any codec.
//
// File format: INI text, section [Settings], lines "Key=Value". A value is either plain
// text, taken byte for byte (UTF-8 in the file), or "hex:" followed by hex digit pairs.
// Known keys: FormBAlphabet, DefaultDecryptionKey, Sm4Iv, HeadKey, ArchiveKey,
// ClientSm2PrivateKey, ExpectedPublisher.
#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class HString;

class HProductSettings {
public:
  // The process-wide settings, filled from the baked file on first use.
  static HProductSettings& Instance();

  // Replaces all values with those of an INI file. Returns 0, -3 when the file cannot
  // be read, -4 when it has no [Settings] section or a bad value (nothing changes then).
  int LoadFile(const HString& path);
  // Replaces all values with those of INI text; codes as LoadFile.
  int LoadText(std::string_view iniText);

  // The value's bytes ("hex:" decoded), or nothing when the key is missing.
  std::optional<std::vector<uint8_t>> Bytes(std::string_view key) const;
  // The value's bytes as narrow text; empty when the key is missing.
  std::string Text(std::string_view key) const;
  // The value read as UTF-8 text; empty when the key is missing.
  HString Wide(std::string_view key) const;

  // Parses settings INI text into key -> bytes. Returns false when the text has no
  // [Settings] section or a value is malformed. Keys compare case-sensitively.
  static bool Parse(std::string_view iniText, std::map<std::string, std::vector<uint8_t>, std::less<>>& out);

private:
  HProductSettings();

  mutable std::mutex m_lock;
  std::map<std::string, std::vector<uint8_t>, std::less<>> m_values;
};

// The settings text baked in at build time (generated source).
extern const char kQxaBakedProductSettings[];
extern const size_t kQxaBakedProductSettingsSize;
