// The framework's shared secrets: the head key, the default archive key, the SM4
// initialisation vector and the client's SM2 private key. They come from the product
// settings; a process sets them once before its first connection (tests and tools may
// set others, e.g. from a settings file given on the command line).
#pragma once

#include <array>
#include <cstdint>
#include <string>

struct TLFrameworkKeys {
  std::string head_key;               // 12 ASCII bytes: RC4 key of type-2 packet heads
  std::string archive_key;            // 17 bytes: RC4 key of scrambled full archives
  std::array<uint8_t, 16> sm4_iv{};   // initialisation vector of SM4-CBC sections
  std::string sm2_private_key_hex;    // 64 hex digits: decrypts cipher-1 sections
};

// The keys in force. The first call loads them from the product settings.
const TLFrameworkKeys& TLGetFrameworkKeys();

// Replaces the keys in force. Not synchronised with readers: call it before any
// connection or codec runs.
void TLSetFrameworkKeys(const TLFrameworkKeys& keys);

// Reads the keys from a product settings file (keys "HeadKey", "ArchiveKey",
// "Sm4Iv", "ClientSm2PrivateKey" of [Settings]). Returns 0, or -1 when the file cannot be
// read or parsed. Keys that are missing keep the values already in keys.
int TLLoadFrameworkKeysFromFile(const std::string& path, TLFrameworkKeys& keys);
