/*
 * Holds the pieces of one remote call: sections that either own or borrow their bytes, the
 * per-call options, and generation of the call id. A TLSection keeps a data pointer that aims
 * either at its own buffer or at caller memory. Take turns either case into an owned buffer.
 */
#include "tidelink/tlcallobject.h"

#include <random>

// A null buffer forces the length to 0, so HasData stays false even when a nonzero length is
// passed.
void TLSection::SetOwned(TLBuffer data, uint64_t length) {
  owned_ = std::move(data);
  data_ = owned_.get();
  length_ = data_ ? length : 0;
}

void TLSection::SetBorrowed(const uint8_t* data, uint64_t length) {
  owned_.reset();
  data_ = data;
  length_ = data ? length : 0;
}

void TLSection::Clear() {
  owned_.reset();
  data_ = nullptr;
  length_ = 0;
  pieces.clear();
}

// An owned buffer moves out without copying. A borrowed one is copied. Pieces are left untouched.
// The reported length stays 0 unless a buffer is actually returned.
TLBuffer TLSection::Take(uint64_t& length) {
  length = 0;
  TLBuffer out;
  if (owned_) {
    out = std::move(owned_);
  } else if (data_ && length_) {
    out = TLCopyBytes(data_, length_);
  }
  if (out) length = length_;
  data_ = nullptr;
  length_ = 0;
  return out;
}

TLCallObject::TLCallObject() : call_id(TLNewCallId()) {}

TLCallObject::TLCallObject(HString received_call_id) : call_id(std::move(received_call_id)) {}

// Copies the timeout and the cipher and compression codes of both request sections. The answer
// sections keep their defaults.
void TLCallObject::ApplyOptions(const TLCallOptions& options) {
  timeout_ms = options.timeout_ms;
  request_data.cipher = options.request_data_cipher;
  request_buffer.cipher = options.request_buffer_cipher;
  request_data.compress = options.request_data_compress;
  request_buffer.compress = options.request_buffer_compress;
}

// Builds a random 128-bit value, sets the version and variant bits, and prints it as 8-4-4-4-12
// hex groups: 32 digits plus 4 dashes makes 36 characters. The generator is per thread and is
// seeded from two 32-bit random_device draws combined into 64 bits.
HString TLNewCallId() {
  thread_local std::mt19937_64 gen{std::random_device{}() ^ (uint64_t(std::random_device{}()) << 32)};
  uint64_t hi = gen(), lo = gen();
  // Bits 12–15 of hi form the first digit of the third group, so that group always starts with
  // '4'.
  hi = (hi & ~0xF000ull) | 0x4000ull;               // version 4
  // The top two bits of lo become 10, so the fourth group starts with 8, 9, A or B.
  lo = (lo & ~(3ull << 62)) | (2ull << 62);         // variant 10
  static const char16_t kHex[] = u"0123456789ABCDEF";
  std::u16string s;
  s.reserve(36);
  auto put = [&](uint64_t v, int nibbles) {
    for (int i = nibbles - 1; i >= 0; --i) s.push_back(kHex[(v >> (4 * i)) & 0xF]);
  };
  put(hi >> 32, 8);
  s.push_back(u'-');
  put(hi >> 16, 4);
  s.push_back(u'-');
  put(hi, 4);
  s.push_back(u'-');
  put(lo >> 48, 4);
  s.push_back(u'-');
  put(lo, 12);
  return HString(std::move(s));
}
