// RC4 stream cipher with a saved keyed state: every Crypt starts again from the state
// right after the key schedule, so each buffer is combined with the key stream from
// its beginning. Encryption and decryption are the same operation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

class HRc4 {
public:
  // Runs the key schedule (the key bytes repeat over its 256 steps) and keeps the
  // keyed state. Returns 0, or -1 for an empty key (the object then has no key).
  int SetKey(const void* key, size_t length);
  int SetKey(std::span<const uint8_t> key) { return SetKey(key.data(), key.size()); }

  // Combines buffer[0, length) in place with the key stream from its start. Does
  // nothing without a key, for a null buffer or for a length that is not positive.
  void Crypt(void* buffer, int64_t length) const;
  void Crypt(std::span<uint8_t> buffer) const { Crypt(buffer.data(), int64_t(buffer.size())); }

  bool HasKey() const { return mb_keyed; }

private:
  uint32_t m_keyed[256];  // permutation after the key schedule
  bool mb_keyed = false;
};
