// DecodeCall over arbitrary packet bodies of kind 5 and 6, with and without a session
// key. A decoded call must have sections that fit what the body could hold.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "fuzz/tlfuzzseeds.h"
#include "tidelink/tlcallcodec.h"
#include "tidelink/tlsocketio.h"
#include "tidelink_gen/tlrecord_samples.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  KestoCGetFileAns ans;
  TLFillSample(ans, 2);
  TLBuffer data;
  uint64_t length = 0;
  ans.Encode(data, length);
  for (int cipher : {0, 12, 13}) {
    for (int compress : {0, 1}) {
      for (int with_buffer : {0, 1}) {
        TLCallObject call;
        call.request_data.SetBorrowed(data.get(), length);
        call.request_data.cipher = cipher;
        call.request_data.compress = compress;
        if (with_buffer) {
          call.request_buffer.SetBorrowed(data.get(), length);
          call.request_buffer.cipher = cipher;
        }
        TLCallHeader header;
        TLFillSample(header, cipher);
        header.bIsRequest = true;
        TLSendPacket packet;
        if (TLEncodeCall(header, "0123456789abcdef", &call, packet) != 0) continue;
        TLMemorySink sink;
        TLPacketEncodeExtraHead().SendPacketTo(sink, packet);
        std::vector<uint8_t> seed = {uint8_t(with_buffer | 2)};
        seed.insert(seed.end(), sink.bytes.begin() + kTLPacketHeadSize, sink.bytes.end());
        TLWriteFuzzSeed(seed);
      }
    }
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  TLRecvPacket packet;
  packet.head.kind = (data[0] & 1) ? kTLPacketCallWithBuffer : kTLPacketCall;
  const std::string key = (data[0] & 2) ? "0123456789abcdef" : "";
  packet.body_length = size - 1;
  if (size > 1) packet.body = TLCopyBytes(data + 1, size - 1);
  TLCallHeader header;
  std::unique_ptr<TLCallObject> call;
  const int r = TLDecodeCall(packet, key, header, call);
  if ((r == 0) != (call != nullptr)) std::abort();
  if (call && call->request_data.Length() > kTLMaxSectionLength) std::abort();
  return 0;
}
