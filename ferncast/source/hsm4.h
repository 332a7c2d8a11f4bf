// SM4 block cipher (GB/T 32907-2016) and HSm4Cbc, its cipher-block chaining without
// padding as the RPC sections use it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

class HString;

// 32 round keys; the block function runs them in the stored order, so keys in
// encryption order encrypt and keys in reverse order decrypt.
struct HSm4Context {
  uint32_t rk[32];
};

// The standard key schedule: round keys in encryption order.
void HSm4ExpandKey(const uint8_t key[16], HSm4Context& encryptOrder);
// Turns an encryption-order context into a decryption-order one (or back).
void HSm4ReverseKeys(HSm4Context& context);
// One 16-byte block through the 32 rounds; in and out may be the same.
void HSm4Block(const HSm4Context& context, const uint8_t in[16], uint8_t out[16]);

class HSm4Cbc {
public:
  using Block = std::array<uint8_t, 16>;

  // The chaining block starts as the product's SM4 initialisation vector (setting
  // "Sm4Iv"; zero bytes when the setting is missing or not 16 bytes long).
  HSm4Cbc();
  // The chaining block starts as the given vector (tests, tools).
  explicit HSm4Cbc(const Block& iv);

  // Key from text: its narrow bytes, first 16, zero-filled when shorter. Builds the
  // decryption round-key order, so that Backward decrypts standard CBC.
  void SetKey(const HString& key);
  void SetKey(std::string_view keyBytes);
  void SetKey(const char* keyBytes) { SetKey(std::string_view(keyBytes ? keyBytes : "")); }
  // Key bytes with the round keys in encryption order, so that Forward encrypts
  // standard CBC (what the peer of a decrypting object does).
  void SetEncryptionKey(std::string_view keyBytes);
  void SetEncryptionKey(const char* keyBytes) { SetEncryptionKey(std::string_view(keyBytes ? keyBytes : "")); }
  // Uses round keys prepared by the caller.
  void SetContext(const HSm4Context& context) { m_context = context; }

  // Forward chaining: out = block(in XOR chain); chain = out.
  // Backward chaining: out = block(in) XOR chain; chain = in.
  // Both do nothing unless length is a non-zero multiple of 16; in and out may be the
  // same buffer. The chaining block carries over to the next call.
  void Forward(const uint8_t* in, size_t length, uint8_t* out);
  void Backward(const uint8_t* in, size_t length, uint8_t* out);

  const Block& ChainingBlock() const { return m_chain; }
  void SetChainingBlock(const Block& block) { m_chain = block; }

private:
  HSm4Context m_context{};
  Block m_chain{};
};
