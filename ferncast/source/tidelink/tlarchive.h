// The archive: the self-describing binary form of every record the framework sends or
// stores. An archive is a head ("ARCS1", or the 37-byte "ARCB" head with optional
// scrambling and checksum) followed by tagged elements; every record carries its
// length, so a reader skips what it does not know and stops at what is missing.
//
//   tag 2  int32   4 bytes          tag 7  narrow  u32 count, bytes
//   tag 3  int64   8 bytes          tag 8  wide    u32 count, UTF-16 units
//   tag 5  bool    1 byte           tag 99 record  u64 length, elements
//   tag 6  byte    1 byte           tag 50 list    kind (6 bytes, 30 records), u64 count, items
//
// All integers are big-endian.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tidelink/tlbuffer.h"

enum TLArchiveTag : uint8_t {
  kTLTagInt32 = 2,
  kTLTagInt64 = 3,
  kTLTagBool = 5,
  kTLTagByte = 6,
  kTLTagNarrow = 7,
  kTLTagWide = 8,
  kTLTagList = 50,
  kTLTagListAlt = 52,  // accepted in place of 50 for record lists
  kTLTagRecord = 99,
};
constexpr uint8_t kTLListKindBytes = 6;
constexpr uint8_t kTLListKindRecords = 30;

constexpr uint64_t kTLSimpleHeadSize = 5;
constexpr uint64_t kTLFullHeadSize = 37;

// Result codes of writer and reader.
enum : int {
  kTLArcOk = 0,
  kTLArcShort = -1,        // Open: null or too short buffer
  kTLArcBegun = -2,        // Begin: already begun
  kTLArcEmpty = -3,        // Finish: nothing after the head
  kTLArcNotEmpty = -4,     // Begin: buffer not empty; EndRecord: no open record
  kTLArcNotBegun = -5,     // Finish: not begun
  kTLArcPastEnd = -6,      // element or record runs past its end
  kTLArcBadTag = -7,       // wrong tag, or the record already failed
  kTLArcVersion = -8,      // Open: wrong version byte
  kTLArcBadArchive = -9,   // wrong magic, checksum mismatch, record of length 0
  kTLArcNoMemory = -14,
};

class TLArchiveWriter {
 public:
  enum Mode : int {
    kSimple = 0,        // "ARCS1" head, buffer freed with the writer
    kSimpleHandOver = 1,  // "ARCS1" head, the caller takes the buffer after Finish
    kFull = 2,          // "ARCB" head, scrambled and checksummed
  };

  // key: the scrambling key of mode 2 (cut to 36 bytes); empty means the framework's
  // default archive key.
  explicit TLArchiveWriter(int mode = kSimple, std::string key = {});
  TLArchiveWriter(const TLArchiveWriter&) = delete;
  TLArchiveWriter& operator=(const TLArchiveWriter&) = delete;

  // Reserves the head (zeroed until Finish).
  int Begin();
  // Opens a record: returns the position after its 9-byte placeholder, or a code.
  int64_t BeginRecord();
  // Closes the record opened at position.
  int EndRecord(int64_t position);

  int WriteInt32(int32_t value);
  int WriteInt64(int64_t value);
  int WriteBool(bool value);
  int WriteByte(uint8_t value);
  int WriteNarrow(std::string_view text);
  int WriteWide(std::u16string_view text);
  int WriteBytes(const uint8_t* data, uint64_t length);
  int WriteBytes(const std::vector<uint8_t>& bytes) { return WriteBytes(bytes.data(), bytes.size()); }
  // Head of a list of count records; the caller then writes count record elements.
  int WriteRecordListHead(uint64_t count);

  // Completes the head. Returns the first error of any earlier write, if one failed.
  int Finish();

  // The bytes written so far (the whole archive after Finish).
  const uint8_t* Data() const { return buf_.get(); }
  uint64_t Length() const { return len_; }
  uint64_t Capacity() const { return cap_; }

  // Hands the buffer over (mode 1, after Finish); the writer is empty afterwards.
  TLBuffer TakeBuffer(uint64_t& length);

 private:
  int Reserve(uint64_t more);
  int Append(const void* data, uint64_t length);
  int Note(int code) {
    if (code < 0 && error_ == 0) error_ = code;
    return code;
  }

  TLBuffer buf_;
  uint64_t len_ = 0;
  uint64_t cap_ = 0;
  int mode_;
  bool started_ = false;
  int error_ = 0;  // first failed write
  std::string key_;
};

class TLArchiveReader {
 public:
  // key: the descrambling key of a scrambled full archive; empty means the default.
  explicit TLArchiveReader(std::string key = {});
  TLArchiveReader(const TLArchiveReader&) = delete;
  TLArchiveReader& operator=(const TLArchiveReader&) = delete;

  // Checks the head and positions after it. The buffer must outlive the reader unless
  // the archive is scrambled or checksummed (then the reader works on its own copy).
  int Open(const uint8_t* buffer, uint64_t length);

  int BeginRecord();
  int EndRecord();

  int ReadInt32(int32_t& value);
  int ReadInt64(int64_t& value);
  int ReadBool(bool& value);
  int ReadByte(uint8_t& value);
  int ReadNarrow(std::string& text);
  int ReadWide(std::u16string& text);
  int ReadBytes(std::vector<uint8_t>& bytes);
  // Count of a record list (tag 50 or 52, kind 30); the caller reads that many records.
  int ReadListCount(uint64_t& count);

  uint64_t Position() const { return pos_; }
  size_t Depth() const { return stack_.size(); }

 private:
  struct Frame {
    uint64_t end;
    bool error;
  };
  int Fail(int code);
  int Element(uint8_t tag, uint64_t fixed);
  uint64_t Limit() const { return stack_.empty() ? len_ : stack_.back().end; }

  const uint8_t* data_ = nullptr;
  uint64_t len_ = 0;
  uint64_t pos_ = 0;
  std::vector<Frame> stack_;
  std::string key_;
  TLBuffer copy_;  // descrambled / checked copy of a full archive
};

// The archive key in force for key text: the text cut to 36 bytes, or the default.
std::string TLArchiveKey(const std::string& key);
