// The stream cutter in both receive modes over arbitrary bytes: the buffered cutter
// (GetPackets) over the whole input, and the direct cutter fed in chunks whose sizes
// come from the input itself. Both must agree on the packets they cut.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "tidelink/tlpacketencodeextrahead.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  // Small body limit, so that oversized heads are reached too.
  const TLPacketEncodeExtraHead codec(1 << 16);
  const size_t step = 1 + data[0] % 37;
  data += 1;
  size -= 1;

  std::vector<uint8_t> buffer(data, data + size);
  std::vector<TLRecvPacket> buffered;
  uint64_t consumed = 0;
  const int rb = codec.GetPackets(0, buffer.data(), buffer.size(), consumed, buffered);
  if (consumed > size) std::abort();

  TLDirectCutter cutter(codec, 0);
  std::vector<TLRecvPacket> direct;
  int rd = 0;
  for (size_t at = 0; at < size && rd == 0; at += step) {
    const size_t n = size - at < step ? size - at : step;
    rd = cutter.Feed(data + at, n, direct);
  }
  for (const TLRecvPacket& p : direct) {
    if (p.body_length > codec.MaxBodyLength()) std::abort();
    if ((p.body_length == 0) != (p.body == nullptr)) std::abort();
  }
  // The buffered cutter waits for one byte past a packet; otherwise both cut the same.
  if (rb != kTLPacketBad && buffered.size() > direct.size()) std::abort();
  for (size_t i = 0; i < buffered.size() && i < direct.size(); ++i) {
    if (buffered[i].head.kind != direct[i].head.kind || buffered[i].body_length != direct[i].body_length) std::abort();
    if (buffered[i].body_length &&
        std::memcmp(buffered[i].body.get(), direct[i].body.get(), buffered[i].body_length) != 0)
      std::abort();
  }
  return 0;
}
