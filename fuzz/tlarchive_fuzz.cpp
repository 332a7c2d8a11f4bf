// The archive reader over every generated record: the first byte picks the record type,
// the rest is the archive. Whatever decodes must encode and decode back to itself.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "fuzz/tlfuzzseeds.h"
#include "tidelink_gen/tlrecord_samples.h"
#include "tidelink_gen/tlrecords.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const auto codecs = TLRecordCodecs();
  TLForEachSampleRecord(1, [&](const auto& record) {
    using T = std::decay_t<decltype(record)>;
    for (size_t i = 0; i < codecs.size(); ++i) {
      if (std::string_view(codecs[i].name) != T::kTypeName) continue;
      TLBuffer buffer;
      uint64_t length = 0;
      record.Encode(buffer, length);
      std::vector<uint8_t> seed = {uint8_t(i)};
      seed.insert(seed.end(), buffer.get(), buffer.get() + length);
      TLWriteFuzzSeed(seed);
    }
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const auto codecs = TLRecordCodecs();
  const TLRecordCodec& codec = codecs[data[0] % codecs.size()];
  if (codec.round_trip(data + 1, size - 1) < 0) std::abort();
  HString text;
  codec.to_text(data + 1, size - 1, text);
  return 0;
}
