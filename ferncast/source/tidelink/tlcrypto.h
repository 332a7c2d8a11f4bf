// The codecs the RPC framework applies to heads, archives and sections, in the form the
// framework needs them (whole buffers, in place, fresh cipher state per call). The
// algorithms themselves are the foundation's; this is the only file that knows their
// classes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "tidelink/tlbuffer.h"

// CRC-32 (reflected IEEE polynomial, initial value and final complement all ones).
uint32_t TLCrc32(const uint8_t* data, uint64_t length);

// Running CRC-32: start with 0 and feed each part; Value() is the CRC of all parts.
class TLCrc32Running {
 public:
  void Update(const uint8_t* data, uint64_t length);
  uint32_t Value() const { return crc_; }

 private:
  uint32_t crc_ = 0;
};

// RC4 with a fresh state keyed by key, over data[0, length) in place. Nothing happens
// for an empty key.
void TLRc4Apply(std::string_view key, uint8_t* data, uint64_t length);

// SM4-CBC in place under a 16-byte key and initialisation vector. length must be a
// non-zero multiple of 16; returns 0, or -1 otherwise.
int TLSm4CbcEncrypt(const uint8_t key[16], const uint8_t iv[16], uint8_t* data, uint64_t length);
int TLSm4CbcDecrypt(const uint8_t key[16], const uint8_t iv[16], uint8_t* data, uint64_t length);

// HZIP2 container. Pack returns 0 and a new buffer; unpack returns 0 and the original
// bytes. Negative codes as the foundation gives them.
int TLHzip2Pack(const uint8_t* data, uint64_t length, TLBuffer& out, uint64_t& out_length);
int TLHzip2Unpack(const uint8_t* data, uint64_t length, TLBuffer& out, uint64_t& out_length);

// SM2 decryption of a C1||C2||C3 ciphertext of a message_length-byte message with the
// private key given as hexadecimal text. Returns 0 and the message, or a negative code.
int TLSm2Decrypt(const std::string& private_key_hex, const uint8_t* cipher, uint64_t cipher_length,
                 uint64_t message_length, TLBuffer& out);
