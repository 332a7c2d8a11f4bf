/*
 * Exercises the framing through a FakeSink that records every offered write, sleep and shutdown,
 * so sending, chunking and back-off are checked without a socket. Wire produces the exact bytes a
 * packet sends, and those bytes then feed CheckHead, DecodeHead, GetPackets and TLDirectCutter.
 * The process-wide frame log sink is set only around the test that checks its error line and
 * cleared right after.
 */
#include "tidelink/tlpacketencodeextrahead.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tidelink/tlcrypto.h"
#include "tidelink/tlsettings.h"

namespace {

// A sink that accepts up to `accept` bytes per call (0: would block), records every
// call, and can be told to fail.
class FakeSink : public TLByteSink {
 public:
  // The length is recorded before any failure, so blocked and failed attempts also show in
  // offered.
  TLSendResult Send(const uint8_t* data, size_t length) override {
    offered.push_back(length);
    if (fail) return {TLSendStatus::kFailed, 0};
    if (accept == 0) return {TLSendStatus::kWouldBlock, 0};
    const size_t n = std::min(length, accept);
    wire.insert(wire.end(), data, data + n);
    return {TLSendStatus::kSent, n};
  }
  void ShutdownBoth() override { ++shutdowns; }
  void SleepMs(uint32_t ms) override { sleeps.push_back(ms); }

  // SIZE_MAX: every offer is taken whole.
  size_t accept = SIZE_MAX;
  bool fail = false;
  std::vector<size_t> offered;
  std::vector<uint32_t> sleeps;
  std::vector<uint8_t> wire;
  int shutdowns = 0;
};

const TLPacketEncodeExtraHead kCodec;

std::vector<uint8_t> Sent(TLSendPacket& packet) {
  FakeSink sink;
  // This sink takes every byte, so anything but 0 means the packet itself was refused.
  EXPECT_EQ(kCodec.SendPacketTo(sink, packet), 0);
  return sink.wire;
}

// A packet of the given kind and body as it goes on the wire.
std::vector<uint8_t> Wire(uint8_t kind, const std::string& body) {
  TLSendPacket p;
  kCodec.InitHead(1, kind, p);
  // An empty body adds no piece, so SendPacketTo sends the head alone.
  if (!body.empty()) p.AddBorrowed(reinterpret_cast<const uint8_t*>(body.data()), body.size());
  return Sent(p);
}

TEST(TLSendPacket, HeartbeatIsExactlyEighteenBytes) {
  TLSendPacket p;
  kCodec.InitHead(1, kTLPacketHeartbeat, p);
  // CRC-32 of the kind byte 10 and eight zero bytes is 73279E30.
  const std::vector<uint8_t> expected = {1, 'Q', 'X', 'T', 'L', 0x73, 0x27, 0x9E, 0x30, 10, 0, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(Sent(p), expected);
}

TEST(TLSendPacket, SealingCoversPiecesAndHappensOnce) {
  TLSendPacket p;
  kCodec.InitHead(1, kTLPacketCall, p);
  const uint8_t borrowed[] = {1, 2, 3};
  TLBuffer owned = TLAlloc(2);
  owned[0] = 4;
  owned[1] = 5;
  p.AddBorrowed(borrowed, 3);
  p.AddOwned(std::move(owned), 2);
  TLPacketEncodeExtraHead::Seal(p);
  // The kind byte and eight zero length bytes precede the body because Seal hashes the head before
  // writing the length.
  const uint8_t crc_input[] = {5, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4, 5};
  EXPECT_EQ(TLGetU32(p.head + 5), TLCrc32(crc_input, sizeof crc_input));
  EXPECT_EQ(TLGetU64(p.head + 10), 5u);

  uint8_t before[kTLPacketHeadSize];
  std::memcpy(before, p.head, sizeof before);
  // A piece added after sealing; the second Seal returns at once.
  p.AddBorrowed(borrowed, 3);
  TLPacketEncodeExtraHead::Seal(p);
  EXPECT_EQ(std::memcmp(before, p.head, sizeof before), 0);
  // The 3 + 2 + 3 body bytes follow an unchanged head whose length field still says 5.
  EXPECT_EQ(Sent(p).size(), kTLPacketHeadSize + 8);  // the pieces all go, the head stays
}

TEST(TLSendAll, SplitsIntoChunksOf64KiB) {
  std::vector<uint8_t> data(200000, 7);
  FakeSink sink;
  EXPECT_EQ(TLSendAll(sink, data.data(), data.size()), 200000);
  // 200,000 = 3 × 65,536 + 3,392.
  EXPECT_EQ(sink.offered, (std::vector<size_t>{65536, 65536, 65536, 3392}));
  EXPECT_TRUE(sink.sleeps.empty());
}

TEST(TLSendAll, PartialSendsContinueWhereTheyStopped) {
  std::vector<uint8_t> data(100);
  for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i);
  FakeSink sink;
  // Each call takes 30 of the offered bytes: 30, 30, 30, then the last 10.
  sink.accept = 30;
  EXPECT_EQ(TLSendAll(sink, data.data(), data.size()), 100);
  EXPECT_EQ(sink.wire, data);
}

TEST(TLSendAll, BacksOffThenShutsTheSocketDown) {
  uint8_t data[10] = {};
  FakeSink sink;
  sink.accept = 0;
  // Twelve would-block results double the delay from 5 to 10,240 ms; the next delay, 20,480, is
  // over the limit, so the sink is shut down and 0 bytes are reported.
  EXPECT_EQ(TLSendAll(sink, data, sizeof data), 0);
  EXPECT_EQ(sink.sleeps, (std::vector<uint32_t>{5, 10, 20, 40, 80, 160, 320, 640, 1280, 2560, 5120, 10240}));
  EXPECT_EQ(sink.shutdowns, 1);
}

TEST(TLSendAll, RefusesEmptyInputAndReportsFailure) {
  uint8_t data[4] = {};
  FakeSink sink;
  // Both -1 cases return before Send is called.
  EXPECT_EQ(TLSendAll(sink, nullptr, 4), -1);
  EXPECT_EQ(TLSendAll(sink, data, 0), -1);
  sink.fail = true;
  EXPECT_EQ(TLSendAll(sink, data, 4), -2);
}

TEST(TLSendPacket, ShortWritesFailTheSend) {
  TLSendPacket p;
  kCodec.InitHead(1, kTLPacketCall, p);
  uint8_t body[4] = {};
  p.AddBorrowed(body, 4);
  FakeSink failing;
  failing.fail = true;
  EXPECT_EQ(kCodec.SendPacketTo(failing, p), kTLPacketSocketFailed);

  TLSendPacket empty_piece;
  kCodec.InitHead(1, kTLPacketCall, empty_piece);
  empty_piece.AddBorrowed(body, 0);  // the send loop refuses a piece of length 0
  FakeSink sink;
  // The 18-byte head goes out first; the empty piece then makes TLSendAll return -1.
  EXPECT_EQ(kCodec.SendPacketTo(sink, empty_piece), kTLPacketSocketFailed);
}

TEST(TLCheckHead, NeedsHeadAndBody) {
  auto wire = Wire(kTLPacketCall, "hello");
  uint64_t body = 99;
  // 17 bytes are short of a head, so body stays 0.
  EXPECT_EQ(kCodec.CheckHead(0, wire.data(), 17, body), kTLPacketNeedMore);
  EXPECT_EQ(body, 0u);
  // The whole head is there, so length 5 is reported, but 18 − 18 < 5.
  EXPECT_EQ(kCodec.CheckHead(0, wire.data(), 18, body), kTLPacketNeedMore);
  EXPECT_EQ(body, 5u);
  // 18 + 5 = 23 bytes hold the whole packet.
  EXPECT_EQ(kCodec.CheckHead(0, wire.data(), 23, body), kTLPacketOk);
  EXPECT_EQ(body, 5u);
}

TEST(TLCheckHead, RejectsForeignHeadsAndHugeBodies) {
  const auto good = Wire(kTLPacketCall, "x");
  struct Case {
    const char* name;
    size_t at;
    uint8_t value;
  };
  // Indexes 2 and 4 replace the 'X' and the final 'L' of the magic.
  const Case cases[] = {{"type 3", 0, 3}, {"type 0", 0, 0}, {"magic", 2, 'Y'}, {"magic end", 4, 'l'}};
  for (const Case& c : cases) {
    auto wire = good;
    wire[c.at] = c.value;
    uint64_t body = 0;
    EXPECT_EQ(kCodec.CheckHead(0, wire.data(), wire.size(), body), kTLPacketBad) << c.name;
    TLPacketHead head;
    uint64_t consumed = 0;
    EXPECT_EQ(kCodec.DecodeHead(0, wire.data(), wire.size(), head, consumed), kTLPacketBad) << c.name;
    // A rejected head leaves consumed untouched.
    EXPECT_EQ(consumed, 0u);
  }
  auto huge = good;
  TLPutU64(huge.data() + 10, 1000);
  const TLPacketEncodeExtraHead small(999);
  uint64_t body = 0;
  EXPECT_EQ(small.CheckHead(0, huge.data(), huge.size(), body), kTLPacketBad);
  // The default limit accepts 1000, but 19 bytes cannot hold head plus 1000, hence -9.
  EXPECT_EQ(kCodec.CheckHead(0, huge.data(), huge.size(), body), kTLPacketNeedMore);
}

TEST(TLCheckHead, AcceptsAScrambledHeadOnce) {
  TLSendPacket p;
  kCodec.InitHead(2, kTLPacketCall, p);
  const uint8_t body[] = {1, 2, 3};
  p.AddBorrowed(body, 3);
  auto wire = Sent(p);
  // Type 2 makes Seal scramble bytes 1..17, so the magic is unreadable on the wire.
  ASSERT_NE(std::memcmp(wire.data() + 1, "QXTL", 4), 0) << "bytes 1..17 are scrambled";
  EXPECT_EQ(wire[0], 2);

  TLPacketHead head;
  uint64_t consumed = 0;
  const auto raw = wire;
  ASSERT_EQ(kCodec.DecodeHead(0, wire.data(), wire.size(), head, consumed), 0);
  EXPECT_EQ(wire, raw) << "DecodeHead works on a copy";
  EXPECT_EQ(head.kind, kTLPacketCall);
  EXPECT_EQ(head.body_length, 3u);
  EXPECT_EQ(consumed, 18u);

  // The first pass descrambles in place and marks type 1; the second sees a plain head and leaves
  // it, so both report the same length.
  for (int pass = 0; pass < 2; ++pass) {
    uint64_t length = 0;
    EXPECT_EQ(kCodec.CheckHead(0, wire.data(), wire.size(), length), 0) << pass;
    EXPECT_EQ(length, 3u) << pass;
    EXPECT_EQ(wire[0], 1);
    EXPECT_EQ(std::memcmp(wire.data() + 1, "QXTL", 4), 0);
  }
}

TEST(TLGetPackets, TwoAndAHalfPackets) {
  auto buffer = Wire(kTLPacketCall, "first");
  const auto second = Wire(kTLPacketHeartbeat, "");
  const auto third = Wire(kTLPacketCallWithBuffer, "third packet body");
  buffer.insert(buffer.end(), second.begin(), second.end());
  // The third packet is 18 + 17 = 35 bytes; only 25 of them are present.
  buffer.insert(buffer.end(), third.begin(), third.begin() + 25);
  std::vector<TLRecvPacket> packets;
  uint64_t consumed = 0;
  // 23 + 18 bytes are cut; the remaining 25 exceed a head, but CheckHead needs 35, so -9.
  EXPECT_EQ(kCodec.GetPackets(7, buffer.data(), buffer.size(), consumed, packets), kTLPacketNeedMore);
  ASSERT_EQ(packets.size(), 2u);
  EXPECT_EQ(consumed, 23u + 18u);
  EXPECT_EQ(packets[0].socket, 7);
  EXPECT_EQ(packets[0].head.kind, kTLPacketCall);
  ASSERT_EQ(packets[0].body_length, 5u);
  EXPECT_EQ(std::memcmp(packets[0].body.get(), "first", 5), 0);
  EXPECT_EQ(packets[1].head.kind, kTLPacketHeartbeat);
  EXPECT_EQ(packets[1].body, nullptr);
  EXPECT_EQ(packets[0].head.checksum, TLGetU32(buffer.data() + 5));
}

TEST(TLGetPackets, AnEmptyBodyAtTheEndWaitsForOneMoreByte) {
  const auto heartbeat = Wire(kTLPacketHeartbeat, "");
  auto buffer = heartbeat;
  std::vector<TLRecvPacket> packets;
  uint64_t consumed = 0;
  // 18 bytes alone do not pass GetPackets' more-than-a-head test, so nothing is cut.
  EXPECT_EQ(kCodec.GetPackets(0, buffer.data(), buffer.size(), consumed, packets), kTLPacketNeedMore);
  EXPECT_TRUE(packets.empty());
  buffer.insert(buffer.end(), heartbeat.begin(), heartbeat.end());
  // With 36 bytes the first heartbeat is cut, and the second again leaves exactly 18 bytes and
  // waits.
  EXPECT_EQ(kCodec.GetPackets(0, buffer.data(), buffer.size(), consumed, packets), kTLPacketNeedMore);
  EXPECT_EQ(packets.size(), 1u);
  EXPECT_EQ(consumed, 18u);
}

std::vector<std::string> g_lines;
void Capture(int level, const std::string& line) { g_lines.push_back(std::to_string(level) + " " + line); }

TEST(TLGetPackets, ABadPacketAfterGoodOnesBreaksTheBatch) {
  auto buffer = Wire(kTLPacketCall, "abc");
  auto bad = Wire(kTLPacketCall, "xyz");
  // These heads are type 1, so byte 1 is the plain 'Q' of the magic.
  bad[1] = 'Z';
  buffer.insert(buffer.end(), bad.begin(), bad.end());
  g_lines.clear();
  TLSetFrameLogSink(&Capture);
  std::vector<TLRecvPacket> packets;
  uint64_t consumed = 0;
  EXPECT_EQ(kCodec.GetPackets(9, buffer.data(), buffer.size(), consumed, packets), kTLPacketBad);
  TLSetFrameLogSink(nullptr);
  // Level 2; the last good body was 3 bytes, the buffer 42 bytes, and 21 were consumed before the
  // bad head.
  EXPECT_EQ(g_lines, (std::vector<std::string>{"2 socket s:9 get packets error,i_packet_size:3,i_len:42i_dealed:21"}));
}

TEST(TLDirectCutter, CutsAStreamFedByteByByte) {
  auto stream = Wire(kTLPacketCall, "body one");
  const auto heartbeat = Wire(kTLPacketHeartbeat, "");
  const auto third = Wire(kTLPacketCallWithBuffer, std::string(300, 'z'));
  stream.insert(stream.end(), heartbeat.begin(), heartbeat.end());
  stream.insert(stream.end(), third.begin(), third.end());

  // Socket 3 is copied into every packet this cutter produces.
  TLDirectCutter cutter(kCodec, 3);
  std::vector<TLRecvPacket> packets;
  size_t heartbeat_done_at = 0;
  for (size_t i = 0; i < stream.size(); ++i) {
    ASSERT_EQ(cutter.Feed(&stream[i], 1, packets), 0) << i;
    if (packets.size() == 2 && !heartbeat_done_at) heartbeat_done_at = i + 1;
  }
  ASSERT_EQ(packets.size(), 3u);
  // The first packet is 18 + 8 = 26 bytes.
  EXPECT_EQ(heartbeat_done_at, 26u + 18u) << "handed on with its 18th head byte";
  EXPECT_EQ(std::string(reinterpret_cast<char*>(packets[0].body.get()), 8), "body one");
  EXPECT_EQ(packets[1].body_length, 0u);
  EXPECT_EQ(packets[2].body_length, 300u);
  EXPECT_EQ(packets[2].head.kind, kTLPacketCallWithBuffer);
  EXPECT_EQ(packets[2].socket, 3);
}

TEST(TLDirectCutter, AsksForExactlyTheMissingBytes) {
  const auto wire = Wire(kTLPacketCall, "12345");
  TLDirectCutter cutter(kCodec, 0);
  std::vector<TLRecvPacket> packets;
  uint64_t wanted = 0;
  cutter.ReadArea(wanted);
  // A fresh cutter asks for a whole head.
  EXPECT_EQ(wanted, 18u);
  ASSERT_EQ(cutter.Feed(wire.data(), 10, packets), 0);
  cutter.ReadArea(wanted);
  EXPECT_EQ(wanted, 8u);
  ASSERT_EQ(cutter.Feed(wire.data() + 10, 10, packets), 0);
  cutter.ReadArea(wanted);
  // Of the next 10 bytes, 8 finish the head and announce 5 body bytes; the other 2 go to the body
  // within the same Feed, leaving 3.
  EXPECT_EQ(wanted, 3u);
}

TEST(TLDirectCutter, BadOrOversizedHeadsFailTheConnection) {
  auto bad = Wire(kTLPacketCall, "abc");
  bad[0] = 3;
  TLDirectCutter cutter(kCodec, 0);
  std::vector<TLRecvPacket> packets;
  // The error comes with the 18th byte; the remaining 3 body bytes are not processed.
  EXPECT_EQ(cutter.Feed(bad.data(), bad.size(), packets), kTLPacketBad);

  auto huge = Wire(kTLPacketCall, "abc");
  TLPutU64(huge.data() + 10, kTLDefaultMaxBodyLength + 1);
  TLDirectCutter cutter2(kCodec, 0);
  // Only the head is fed: the oversized length fails before any body is allocated.
  EXPECT_EQ(cutter2.Feed(huge.data(), 18, packets), kTLPacketBad);
  EXPECT_TRUE(packets.empty());
}

TEST(TLRecvPacketsInfo, LastPacketFreesTheBatch) {
  auto* info = new TLRecvPacketsInfo(1, 2, TLAlloc(16));
  // References start at 1, so the info now holds 2, matching the 2 pending packets.
  info->AddRef();  // one reference per packet
  // Pending 2 → 1 and references 2 → 1, so the batch stays alive.
  EXPECT_FALSE(info->PacketDone());
  EXPECT_TRUE(info->PacketDone());  // deletes the info (ASan builds check it)
}

}  // namespace
