// What one remote call carries: the call object that generated proxies fill, its
// sections, the per-call options, and the seam through which a proxy sends a call
// (the TCP client implements it).
#pragma once

#include <cstdint>
#include <vector>

#include "hstring.h"
#include "tidelink/tlbuffer.h"

// A borrowed piece of a section (the owner keeps it alive until the send returns).
struct TLPieceRef {
  const uint8_t* data = nullptr;
  uint64_t length = 0;
};

// One section of a call: a single buffer (owned or borrowed), or a list of pieces
// that is sent as it is; plus the cipher code and compression flag asked for it
// (-1: the client's default / none).
class TLSection {
 public:
  TLSection() = default;
  TLSection(TLSection&&) noexcept = default;
  TLSection& operator=(TLSection&&) noexcept = default;

  void SetOwned(TLBuffer data, uint64_t length);
  void SetBorrowed(const uint8_t* data, uint64_t length);
  // Frees an owned buffer and forgets buffer and pieces (cipher and compression stay).
  void Clear();

  bool HasData() const { return (data_ && length_) || !pieces.empty(); }
  const uint8_t* Data() const { return data_; }
  uint64_t Length() const { return length_; }
  bool Owned() const { return static_cast<bool>(owned_); }
  // Hands the buffer to the caller (a copy when it was borrowed); the section is
  // empty afterwards. Null with length 0 when there is nothing.
  TLBuffer Take(uint64_t& length);

  std::vector<TLPieceRef> pieces;
  int32_t cipher = -1;
  int32_t compress = -1;

 private:
  const uint8_t* data_ = nullptr;
  uint64_t length_ = 0;
  TLBuffer owned_;
};

// Options of one generated call; -1 means the default.
struct TLCallOptions {
  int32_t timeout_ms = 1800000;
  int32_t request_data_cipher = -1;
  int32_t request_buffer_cipher = -1;
  int32_t request_data_compress = -1;
  int32_t request_buffer_compress = -1;
};

class TLCallObject {
 public:
  // Makes a new call id.
  TLCallObject();
  // Takes the id of a call that arrived (no new id is drawn).
  explicit TLCallObject(HString received_call_id);
  TLCallObject(const TLCallObject&) = delete;
  TLCallObject& operator=(const TLCallObject&) = delete;

  void ApplyOptions(const TLCallOptions& options);

  HString call_name;       // "Interface.method.Request.Answer" (+ ".@buffer")
  TLSection request_data;  // the marshalled request record
  TLSection request_buffer;
  HString call_id;         // GUID text, 36 characters; the answer repeats it
  int32_t timeout_ms = 1800000;
  TLSection answer_data;   // the marshalled answer record
  TLSection answer_buffer;
  int32_t handler_result = 0;  // result field of the answer's call header
};

// A new GUID in its 36-character text form (upper-case hex).
HString TLNewCallId();

// What a proxy calls through. Returns the framework's result code of the call; the
// answer sections are left in the call object.
class TLCallTransport {
 public:
  virtual ~TLCallTransport() = default;
  // target: the peer the server should forward to; empty means the server itself.
  virtual int Call(TLCallObject& call, const HString& target) = 0;
};
