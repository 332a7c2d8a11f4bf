/*
 * Tests call encoding and decoding end to end. Most tests build a TLCallObject over borrowed
 * pattern bytes, encode it with TLEncodeCall, write it to a TLMemorySink, cut it back into a
 * TLRecvPacket with TLDirectCutter, and decode it with TLDecodeCall. Some tests read packet pieces
 * and descriptors directly instead. The bad-input fixture alters bytes of a good plain wire image
 * at fixed offsets and expects kTLCallBad with no call object. Cipher choice is tested on its own
 * through TLChooseCipher and TLResolveCiphers.
 */
#include "tidelink/tlcallcodec.h"
#include "tidelink/tlsocketio.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tidelink/tlcrypto.h"

namespace {

// One codec both writes and cuts, so the framing matches on both sides.
const TLPacketEncodeExtraHead kCodec;
// Exactly 16 bytes, so TLSm4KeyOf neither pads nor cuts it.
const std::string kKey = "0123456789abcdef";

// The returned wire image includes the packet head; a failed send also fails the test.
std::vector<uint8_t> ToWire(TLSendPacket& packet) {
  TLMemorySink sink;
  EXPECT_EQ(kCodec.SendPacketTo(sink, packet), 0);
  return sink.bytes;
}

// Cuts the single packet out of wire bytes, as the receive thread would.
TLRecvPacket FromWire(const std::vector<uint8_t>& wire) {
  TLDirectCutter cutter(kCodec, 1);
  std::vector<TLRecvPacket> packets;
  // Exactly one packet is expected; when none comes back, a default TLRecvPacket is returned so
  // the caller still has something to decode.
  EXPECT_EQ(cutter.Feed(wire.data(), wire.size(), packets), 0);
  EXPECT_EQ(packets.size(), 1u);
  return packets.empty() ? TLRecvPacket{} : std::move(packets[0]);
}

std::vector<uint8_t> Pattern(size_t n, int seed) {
  std::vector<uint8_t> v(n);
  // Taken mod 251 so the pattern does not line up with 256-byte boundaries; seed 1 starts 1, 8,
  // 15.
  for (size_t i = 0; i < n; ++i) v[i] = uint8_t((i * 7 + seed) % 251);
  return v;
}

// Every field is set, so comparing decoded headers checks the whole archive; answers differ in
// iErrorCode and iResult.
TLCallHeader Header(bool request) {
  TLCallHeader h;
  h.bIsRequest = request;
  h.strCallName = "Iface.method.Req.Ans";
  h.strSessionId = "session-1";
  h.strCallId = "0F1E2D3C-4B5A-4978-8695-A4B3C2D1E0F9";
  h.strFromId = "client";
  h.iTimeout = 20000;
  h.iErrorCode = request ? 0 : -3;
  h.strClientId = "client";
  h.strClientName = "name";
  h.iResult = request ? 0 : 17;
  return h;
}

std::vector<uint8_t> SectionBytes(const TLSection& s) {
  // A section without data gives an empty vector, so absent sections compare equal to {}.
  return s.HasData() ? std::vector<uint8_t>(s.Data(), s.Data() + s.Length()) : std::vector<uint8_t>{};
}

TEST(TLEncodeCall, Sm4PadsToSixteenBytes) {
  // 32 needs no padding, while 33 needs 15 to reach 48.
  for (size_t size : {size_t(32), size_t(33)}) {
    const auto data = Pattern(size, 1);
    TLCallObject call;
    call.request_data.SetBorrowed(data.data(), data.size());
    call.request_data.cipher = kTLCipherSm4;
    call.request_data.compress = 0;
    TLSendPacket packet;
    ASSERT_EQ(TLEncodeCall(Header(true), kKey, &call, packet), 0);
    // Three pieces: the head, the header archive and the enciphered data.
    ASSERT_EQ(packet.pieces.size(), 3u);
    const TLDataSectionDesc d = TLGetDataDesc(packet.pieces[0].data + kTLHeaderDescSize);
    const uint8_t padding = size == 33 ? 15 : 0;
    EXPECT_EQ(d.cipher, kTLCipherSm4) << size;
    EXPECT_EQ(d.original, size);
    // stored excludes padding, and the wire piece below includes it.
    EXPECT_EQ(d.stored, size);
    EXPECT_EQ(d.padding, padding);
    EXPECT_EQ(d.crc, TLCrc32(data.data(), data.size()));
    EXPECT_EQ(packet.pieces[2].length, size + padding);
    // Owned because SM4 enciphers a copy.
    EXPECT_TRUE(packet.pieces[2].owned);
  }
}

TEST(TLEncodeCall, PlainDataGoesStraightFromTheCallersBuffer) {
  const auto data = Pattern(100, 2);
  TLCallObject call;
  call.request_data.SetBorrowed(data.data(), data.size());
  call.request_data.cipher = 0;
  TLSendPacket packet;
  // With an empty key the header goes plain as well.
  ASSERT_EQ(TLEncodeCall(Header(true), "", &call, packet), 0);
  // Byte 9 of the packet head is the packet kind.
  EXPECT_EQ(packet.head[9], kTLPacketCall);
  ASSERT_EQ(packet.pieces.size(), 3u);
  EXPECT_EQ(packet.pieces[0].length, kTLCallHeadSize);
  EXPECT_EQ(packet.pieces[0].data[0], kTLCipherPlain) << "no session key: plain header";
  EXPECT_EQ(std::memcmp(packet.pieces[1].data, "ARCS1", 5), 0);
  EXPECT_FALSE(packet.pieces[2].owned);
  // Same address: plain unpacked data is not copied.
  EXPECT_EQ(packet.pieces[2].data, data.data());
  EXPECT_TRUE(packet.sealed);
  // Offset 10 of the head holds the u64 body length that Seal writes.
  EXPECT_EQ(TLGetU64(packet.head + 10), packet.BodyLength());
}

TEST(TLEncodeCall, PiecesAreNeverEncipheredOrChecked) {
  const auto a = Pattern(10, 3), b = Pattern(20, 4);
  TLCallObject call;
  // Two pieces of 10 and 20 bytes go into the buffer section, and the data section stays empty.
  call.request_buffer.pieces = {{a.data(), a.size()}, {b.data(), b.size()}};
  call.request_buffer.cipher = kTLCipherRc4;
  TLCallSession session;
  session.session_key = kKey;
  session.has_session_id = true;
  // Resolution turns the requested RC4 into plain because the section has pieces.
  TLResolveCiphers(call, true, session);
  EXPECT_EQ(call.request_buffer.cipher, kTLCipherPlain);
  TLSendPacket packet;
  ASSERT_EQ(TLEncodeCall(Header(true), kKey, &call, packet), 0);
  // Kind 6 because the buffer has data, even though the data section is empty.
  EXPECT_EQ(packet.head[9], kTLPacketCallWithBuffer);
  ASSERT_EQ(packet.pieces.size(), 4u);
  const TLDataSectionDesc d = TLGetDataDesc(packet.pieces[0].data + kTLCallHeadSize);
  EXPECT_EQ(d.cipher, 0);
  // 10 + 20 = 30; stored equals original because nothing is packed.
  EXPECT_EQ(d.original, 30u);
  EXPECT_EQ(d.stored, 30u);
  // A CRC of 0 marks pieces as unchecked.
  EXPECT_EQ(d.crc, 0u);
  EXPECT_EQ(packet.pieces[2].data, a.data());
  EXPECT_EQ(packet.pieces[3].data, b.data());

  TLRecvPacket received = FromWire(ToWire(packet));
  TLCallHeader header;
  std::unique_ptr<TLCallObject> decoded;
  ASSERT_EQ(TLDecodeCall(received, kKey, header, decoded), 0);
  auto joined = a;
  joined.insert(joined.end(), b.begin(), b.end());
  // The decoded buffer is one contiguous section joining both pieces.
  EXPECT_EQ(SectionBytes(decoded->request_buffer), joined);
  EXPECT_FALSE(decoded->request_data.HasData());
}

TEST(TLChooseCipher, ForcedThenSessionThenOwnThenDefault) {
  struct Case {
    const char* name;
    bool forced;
    uint8_t forced_cipher;
    bool has_session_id;
    int32_t own;
    bool pieces;
    int32_t expected;
  };
  const Case cases[] = {
      {"own code", false, 0, true, 12, false, 12},
      {"default", false, 0, true, -1, false, 13},
      {"no session id", false, 0, false, 12, false, 0},
      {"forced beats own", true, 12, true, 13, false, 12},
      {"forced without session id", true, 13, false, 0, false, 13},
      {"pieces never", true, 13, true, 13, true, 0},
  };
  // A one-byte piece is enough to make a section pieces-based.
  uint8_t byte = 0;
  for (const Case& c : cases) {
    TLCallSession session;
    session.forced = c.forced;
    session.forced_cipher = c.forced_cipher;
    session.has_session_id = c.has_session_id;
    TLSection s;
    s.cipher = c.own;
    if (c.pieces) s.pieces.push_back({&byte, 1});
    // Each case is checked with 13 as the default cipher.
    EXPECT_EQ(TLChooseCipher(s, 13, session), c.expected) << c.name;
  }
  TLCallObject call;
  TLCallSession session;
  session.has_session_id = true;
  // Index 2 is the answer-data default.
  session.default_ciphers[2] = 12;
  TLResolveCiphers(call, false, session);
  EXPECT_EQ(call.answer_data.cipher, 12);
  EXPECT_EQ(call.answer_data.compress, 0);
  // -1 is the code a TLSection starts with, and resolving an answer leaves the request sections at
  // it.
  EXPECT_EQ(call.request_data.cipher, -1) << "request sections untouched for an answer";
}

// Every cipher x compression x packet kind, for calls and for answers.
TEST(TLDecodeCall, RoundTripsEveryCombination) {
  // 2 x 3 x 2 x 2 x 2 = 48 combinations; the ones with a cipher and no key expect refusal.
  for (bool request : {true, false}) {
    for (int cipher : {0, 12, 13}) {
      for (int compress : {0, 1}) {
        for (bool with_buffer : {false, true}) {
          for (const std::string& key : {kKey, std::string()}) {
            SCOPED_TRACE(::testing::Message() << "request " << request << " cipher " << cipher << " compress "
                                              << compress << " buffer " << with_buffer << " key " << key);
            // Sizes are 1000, 1012 and 1013 by cipher; for SM4, 1012 gets 12 padding bytes, making
            // 1024.
            const auto data = Pattern(1000 + cipher, cipher);
            const auto bulk = Pattern(5000, 9);
            TLCallObject call;
            TLSection& d = request ? call.request_data : call.answer_data;
            TLSection& b = request ? call.request_buffer : call.answer_buffer;
            d.SetBorrowed(data.data(), data.size());
            d.cipher = cipher;
            d.compress = compress;
            if (with_buffer) {
              b.SetBorrowed(bulk.data(), bulk.size());
              b.cipher = cipher;
              b.compress = compress;
            }
            TLSendPacket packet;
            // Enciphering without a key must fail and leave no pieces.
            if (cipher != 0 && key.empty()) {
              EXPECT_EQ(TLEncodeCall(Header(request), key, &call, packet), kTLCallBad) << "no key to encipher with";
              EXPECT_TRUE(packet.pieces.empty());
              continue;
            }
            ASSERT_EQ(TLEncodeCall(Header(request), key, &call, packet), 0);
            EXPECT_EQ(packet.head[9], with_buffer ? kTLPacketCallWithBuffer : kTLPacketCall);
            const auto wire = ToWire(packet);
            // Only unpacked enciphered cases are searched; in them, the first 64 plain data bytes
            // must not appear anywhere on the wire.
            if (cipher != 0 && !compress) {
              const auto found = std::search(wire.begin(), wire.end(), data.begin(), data.begin() + 64);
              EXPECT_EQ(found, wire.end()) << "data enciphered on the wire";
            }
            TLRecvPacket received = FromWire(wire);
            TLCallHeader header;
            std::unique_ptr<TLCallObject> decoded;
            ASSERT_EQ(TLDecodeCall(received, key, header, decoded), 0);
            // The whole header must match, answer-only fields included.
            EXPECT_EQ(header, Header(request));
            EXPECT_EQ(decoded->call_name, HString(u"Iface.method.Req.Ans"));
            EXPECT_EQ(decoded->call_id, HString(u"0F1E2D3C-4B5A-4978-8695-A4B3C2D1E0F9"));
            // TLDecodeCall always fills the request sections, so answers are read back from them
            // too.
            EXPECT_EQ(SectionBytes(decoded->request_data), data);
            EXPECT_EQ(SectionBytes(decoded->request_buffer), with_buffer ? bulk : std::vector<uint8_t>{});
          }
        }
      }
    }
  }
}

TEST(TLDecodeCall, HeaderOnlyCallAndWrongSessionKey) {
  TLSendPacket packet;
  // A null call encodes only the head and the header, giving kind 5 with an all-zero data
  // descriptor.
  ASSERT_EQ(TLEncodeCall(Header(true), kKey, nullptr, packet), 0);
  const auto wire = ToWire(packet);
  {
    TLRecvPacket received = FromWire(wire);
    TLCallHeader header;
    std::unique_ptr<TLCallObject> call;
    ASSERT_EQ(TLDecodeCall(received, kKey, header, call), 0);
    EXPECT_FALSE(call->request_data.HasData());
  }
  TLRecvPacket received = FromWire(wire);
  TLCallHeader header;
  std::unique_ptr<TLCallObject> call;
  // A different 16-byte key deciphers the RC4 header into other bytes, so the CRC fails and no
  // call is produced.
  EXPECT_EQ(TLDecodeCall(received, "another key 1234", header, call), kTLCallBad);
  EXPECT_EQ(call, nullptr);
}

// Good() builds a plain call with 40 data bytes. kBody is where the body starts in the wire image,
// and kDataDesc is where the data descriptor starts.
class TLDecodeCallBadInput : public ::testing::Test {
 protected:
  // A plain kind-5 call with 40 data bytes.
  std::vector<uint8_t> Good() {
    data_ = Pattern(40, 5);
    TLCallObject call;
    call.request_data.SetBorrowed(data_.data(), data_.size());
    call.request_data.cipher = 0;
    TLSendPacket packet;
    EXPECT_EQ(TLEncodeCall(Header(true), "", &call, packet), 0);
    return ToWire(packet);
  }
  int Decode(const std::vector<uint8_t>& wire, std::unique_ptr<TLCallObject>* out = nullptr) {
    TLRecvPacket received = FromWire(wire);
    std::unique_ptr<TLCallObject> call;
    // Decodes with an empty key to match Good()'s plain encoding; on failure the call must stay
    // null.
    const int r = TLDecodeCall(received, "", header_, call);
    if (r != 0) {
      EXPECT_EQ(call, nullptr);
    }
    if (out) *out = std::move(call);
    return r;
  }
  // The body starts right after the packet head on the wire.
  static constexpr size_t kBody = kTLPacketHeadSize;
  static constexpr size_t kDataDesc = kBody + kTLHeaderDescSize;
  std::vector<uint8_t> data_;
  TLCallHeader header_;
};

TEST_F(TLDecodeCallBadInput, HeaderCiphers) {
  auto wire = Good();
  // 4 is not a header cipher code that TLOpenHeaderSection accepts.
  wire[kBody] = 4;
  EXPECT_EQ(Decode(wire), kTLCallBad);
  wire[kBody] = 2;  // accepted without being read
  std::unique_ptr<TLCallObject> call;
  EXPECT_EQ(Decode(wire, &call), 0);
  // The header keeps its reset value because code 2 is not decoded.
  EXPECT_EQ(header_, TLCallHeader{});
  EXPECT_EQ(SectionBytes(call->request_data), data_);
}

TEST_F(TLDecodeCallBadInput, DataChecksum) {
  auto wire = Good();
  // Flipping the last data byte breaks the data CRC.
  wire.back() ^= 1;
  EXPECT_EQ(Decode(wire), kTLCallBad);
  TLPutU32(wire.data() + kDataDesc + 19, 0);  // CRC 0: not checked
  std::unique_ptr<TLCallObject> call;
  ASSERT_EQ(Decode(wire, &call), 0);
  // Once the check is off, the flipped byte is delivered as received.
  EXPECT_EQ(call->request_data.Data()[39], data_[39] ^ 1);
}

TEST_F(TLDecodeCallBadInput, SizesOutsideTheBody) {
  struct Case {
    const char* name;
    void (*change)(std::vector<uint8_t>&);
  };
  // Each change makes one length or code disagree with the 40-byte plain body.
  const Case cases[] = {
      {"header past body", [](std::vector<uint8_t>& w) { TLPutU32(w.data() + kBody + 1, 100000); }},
      {"header extra past body", [](std::vector<uint8_t>& w) { w[kBody + 5] = 255; }},
      {"stored past body", [](std::vector<uint8_t>& w) { TLPutU64(w.data() + kDataDesc + 10, 41); }},
      {"stored huge", [](std::vector<uint8_t>& w) { TLPutU64(w.data() + kDataDesc + 10, ~0ull); }},
      {"padding past body", [](std::vector<uint8_t>& w) { w[kDataDesc + 18] = 1; }},
      {"original beyond stored", [](std::vector<uint8_t>& w) { TLPutU64(w.data() + kDataDesc + 2, 41); }},
      {"unknown data cipher", [](std::vector<uint8_t>& w) { w[kDataDesc] = 7; }},
      {"sm4 not a block multiple", [](std::vector<uint8_t>& w) { w[kDataDesc] = 12; }},
      {"packed, container states another size",
       [](std::vector<uint8_t>& w) {
         // Marks the data packed and writes a container stating 2^40 bytes against an original of
         // 40, so decoding fails before unpacking.
         w[kDataDesc + 1] = 1;
         std::memcpy(w.data() + w.size() - 40, "HZIP2", 5);
         TLPutU64(w.data() + w.size() - 35, 1ull << 40);
       }},
  };
  for (const Case& c : cases) {
    auto wire = Good();
    c.change(wire);
    EXPECT_EQ(Decode(wire), kTLCallBad) << c.name;
  }
}

TEST_F(TLDecodeCallBadInput, EveryTruncationFails) {
  const auto good = Good();
  // Tries every body length from 0 up to one byte short, and rewrites the head's length field so
  // the cutter accepts each shortened packet.
  for (size_t body = 0; body + kTLPacketHeadSize < good.size(); ++body) {
    std::vector<uint8_t> wire(good.begin(), good.begin() + kTLPacketHeadSize + body);
    TLPutU64(wire.data() + 10, body);
    if (body == 0) continue;  // a head alone is no call (checked below)
    EXPECT_EQ(Decode(wire), kTLCallBad) << body;
  }
  // A default packet with no body is refused by the null-body check.
  TLRecvPacket empty;
  empty.head.kind = kTLPacketCall;
  std::unique_ptr<TLCallObject> call;
  EXPECT_EQ(TLDecodeCall(empty, "", header_, call), kTLCallBad);
  TLRecvPacket heartbeat = FromWire(good);
  // A well-formed body under the heartbeat kind is refused by the kind check.
  heartbeat.head.kind = kTLPacketHeartbeat;
  EXPECT_EQ(TLDecodeCall(heartbeat, "", header_, call), kTLCallBad);
}

}  // namespace
