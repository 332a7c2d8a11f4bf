// Calls and answers inside packets of kind 5 and 6.
//
// Body of a call packet: a call head of section descriptors (33 bytes for kind 5:
// header + data; 56 bytes for kind 6: header + data + buffer), then the sections in
// that order. Each section is protected on its own:
//
//   header descriptor, 10 bytes: cipher, u32 plain length, extra bytes, CRC-32 of the
//     plain content; on the wire: length + extra bytes
//   data descriptor, 23 bytes: cipher, compression (1 = HZIP2), u64 original length,
//     u64 stored length, padding bytes (SM4), CRC-32 of the original or 0; on the
//     wire: stored + padding bytes
//
// Cipher codes: 0 plain, 1 SM2 (server to client), 3 QXAC1 (session request only),
// 12 SM4-CBC with zero padding, 13 RC4 under the session key.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "tidelink/tlcallobject.h"
#include "tidelink/tlpacketencodeextrahead.h"
#include "tidelink_gen/tlrecords.h"

constexpr size_t kTLHeaderDescSize = 10;
constexpr size_t kTLDataDescSize = 23;
constexpr size_t kTLCallHeadSize = kTLHeaderDescSize + kTLDataDescSize;            // 33
constexpr size_t kTLCallHeadSizeWithBuffer = kTLCallHeadSize + kTLDataDescSize;    // 56

// Decoded sections larger than this are refused (a compressed section could
// otherwise announce any size).
constexpr uint64_t kTLMaxSectionLength = kTLDefaultMaxBodyLength;

enum TLCipher : int {
  kTLCipherPlain = 0,
  kTLCipherSm2 = 1,
  kTLCipherQxac1 = 3,
  kTLCipherSm4 = 12,
  kTLCipherRc4 = 13,
};

enum : int { kTLCallBad = -10, kTLCallNoMemory = -14 };

struct TLHeaderSectionDesc {
  uint8_t cipher = 0;
  uint32_t length = 0;  // plain content
  uint8_t extra = 0;    // SM4 padding, or SM2 growth
  uint32_t crc = 0;     // CRC-32 of the plain content
};

struct TLDataSectionDesc {
  uint8_t cipher = 0;
  uint8_t compress = 0;
  uint64_t original = 0;
  uint64_t stored = 0;   // after packing, before padding
  uint8_t padding = 0;
  uint32_t crc = 0;      // CRC-32 of the original content, 0 = not checked
};

void TLPutHeaderDesc(uint8_t* at, const TLHeaderSectionDesc& d);
TLHeaderSectionDesc TLGetHeaderDesc(const uint8_t* at);
void TLPutDataDesc(uint8_t* at, const TLDataSectionDesc& d);
TLDataSectionDesc TLGetDataDesc(const uint8_t* at);

// The SM4 key of a session key: its first 16 bytes, zero-filled.
void TLSm4KeyOf(const std::string& session_key, uint8_t key[16]);

// What decides a call's ciphers: the session's key and id and the server's policy.
struct TLCallSession {
  std::string session_key;      // empty: header sections go plain
  bool has_session_id = false;  // no session id: every section goes plain
  bool forced = false;          // the server dictates the cipher of every data section
  uint8_t forced_cipher = 0;
  // The client's defaults for request data, request buffer, answer data, answer buffer.
  int32_t default_ciphers[4] = {13, 13, 13, 13};
};

// The cipher of one section before encoding: pieces never, then a forced cipher, then
// plain without a session id, else the section's own (-1: the default).
int32_t TLChooseCipher(const TLSection& section, int32_t default_cipher, const TLCallSession& session);

// Resolves cipher and compression of the sections that go with a call (is_request) or
// with its answer: after this no code is -1.
void TLResolveCiphers(TLCallObject& call, bool is_request, const TLCallSession& session);

// Builds a kind-5 packet (kind 6 when the third section has data) from the call
// header and the call object's request sections (answer sections when the header is
// not a request). call may be null. Returns 0, -10 for a cipher that cannot be
// encoded (unknown, or 12/13 without a session key), -14 without memory, or the HZIP2 packer's code.
int TLEncodeCall(const TLCallHeader& header, const std::string& session_key, TLCallObject* call,
                 TLSendPacket& packet);

// Reverses TLEncodeCall: deciphers the sections in place in the packet body, reads the
// call header, and makes a call object holding the data section as request data and
// the buffer section as request buffer. Returns 0 or -10.
int TLDecodeCall(TLRecvPacket& packet, const std::string& session_key, TLCallHeader& header,
                 std::unique_ptr<TLCallObject>& call);

// Opens a section described by a header descriptor (bytes holds length + extra bytes)
// in place: plain then points at its plain content (into bytes, or into holder).
// Returns 0 when decoded, 1 when accepted undecoded (ciphers 2, 3, 11, 14), -10 for an
// unknown cipher or a checksum mismatch.
int TLOpenHeaderSection(const TLHeaderSectionDesc& desc, uint8_t* bytes, const std::string& session_key,
                        TLBuffer& holder, const uint8_t*& plain);

// Opens a data section (bytes holds stored + padding bytes) into out. Returns 0 or -10.
int TLOpenDataSection(const TLDataSectionDesc& desc, uint8_t* bytes, const std::string& session_key,
                      TLSection& out);
