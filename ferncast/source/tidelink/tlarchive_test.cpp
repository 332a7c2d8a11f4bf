/*
 * Checks the archive writer and reader against exact byte layouts and against each other. Helpers
 * build finished archives from a lambda, and FieldsThenMarker with ReadFields pair a record of n
 * int32 fields with a reader expecting a different count, followed by a marker in the outer
 * record, to show where EndRecord resumes. The TLFullArchive fixture installs a test default
 * archive key for each test and restores the saved keys afterwards. The remaining tests feed the
 * reader hand-built heads and lengths that overrun their record, and check the result codes.
 */
#include "tidelink/tlarchive.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tidelink/tlsettings.h"

namespace {

// Without Begin and Finish these are just the element bytes written so far.
std::vector<uint8_t> Bytes(const TLArchiveWriter& w) { return {w.Data(), w.Data() + w.Length()}; }

// A finished simple archive holding whatever body() writes.
template <typename Fn>
std::vector<uint8_t> Archive(Fn body, int mode = TLArchiveWriter::kSimple, std::string key = {}) {
  // Mode and key are passed on, so full archives are built the same way; a failing Begin or Finish
  // is recorded by EXPECT_EQ but the bytes are still returned.
  TLArchiveWriter w(mode, std::move(key));
  EXPECT_EQ(w.Begin(), 0);
  body(w);
  EXPECT_EQ(w.Finish(), 0);
  return Bytes(w);
}

// A record of n int32 fields 1..n, followed (outside it) by a marker record holding 77.
std::vector<uint8_t> FieldsThenMarker(int n) {
  // The outer record holds the inner record of n fields and then the marker, so the marker is only
  // reachable after the inner EndRecord.
  return Archive([&](TLArchiveWriter& w) {
    const int64_t outer = w.BeginRecord();
    const int64_t at = w.BeginRecord();
    for (int i = 1; i <= n; ++i) w.WriteInt32(i);
    w.EndRecord(at);
    w.WriteInt32(77);
    w.EndRecord(outer);
  });
}

TEST(TLArchiveWriter, RecordWithOneInt32IsTheNineteenByteArchive) {
  const auto bytes = Archive([](TLArchiveWriter& w) {
    const int64_t at = w.BeginRecord();
    // 5-byte head plus the 9-byte placeholder puts the first content byte at 14.
    EXPECT_EQ(at, 14);
    w.WriteInt32(1);
    w.EndRecord(at);
  });
  // Tag 99, a u64 length of 5, then tag 2 with 1 in big-endian: 19 bytes in all.
  const std::vector<uint8_t> expected = {'A', 'R', 'C', 'S', '1', 99, 0, 0, 0, 0, 0, 0, 0, 5, 2, 0, 0, 0, 1};
  EXPECT_EQ(bytes, expected);
}

TEST(TLArchiveWriter, ElementEncodings) {
  struct Case {
    const char* name;
    void (*write)(TLArchiveWriter&);
    std::vector<uint8_t> expected;
  };
  // -2 as int64 is all ones except the last byte 254; the byte list carries kind 6 and a u64 count
  // before its data.
  const Case cases[] = {
      {"wide e-acute", [](TLArchiveWriter& w) { w.WriteWide(u"\u00e9"); }, {8, 0, 0, 0, 1, 0, 233}},
      {"wide CJK", [](TLArchiveWriter& w) { w.WriteWide(u"\u4e2d"); }, {8, 0, 0, 0, 1, 0x4e, 0x2d}},
      {"narrow", [](TLArchiveWriter& w) { w.WriteNarrow("ab"); }, {7, 0, 0, 0, 2, 'a', 'b'}},
      {"int64 -2", [](TLArchiveWriter& w) { w.WriteInt64(-2); }, {3, 255, 255, 255, 255, 255, 255, 255, 254}},
      {"int32 -1", [](TLArchiveWriter& w) { w.WriteInt32(-1); }, {2, 255, 255, 255, 255}},
      {"bool", [](TLArchiveWriter& w) { w.WriteBool(true); }, {5, 1}},
      {"byte", [](TLArchiveWriter& w) { w.WriteByte(0xAB); }, {6, 0xAB}},
      {"bytes", [](TLArchiveWriter& w) { const uint8_t b[] = {9, 8}; w.WriteBytes(b, 2); },
       {50, 6, 0, 0, 0, 0, 0, 0, 0, 2, 9, 8}},
      {"record list head", [](TLArchiveWriter& w) { w.WriteRecordListHead(3); }, {50, 30, 0, 0, 0, 0, 0, 0, 0, 3}},
  };
  for (const Case& c : cases) {
    // The writer is never begun, so its bytes are exactly the one element.
    TLArchiveWriter w;
    c.write(w);
    EXPECT_EQ(Bytes(w), c.expected) << c.name;
  }
}

TEST(TLArchiveWriter, ResultCodes) {
  TLArchiveWriter w;
  // Finish before Begin fails, a second Begin fails, and a head with nothing after it cannot be
  // finished.
  EXPECT_EQ(w.Finish(), kTLArcNotBegun);
  EXPECT_EQ(w.Begin(), 0);
  EXPECT_EQ(w.Begin(), kTLArcBegun);
  EXPECT_EQ(w.Finish(), kTLArcEmpty);  // nothing after the head

  TLArchiveWriter dirty;
  dirty.WriteInt32(1);
  // Any byte written before Begin blocks it, since the head must come first.
  EXPECT_EQ(dirty.Begin(), kTLArcNotEmpty);

  TLArchiveWriter full(TLArchiveWriter::kFull);
  EXPECT_EQ(full.Begin(), 0);
  EXPECT_EQ(full.Length(), kTLFullHeadSize);
  // The full head alone is 37 bytes; Finish needs at least 38.
  EXPECT_EQ(full.Finish(), kTLArcEmpty);
}

TEST(TLArchiveWriter, GrowsInLargeSteps) {
  TLArchiveWriter w;
  w.Begin();
  // Begin reserves 5 bytes, and the first allocation adds 8,000.
  EXPECT_EQ(w.Capacity(), 5u + 8000u);  // first allocation: needed + 8,000
  std::vector<uint8_t> big(8000);
  w.WriteBytes(big.data(), big.size());  // needs 8,010 more: 8,005 + 10,000 + 8,010
  EXPECT_EQ(w.Capacity(), 8005u + 10000u + 8010u);
  const uint64_t before = w.Length();
  big.resize(200000);
  w.WriteBytes(big.data(), big.size());  // 26,015 <= 49,999: + 10,000 + 200,010
  EXPECT_EQ(w.Capacity(), 26015u + 10000u + 200010u);
  EXPECT_EQ(w.Length(), before + 200010u);
}

// 5-byte head plus a 5-byte int32 gives 10; the writer reports length 0 once the buffer is taken.
TEST(TLArchiveWriter, HandsTheBufferOverInModeOne) {
  TLArchiveWriter w(TLArchiveWriter::kSimpleHandOver);
  w.Begin();
  w.WriteInt32(5);
  ASSERT_EQ(w.Finish(), 0);
  uint64_t length = 0;
  TLBuffer buffer = w.TakeBuffer(length);
  ASSERT_TRUE(buffer);
  EXPECT_EQ(length, 10u);
  EXPECT_EQ(std::memcmp(buffer.get(), "ARCS1", 5), 0);
  EXPECT_EQ(w.Length(), 0u);
}

class TLFullArchive : public ::testing::Test {
 protected:
  void SetUp() override {
    // Empty keys in Write and ReadBack fall back to this test key; TearDown restores the saved
    // keys so other tests see the originals.
    saved_ = TLGetFrameworkKeys();
    TLFrameworkKeys keys = saved_;
    keys.archive_key = "TestArchiveKey-17";
    TLSetFrameworkKeys(keys);
  }
  void TearDown() override { TLSetFrameworkKeys(saved_); }

  static std::vector<uint8_t> Write(std::string key = {}) {
    return Archive(
        [](TLArchiveWriter& w) {
          const int64_t at = w.BeginRecord();
          w.WriteWide(u"state");
          w.WriteInt64(42);
          w.EndRecord(at);
        },
        TLArchiveWriter::kFull, std::move(key));
  }
  static int ReadBack(const std::vector<uint8_t>& bytes, std::string key, std::u16string& text, int64_t& n) {
    TLArchiveReader r(std::move(key));
    // Returns Open's code when it fails, otherwise the result of the final EndRecord.
    if (int rc = r.Open(bytes.data(), bytes.size()); rc != 0) return rc;
    EXPECT_EQ(r.BeginRecord(), 0);
    EXPECT_EQ(r.ReadWide(text), 0);
    EXPECT_EQ(r.ReadInt64(n), 0);
    return r.EndRecord();
  }

  TLFrameworkKeys saved_;
};

TEST_F(TLFullArchive, HeadIsScrambledAndChecksummed) {
  const auto bytes = Write();
  // Content is 33 bytes: record placeholder 9, wide "state" 5 + 2 * 5 = 15, and int64 9.
  ASSERT_EQ(bytes.size(), 37u + 9u + 15u + 9u);
  EXPECT_EQ(std::memcmp(bytes.data(), "ARCB110RC", 9), 0);
  for (int at : {9, 17}) EXPECT_EQ(TLGetU64(bytes.data() + at), 33u) << at;
  EXPECT_EQ(TLGetU64(bytes.data() + 25), 0u);  // not repeated when scrambled
  // In plain form byte 37 would be the record tag 99.
  EXPECT_NE(bytes[37], 99);                    // content scrambled
  std::u16string text;
  int64_t n = 0;
  EXPECT_EQ(ReadBack(bytes, {}, text, n), 0);
  EXPECT_EQ(text, u"state");
  EXPECT_EQ(n, 42);
}

TEST_F(TLFullArchive, CallerKeyIsCutTo36BytesAndWrongKeysFail) {
  const std::string long_key(40, 'k');
  const auto bytes = Write(long_key);
  std::u16string text;
  int64_t n = 0;
  // Both keys are cut to the same 36 'k' bytes, so they descramble alike.
  EXPECT_EQ(ReadBack(bytes, std::string(36, 'k'), text, n), 0);
  // The test default key descrambles to different bytes, so the CRC no longer matches.
  EXPECT_EQ(ReadBack(bytes, {}, text, n), kTLArcBadArchive);  // default key: checksum mismatch
}

TEST_F(TLFullArchive, AnyChangedByteFailsTheChecksum) {
  const auto good = Write();
  // Byte 12 lies in the first length copy, so the head is covered too; bytes 40 and the last lie
  // in scrambled content, where a flipped bit stays flipped after descrambling.
  for (size_t at : {size_t(12), size_t(40), good.size() - 1}) {
    auto bad = good;
    bad[at] ^= 0x10;
    TLArchiveReader r;
    EXPECT_EQ(r.Open(bad.data(), bad.size()), kTLArcBadArchive) << at;
  }
}

TEST(TLArchiveReader, OpenRejectsBadHeads) {
  auto full = Archive([](TLArchiveWriter& w) { w.WriteInt32(1); }, TLArchiveWriter::kFull);
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    int expected;
  };
  auto with = [&](size_t at, uint8_t v) {
    auto b = full;
    b[at] = v;
    return b;
  };
  // Five bytes are no longer than the simple head; byte 4 '2' is a bad version; 10 bytes are below
  // the 38 a full head needs; 'X' matches neither magic; byte 5 '2' is a bad full version.
  const Case cases[] = {
      {"five bytes", {'A', 'R', 'C', 'S', '1'}, kTLArcShort},
      {"simple version", {'A', 'R', 'C', 'S', '2', 5}, kTLArcVersion},
      {"short full", {'A', 'R', 'C', 'B', '1', '1', 0, 0, 0, 0}, kTLArcShort},
      {"unknown magic", with(0, 'X'), kTLArcBadArchive},
      {"full version", with(5, '2'), kTLArcVersion},
  };
  for (const Case& c : cases) {
    TLArchiveReader r;
    EXPECT_EQ(r.Open(c.bytes.data(), c.bytes.size()), c.expected) << c.name;
  }
  TLArchiveReader r;
  // A null buffer counts as short whatever length is given.
  EXPECT_EQ(r.Open(nullptr, 100), kTLArcShort);
}

// Reads a record as a reader that knows n int32 fields, then the marker after it.
struct TolerantRead {
  std::vector<int> results;
  std::vector<int32_t> values;
  int marker_result;
  int32_t marker;
};
// Failed reads leave v at -1, so values shows which fields kept their defaults.
TolerantRead ReadFields(const std::vector<uint8_t>& bytes, int n) {
  TolerantRead out;
  TLArchiveReader r;
  EXPECT_EQ(r.Open(bytes.data(), bytes.size()), 0);
  EXPECT_EQ(r.BeginRecord(), 0);
  EXPECT_EQ(r.BeginRecord(), 0);
  for (int i = 0; i < n; ++i) {
    int32_t v = -1;
    out.results.push_back(r.ReadInt32(v));
    out.values.push_back(v);
  }
  EXPECT_EQ(r.EndRecord(), 0);
  out.marker = -1;
  out.marker_result = r.ReadInt32(out.marker);
  EXPECT_EQ(r.EndRecord(), 0);
  return out;
}

TEST(TLArchiveReader, OlderReaderSkipsTrailingFields) {
  // The unread fourth field is skipped by EndRecord, so the marker is still found.
  const TolerantRead t = ReadFields(FieldsThenMarker(4), 3);
  EXPECT_EQ(t.results, (std::vector<int>{0, 0, 0}));
  EXPECT_EQ(t.values, (std::vector<int32_t>{1, 2, 3}));
  EXPECT_EQ(t.marker_result, 0);
  EXPECT_EQ(t.marker, 77);
}

TEST(TLArchiveReader, NewerReaderKeepsDefaultsForMissingFields) {
  // The fourth read meets the inner record's end; the marker is still read because EndRecord jumps
  // to the stored end.
  const TolerantRead t = ReadFields(FieldsThenMarker(3), 4);
  EXPECT_EQ(t.results, (std::vector<int>{0, 0, 0, kTLArcPastEnd}));
  EXPECT_EQ(t.values, (std::vector<int32_t>{1, 2, 3, -1}));
  EXPECT_EQ(t.marker, 77);
}

TEST(TLArchiveReader, WrongTagFailsTheRestOfTheRecordOnly) {
  const auto bytes = Archive([](TLArchiveWriter& w) {
    const int64_t outer = w.BeginRecord();
    const int64_t at = w.BeginRecord();
    w.WriteInt32(1);
    w.WriteInt64(2);  // the reader expects an int32 here
    w.WriteInt32(3);
    w.EndRecord(at);
    w.WriteInt32(77);
    w.EndRecord(outer);
  });
  const TolerantRead t = ReadFields(bytes, 3);
  // The int64 tag 3 fails the second read and marks the record, so the third read fails too
  // although an int32 is there.
  EXPECT_EQ(t.results, (std::vector<int>{0, kTLArcBadTag, kTLArcBadTag}));
  EXPECT_EQ(t.values, (std::vector<int32_t>{1, -1, -1}));
  EXPECT_EQ(t.marker, 77);
}

TEST(TLArchiveReader, RecordOfLengthZeroIsInvalid) {
  // EndRecord right after BeginRecord stores a length of 0.
  const auto bytes = Archive([](TLArchiveWriter& w) { w.EndRecord(w.BeginRecord()); });
  TLArchiveReader r;
  ASSERT_EQ(r.Open(bytes.data(), bytes.size()), 0);
  EXPECT_EQ(r.BeginRecord(), kTLArcBadArchive);
}

// Hostile lengths: every one must fail with the record's code and leave the reader
// able to go on after the enclosing record.
TEST(TLArchiveReader, LengthsBeyondTheirRecordFail) {
  // Wraps the bytes in one simple archive holding a single record of exactly their size.
  auto record_with = [](std::vector<uint8_t> inner) {
    std::vector<uint8_t> b = {'A', 'R', 'C', 'S', '1', 99};
    uint8_t len[8];
    TLPutU64(len, inner.size());
    b.insert(b.end(), len, len + 8);
    b.insert(b.end(), inner.begin(), inner.end());
    return b;
  };
  struct Case {
    const char* name;
    std::vector<uint8_t> inner;
    int (*read)(TLArchiveReader&);
    int expected;
  };
  // For the record list, 21 bytes remain at the head, so (21 - 10) / 10 = 1 is the largest count
  // allowed; the nested record claims 40 where 2 bytes remain.
  const Case cases[] = {
      {"narrow count past record", {7, 0, 0, 0, 9, 'a'},
       [](TLArchiveReader& r) { std::string s; return r.ReadNarrow(s); }, kTLArcPastEnd},
      {"wide count past record", {8, 0x7F, 0xFF, 0xFF, 0xFF, 0, 'a'},
       [](TLArchiveReader& r) { std::u16string s; return r.ReadWide(s); }, kTLArcPastEnd},
      {"byte vector count past record", {50, 6, 0xFF, 0, 0, 0, 0, 0, 0, 0, 1},
       [](TLArchiveReader& r) { std::vector<uint8_t> v; return r.ReadBytes(v); }, kTLArcPastEnd},
      {"byte vector of wrong kind", {50, 30, 0, 0, 0, 0, 0, 0, 0, 0},
       [](TLArchiveReader& r) { std::vector<uint8_t> v; return r.ReadBytes(v); }, kTLArcBadTag},
      {"record count far beyond bytes", {50, 30, 0, 0, 0, 0, 0x10, 0, 0, 0, 99, 0, 0, 0, 0, 0, 0, 0, 1, 6, 1},
       [](TLArchiveReader& r) { uint64_t n; return r.ReadListCount(n); }, kTLArcPastEnd},
      {"nested record past its parent", {99, 0, 0, 0, 0, 0, 0, 0, 40, 6, 1},
       [](TLArchiveReader& r) { return r.BeginRecord(); }, kTLArcPastEnd},
      {"int64 cut short", {3, 0, 0, 0},
       [](TLArchiveReader& r) { int64_t v; return r.ReadInt64(v); }, kTLArcPastEnd},
  };
  for (const Case& c : cases) {
    const auto bytes = record_with(c.inner);
    TLArchiveReader r;
    ASSERT_EQ(r.Open(bytes.data(), bytes.size()), 0) << c.name;
    ASSERT_EQ(r.BeginRecord(), 0) << c.name;
    EXPECT_EQ(c.read(r), c.expected) << c.name;
    uint8_t b;
    EXPECT_EQ(r.ReadByte(b), kTLArcBadTag) << c.name << ": the record stays failed";
    EXPECT_EQ(r.EndRecord(), 0) << c.name;
    // The record ends the archive, so its end equals the buffer size.
    EXPECT_EQ(r.Position(), bytes.size()) << c.name;
  }
}

TEST(TLArchiveReader, RecordListsAcceptTag52) {
  // Outer length 21 is the 10-byte list head plus one 11-byte record: 9-byte header and a 2-byte
  // byte element.
  const std::vector<uint8_t> bytes = {'A', 'R', 'C', 'S', '1', 99, 0, 0, 0, 0, 0, 0, 0, 21,
                                      52, 30, 0, 0, 0, 0, 0, 0, 0, 1,
                                      99, 0, 0, 0, 0, 0, 0, 0, 2, 6, 7};
  TLArchiveReader r;
  ASSERT_EQ(r.Open(bytes.data(), bytes.size()), 0);
  ASSERT_EQ(r.BeginRecord(), 0);
  uint64_t count = 0;
  ASSERT_EQ(r.ReadListCount(count), 0);
  EXPECT_EQ(count, 1u);
  ASSERT_EQ(r.BeginRecord(), 0);
  uint8_t b = 0;
  EXPECT_EQ(r.ReadByte(b), 0);
  EXPECT_EQ(b, 7);
  EXPECT_EQ(r.EndRecord(), 0);
  EXPECT_EQ(r.EndRecord(), 0);
  // The stack is empty after two closes, so a third EndRecord has no record to end.
  EXPECT_EQ(r.EndRecord(), kTLArcNotEmpty);
}

TEST(TLArchiveReader, ReadsOutsideARecordFail) {
  const auto bytes = Archive([](TLArchiveWriter& w) {
    w.WriteInt32(1);
    w.WriteInt32(2);
  });
  TLArchiveReader r;
  ASSERT_EQ(r.Open(bytes.data(), bytes.size()), 0);
  int32_t v;
  EXPECT_EQ(r.ReadInt32(v), kTLArcPastEnd);
  // 10 bytes remain, enough to reach the tag check, but tag 2 is not 99; with no open record
  // nothing is marked failed.
  EXPECT_EQ(r.BeginRecord(), kTLArcBadTag);  // 10 bytes left, but no record tag
}

}  // namespace
