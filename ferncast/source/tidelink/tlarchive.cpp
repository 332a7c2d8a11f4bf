/*
 * Writes and reads the archive format. TLArchiveWriter appends tagged elements to one growing heap
 * buffer. BeginRecord leaves a 9-byte placeholder whose tag and length EndRecord fills in once the
 * content is known, and Finish writes the head last; for mode 2 it checksums the plain bytes and
 * then scrambles everything after the 37-byte head. The first failed write is kept in error_ and
 * reported again by EndRecord and Finish. TLArchiveReader::Open checks the head, working on a
 * descrambled copy when needed, and each BeginRecord pushes the record's end onto a stack that
 * bounds every later read until the matching EndRecord jumps there.
 */
#include "tidelink/tlarchive.h"

#include <cstring>

#include "tidelink/tlcrypto.h"
#include "tidelink/tlsettings.h"

// Empty text selects the framework's default archive key; otherwise substr keeps at most the first
// 36 bytes, so a 40-byte key and its 36-byte prefix scramble alike.
std::string TLArchiveKey(const std::string& key) {
  if (key.empty()) return TLGetFrameworkKeys().archive_key;
  return key.substr(0, 36);
}

// ---------------------------------------------------------------------------- writer

TLArchiveWriter::TLArchiveWriter(int mode, std::string key) : mode_(mode), key_(std::move(key)) {}

int TLArchiveWriter::Reserve(uint64_t more) {
  // Capping both values at a quarter of the range keeps len_ + more and the growth sums below from
  // wrapping.
  if (more > UINT64_MAX / 4 || len_ > UINT64_MAX / 4) return Note(kTLArcNoMemory);
  if (buf_ && len_ + more <= cap_) return kTLArcOk;
  uint64_t cap;
  if (!buf_) {
    // First allocation is what is needed plus 8,000: Begin's 5-byte head gives a capacity of
    // 8,005.
    cap = len_ + more + 8000;
  } else {
    // Large steps, so that typical records need a single allocation.
    if (cap_ <= 49999) cap = cap_ + 10000;
    else if (cap_ < 200000) cap = cap_ + 40000;
    else if (cap_ <= 999999) cap = cap_ + 200000;
    else cap = cap_ + cap_ / 2 + 4096;
    // The step is added on top of the whole request, and len_ never exceeds cap_, so len_ + more
    // always fits: cap 8,005 asked for 8,010 more becomes 8,005 + 10,000 + 8,010 = 26,015.
    cap += more;
  }
  if (cap > SIZE_MAX - 10) return Note(kTLArcNoMemory);
  // Ten bytes beyond cap are allocated on every growth.
  void* p = std::realloc(buf_.get(), static_cast<size_t>(cap + 10));
  if (!p) return Note(kTLArcNoMemory);
  (void)buf_.release();
  buf_.reset(static_cast<uint8_t*>(p));
  cap_ = cap;
  return kTLArcOk;
}

int TLArchiveWriter::Append(const void* data, uint64_t length) {
  // A failed Reserve has already recorded its code in error_ through Note.
  if (int r = Reserve(length); r < 0) return r;
  if (length) std::memcpy(buf_.get() + len_, data, static_cast<size_t>(length));
  len_ += length;
  return kTLArcOk;
}

int TLArchiveWriter::Begin() {
  if (started_) return kTLArcBegun;
  // Begin needs an unstarted, empty writer, because the head must be the first bytes; the zeros
  // are placeholders that Finish overwrites, 37 bytes in mode 2 and 5 otherwise.
  if (len_ != 0) return kTLArcNotEmpty;
  uint8_t zeros[kTLFullHeadSize] = {};
  if (int r = Append(zeros, mode_ == kFull ? kTLFullHeadSize : kTLSimpleHeadSize); r < 0) return r;
  started_ = true;
  return kTLArcOk;
}

int64_t TLArchiveWriter::BeginRecord() {
  uint8_t zeros[9] = {};
  if (int r = Append(zeros, sizeof zeros); r < 0) return r;
  // The returned position is the first content byte; a failed Append returns a negative code
  // instead, which EndRecord then rejects as a position below 9.
  return static_cast<int64_t>(len_);
}

int TLArchiveWriter::EndRecord(int64_t position) {
  if (position < 9 || static_cast<uint64_t>(position) > len_) return Note(kTLArcNotEmpty);
  uint8_t* p = buf_.get() + position - 9;
  p[0] = kTLTagRecord;
  // The length counts only the bytes after the placeholder: a record opened at 14 with one int32
  // ends at 19, giving 5.
  TLPutU64(p + 1, len_ - static_cast<uint64_t>(position));
  // Returning error_ surfaces any write that failed inside the record.
  return error_;
}

int TLArchiveWriter::WriteInt32(int32_t value) {
  uint8_t b[5] = {kTLTagInt32};
  TLPutU32(b + 1, static_cast<uint32_t>(value));
  return Append(b, sizeof b);
}

int TLArchiveWriter::WriteInt64(int64_t value) {
  uint8_t b[9] = {kTLTagInt64};
  TLPutU64(b + 1, static_cast<uint64_t>(value));
  return Append(b, sizeof b);
}

int TLArchiveWriter::WriteBool(bool value) {
  uint8_t b[2] = {kTLTagBool, uint8_t(value ? 1 : 0)};
  return Append(b, sizeof b);
}

int TLArchiveWriter::WriteByte(uint8_t value) {
  uint8_t b[2] = {kTLTagByte, value};
  return Append(b, sizeof b);
}

int TLArchiveWriter::WriteNarrow(std::string_view text) {
  if (text.size() > UINT32_MAX) return Note(kTLArcNoMemory);
  // Reserving the whole element first lets both Appends fit in the current buffer.
  if (int r = Reserve(5 + text.size()); r < 0) return r;
  uint8_t b[5] = {kTLTagNarrow};
  TLPutU32(b + 1, static_cast<uint32_t>(text.size()));
  Append(b, sizeof b);
  return Append(text.data(), text.size());
}

int TLArchiveWriter::WriteWide(std::u16string_view text) {
  if (text.size() > UINT32_MAX / 2) return Note(kTLArcNoMemory);
  if (int r = Reserve(5 + 2 * uint64_t(text.size())); r < 0) return r;
  // Bytes are written straight into the reserved space, each UTF-16 unit high byte first (U+4E2D
  // becomes 0x4E 0x2D), and len_ advances once at the end.
  uint8_t* p = buf_.get() + len_;
  p[0] = kTLTagWide;
  TLPutU32(p + 1, static_cast<uint32_t>(text.size()));
  p += 5;
  for (char16_t c : text) {
    *p++ = uint8_t(c >> 8);
    *p++ = uint8_t(c);
  }
  len_ += 5 + 2 * uint64_t(text.size());
  return kTLArcOk;
}

int TLArchiveWriter::WriteBytes(const uint8_t* data, uint64_t length) {
  if (int r = Reserve(10 + length); r < 0) return r;
  // A byte list is tag 50, kind 6, a u64 count and then the raw bytes.
  uint8_t b[10] = {kTLTagList, kTLListKindBytes};
  TLPutU64(b + 2, length);
  Append(b, sizeof b);
  return Append(data, length);
}

int TLArchiveWriter::WriteRecordListHead(uint64_t count) {
  uint8_t b[10] = {kTLTagList, kTLListKindRecords};
  TLPutU64(b + 2, count);
  return Append(b, sizeof b);
}

int TLArchiveWriter::Finish() {
  if (!started_) return kTLArcNotBegun;
  if (error_) return error_;
  uint8_t* p = buf_.get();
  if (mode_ != kFull) {
    // A simple archive needs at least one byte after its 5-byte head; only the magic is written
    // into it.
    if (len_ <= kTLSimpleHeadSize) return kTLArcEmpty;
    std::memcpy(p, "ARCS1", 5);
    return kTLArcOk;
  }
  // A full archive needs at least one content byte after the 37-byte head.
  if (len_ < kTLFullHeadSize + 1) return kTLArcEmpty;
  const uint64_t content = len_ - kTLFullHeadSize;
  std::memcpy(p, "ARCB110RC", 9);
  TLPutU64(p + 9, content);
  TLPutU64(p + 17, content);
  TLPutU64(p + 25, 0);  // the third copy only in unscrambled archives
  // The checksum slot is zeroed before the CRC is taken over the whole plain buffer, head
  // included; the reader zeroes the same slot before recomputing.
  TLPutU32(p + 33, 0);
  TLPutU32(p + 33, TLCrc32(p, len_));
  // Scrambling comes after the checksum and covers only the content, so the head stays readable
  // and the reader must descramble before checking.
  TLRc4Apply(TLArchiveKey(key_), p + kTLFullHeadSize, content);
  return kTLArcOk;
}

TLBuffer TLArchiveWriter::TakeBuffer(uint64_t& length) {
  length = len_;
  // The writer is left empty and unstarted, so Begin can be called again.
  len_ = cap_ = 0;
  started_ = false;
  return std::move(buf_);
}

// ---------------------------------------------------------------------------- reader

TLArchiveReader::TLArchiveReader(std::string key) : key_(std::move(key)) {}

int TLArchiveReader::Open(const uint8_t* buffer, uint64_t length) {
  // State is cleared first so that a failed Open leaves no data, and later BeginRecord calls
  // return kTLArcPastEnd.
  data_ = nullptr;
  len_ = pos_ = 0;
  stack_.clear();
  copy_.reset();
  if (!buffer || length <= kTLSimpleHeadSize) return kTLArcShort;
  // Byte 4 is the version in both heads: "ARCS1" and "ARCB1...".
  if (buffer[4] != '1') return kTLArcVersion;
  if (std::memcmp(buffer, "ARCS", 4) == 0) {
    // A simple archive is read in place, so the caller's buffer must outlive the reader.
    data_ = buffer;
    len_ = length;
    pos_ = kTLSimpleHeadSize;
    return kTLArcOk;
  }
  if (length < kTLFullHeadSize + 1) return kTLArcShort;
  if (std::memcmp(buffer, "ARCB", 4) != 0) return kTLArcBadArchive;
  if (buffer[5] != '1') return kTLArcVersion;
  // Bytes 7 and 8 of the full head select scrambling and checksum independently.
  const bool scrambled = buffer[7] == 'R';
  const bool checked = buffer[8] == 'C';
  if (scrambled || checked) {
    // Both steps work on a private copy, leaving the caller's buffer untouched.
    copy_ = TLCopyBytes(buffer, length);
    if (!copy_) return kTLArcNoMemory;
    uint8_t* p = copy_.get();
    if (scrambled) TLRc4Apply(TLArchiveKey(key_), p + kTLFullHeadSize, length - kTLFullHeadSize);
    if (checked) {
      // The stored CRC is read and its slot zeroed, mirroring how Finish computed it.
      const uint32_t stored = TLGetU32(p + 33);
      TLPutU32(p + 33, 0);
      if (TLCrc32(p, length) != stored) {
        copy_.reset();
        return kTLArcBadArchive;
      }
    }
    buffer = p;
  }
  data_ = buffer;
  len_ = length;
  pos_ = kTLFullHeadSize;
  return kTLArcOk;
}

int TLArchiveReader::Fail(int code) {
  // Only the innermost record is marked failed; outside any record nothing is marked and only the
  // code is returned.
  if (!stack_.empty()) stack_.back().error = true;
  return code;
}

// Checks that the current record can hold an element of this tag with fixed bytes
// after the tag, and steps over the tag.
int TLArchiveReader::Element(uint8_t tag, uint64_t fixed) {
  if (stack_.empty()) return kTLArcPastEnd;
  if (stack_.back().error) return kTLArcBadTag;
  // Limit() is the innermost record's end, so no element read ever crosses a record boundary.
  if (Limit() - pos_ < 1 + fixed) return Fail(kTLArcPastEnd);
  if (data_[pos_] != tag) return Fail(kTLArcBadTag);
  ++pos_;
  return kTLArcOk;
}

int TLArchiveReader::BeginRecord() {
  if (!data_) return kTLArcPastEnd;
  // A failed record refuses nested records as well as plain elements.
  if (!stack_.empty() && stack_.back().error) return kTLArcBadTag;
  const uint64_t limit = Limit();
  if (limit - pos_ < 9) return Fail(kTLArcPastEnd);
  if (data_[pos_] != kTLTagRecord) return Fail(kTLArcBadTag);
  const uint64_t length = TLGetU64(data_ + pos_ + 1);
  // Rejecting length 0 makes every record element at least 10 bytes, which ReadListCount relies
  // on.
  if (length == 0) return Fail(kTLArcBadArchive);
  // Comparing against the remaining bytes instead of adding to pos_ keeps a huge length from
  // wrapping.
  if (length > limit - pos_ - 9) return Fail(kTLArcPastEnd);
  pos_ += 9;
  stack_.push_back({pos_ + length, false});
  return kTLArcOk;
}

int TLArchiveReader::EndRecord() {
  if (stack_.empty()) return kTLArcNotEmpty;
  // Jumping to the stored end skips any fields left unread and recovers from a failed record, so
  // the enclosing record can go on.
  pos_ = stack_.back().end;
  stack_.pop_back();
  return kTLArcOk;
}

int TLArchiveReader::ReadInt32(int32_t& value) {
  if (int r = Element(kTLTagInt32, 4); r < 0) return r;
  value = static_cast<int32_t>(TLGetU32(data_ + pos_));
  pos_ += 4;
  return kTLArcOk;
}

int TLArchiveReader::ReadInt64(int64_t& value) {
  if (int r = Element(kTLTagInt64, 8); r < 0) return r;
  value = static_cast<int64_t>(TLGetU64(data_ + pos_));
  pos_ += 8;
  return kTLArcOk;
}

int TLArchiveReader::ReadBool(bool& value) {
  if (int r = Element(kTLTagBool, 1); r < 0) return r;
  value = data_[pos_++] != 0;
  return kTLArcOk;
}

int TLArchiveReader::ReadByte(uint8_t& value) {
  if (int r = Element(kTLTagByte, 1); r < 0) return r;
  value = data_[pos_++];
  return kTLArcOk;
}

// Strings must end inside their record: a string that claims more would read the
// bytes of whatever follows the record.
int TLArchiveReader::ReadNarrow(std::string& text) {
  if (int r = Element(kTLTagNarrow, 4); r < 0) return r;
  const uint64_t count = TLGetU32(data_ + pos_);
  // With "7, 0,0,0,9, 'a'" as the whole record, 1 byte remains after the count field, and 9 > 1
  // fails.
  if (count > Limit() - pos_ - 4) return Fail(kTLArcPastEnd);
  pos_ += 4;
  text.assign(reinterpret_cast<const char*>(data_ + pos_), static_cast<size_t>(count));
  pos_ += count;
  return kTLArcOk;
}

int TLArchiveReader::ReadWide(std::u16string& text) {
  if (int r = Element(kTLTagWide, 4); r < 0) return r;
  const uint64_t count = TLGetU32(data_ + pos_);
  // count is below 2^32, so 2 * count cannot wrap in 64 bits.
  if (2 * count > Limit() - pos_ - 4) return Fail(kTLArcPastEnd);
  pos_ += 4;
  text.resize(static_cast<size_t>(count));
  const uint8_t* p = data_ + pos_;
  for (uint64_t i = 0; i < count; ++i) text[i] = char16_t((p[2 * i] << 8) | p[2 * i + 1]);
  pos_ += 2 * count;
  return kTLArcOk;
}

int TLArchiveReader::ReadBytes(std::vector<uint8_t>& bytes) {
  if (int r = Element(kTLTagList, 9); r < 0) return r;
  if (data_[pos_] != kTLListKindBytes) {
    // Stepping back leaves the position at the list's tag.
    --pos_;
    return Fail(kTLArcBadTag);
  }
  const uint64_t count = TLGetU64(data_ + pos_ + 1);
  if (count > Limit() - pos_ - 9) {
    --pos_;
    return Fail(kTLArcPastEnd);
  }
  pos_ += 9;
  bytes.assign(data_ + pos_, data_ + pos_ + count);
  pos_ += count;
  return kTLArcOk;
}

int TLArchiveReader::ReadListCount(uint64_t& count) {
  if (stack_.empty()) return kTLArcPastEnd;
  if (stack_.back().error) return kTLArcBadTag;
  if (Limit() - pos_ < 10) return Fail(kTLArcPastEnd);
  const uint8_t tag = data_[pos_];
  // Tag 52 is accepted here only; ReadBytes still requires tag 50.
  if ((tag != kTLTagList && tag != kTLTagListAlt) || data_[pos_ + 1] != kTLListKindRecords)
    return Fail(kTLArcBadTag);
  const uint64_t n = TLGetU64(data_ + pos_ + 2);
  // Every record element takes at least 10 bytes: a larger count cannot be honest.
  if (n > (Limit() - pos_ - 10) / 10) return Fail(kTLArcPastEnd);
  pos_ += 10;
  count = n;
  return kTLArcOk;
}
