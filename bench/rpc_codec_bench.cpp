// Encode + decode of a KestoCGetFileAns carrying one 20,480-byte block under cipher 13
// (the block path of a Kesto download), beside the floor of the same bytes: RC4 over
// them plus one CRC-32, measured in the same run. Target: the codec at 0.7x the floor
// or better (compare the bytes_per_second columns).
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "tidelink/tlcallcodec.h"
#include "tidelink/tlcrypto.h"
#include "tidelink_gen/tlrecords.h"

namespace {

constexpr size_t kBlock = 20480;
const std::string kSessionKey = "0123456789abcdef";

std::vector<uint8_t> BlockBytes() {
  std::vector<uint8_t> v(kBlock);
  for (size_t i = 0; i < v.size(); ++i) v[i] = uint8_t(i * 131 + 7);
  return v;
}

// Gathers a sent packet into one body, as the receive side would hold it.
TLRecvPacket Receive(const TLSendPacket& packet) {
  TLRecvPacket p;
  p.head.kind = packet.head[9];
  p.body_length = packet.BodyLength();
  p.body = TLAlloc(p.body_length);
  uint64_t at = 0;
  for (const TLBufferPiece& piece : packet.pieces) {
    std::memcpy(p.body.get() + at, piece.data, piece.length);
    at += piece.length;
  }
  return p;
}

void BM_CodecBlockAnswer(benchmark::State& state) {
  KestoCGetFileAns ans;
  ans.vecData = BlockBytes();
  ans.iRate = 500;
  TLCallHeader header;
  header.strCallName = "KestoRepeater.getFile.KestoFileReq.KestoCGetFileAns";
  header.strCallId = "0F1E2D3C-4B5A-4978-8695-A4B3C2D1E0F9";
  header.strSessionId = "session";
  for (auto _ : state) {
    // Repeater side: marshal the answer and encode it as an answer packet.
    TLCallObject call;
    TLBuffer data;
    uint64_t length = 0;
    ans.Encode(data, length);
    call.answer_data.SetOwned(std::move(data), length);
    call.answer_data.cipher = kTLCipherRc4;
    call.answer_data.compress = 0;
    TLSendPacket packet;
    if (TLEncodeCall(header, kSessionKey, &call, packet) != 0) state.SkipWithError("encode");
    // Client side: decode the packet and unmarshal the answer.
    TLRecvPacket received = Receive(packet);
    TLCallHeader back;
    std::unique_ptr<TLCallObject> decoded;
    if (TLDecodeCall(received, kSessionKey, back, decoded) != 0) state.SkipWithError("decode");
    KestoCGetFileAns got;
    got.Decode(decoded->request_data.Data(), decoded->request_data.Length());
    benchmark::DoNotOptimize(got.vecData.data());
  }
  state.SetItemsProcessed(state.iterations());  // blocks
  state.SetBytesProcessed(int64_t(state.iterations()) * kBlock);
}
BENCHMARK(BM_CodecBlockAnswer);

// The floor: what any implementation must do to the block's bytes on both sides
// (RC4 once each way, CRC-32 once each way), without framing or marshalling.
void BM_FloorRc4Crc(benchmark::State& state) {
  std::vector<uint8_t> bytes = BlockBytes();
  for (auto _ : state) {
    uint32_t crc = TLCrc32(bytes.data(), bytes.size());
    TLRc4Apply(kSessionKey, bytes.data(), bytes.size());
    TLRc4Apply(kSessionKey, bytes.data(), bytes.size());
    crc ^= TLCrc32(bytes.data(), bytes.size());
    benchmark::DoNotOptimize(crc);
  }
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(int64_t(state.iterations()) * kBlock);
}
BENCHMARK(BM_FloorRc4Crc);

}  // namespace

BENCHMARK_MAIN();
