/*
 * Builds a stream with the real encoders: a heartbeat, an RC4-ciphered call carrying a
 * KestoFileReq, and three stray bytes. The first test checks the text TLInspectStream produces for
 * that stream with the right key and with a wrong one. The second test feeds hex for a head the
 * cutter rejects and checks how odd digit counts are parsed.
 */
#include "tools/tlinspect/tlinspectcore.h"

#include <gtest/gtest.h>

#include "tidelink/tlcallcodec.h"
#include "tidelink/tlsocketio.h"

namespace {

TEST(TLInspect, PrintsHeadsHeadersAndRecords) {
  // The same key enciphers the call and is later given to the inspector.
  const std::string key = "K1K2K3K4K5K6K7K8";
  const TLPacketEncodeExtraHead codec;
  TLMemorySink sink;
  TLSendPacket heartbeat;
  codec.InitHead(1, kTLPacketHeartbeat, heartbeat);
  codec.SendPacketTo(sink, heartbeat);

  KestoFileReq req;
  req.strName = u"pkg.exe";
  req.iBlockIndex = 12;
  TLBuffer data;
  uint64_t length = 0;
  ASSERT_EQ(req.Encode(data, length), 0);
  TLCallObject call;
  call.request_data.SetOwned(std::move(data), length);
  call.request_data.cipher = kTLCipherRc4;
  TLCallHeader header;
  header.bIsRequest = true;
  header.strCallName = "KestoRepeater.getFile.KestoFileReq.KestoCGetFileAns";
  TLSendPacket packet;
  ASSERT_EQ(TLEncodeCall(header, key, &call, packet), 0);
  codec.SendPacketTo(sink, packet);
  // Three bytes cannot form a head, so they are reported as incomplete and the result stays 0.
  sink.bytes.insert(sink.bytes.end(), {1, 'Q', 'X'});  // a capture cut short

  std::string text;
  ASSERT_EQ(TLInspectStream(sink.bytes, key, text), 0);
  EXPECT_NE(text.find("packet 1 at 0: type 1, kind 10 (heartbeat), body 0, crc 73279E30\n"), std::string::npos) << text;
  EXPECT_NE(text.find("packet 2 at 18: type 1, kind 5 (call)"), std::string::npos) << text;
  EXPECT_NE(text.find("header: bIsRequest = true, strCallName = KestoRepeater.getFile."), std::string::npos) << text;
  EXPECT_NE(text.find("data: KestoFileReq {strName = pkg.exe, "), std::string::npos) << text;
  EXPECT_NE(text.find("iBlockIndex = 12}"), std::string::npos) << text;
  EXPECT_NE(text.find("incomplete packet at "), std::string::npos) << text;

  std::string wrong;
  // With a wrong key the heads still parse, but the call decoder fails with -10.
  TLInspectStream(sink.bytes, "wrong key 123456", wrong);
  EXPECT_NE(wrong.find("call cannot be decoded (-10)"), std::string::npos) << wrong;
}

TEST(TLInspect, BrokenStreamAndHex) {
  std::vector<uint8_t> bytes;
  // The groups hold 5, 4, 1 and 8 bytes, making 18. Digits that run together still pair up, and
  // blanks and line ends only separate.
  ASSERT_TRUE(TLInspectParseHex("03 51 58 54 4c\n00000000 0a 0000000000000000", bytes));
  ASSERT_EQ(bytes.size(), 18u);
  std::string text;
  // The very first head is rejected, so no packet precedes the break at 0.
  EXPECT_EQ(TLInspectStream(bytes, "", text), -10);
  EXPECT_NE(text.find("stream broken at 0"), std::string::npos) << text;
  EXPECT_FALSE(TLInspectParseHex("0 1", bytes));
  EXPECT_FALSE(TLInspectParseHex("abc", bytes));
}

}  // namespace
