#include "hzip2.h"

#include <lzma.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

constexpr uint8_t kMagic[5] = {'H', 'Z', 'I', 'P', '2'};
constexpr size_t kPropsOffset = 13;
constexpr size_t kPropsSize = 5;

int MapLzmaError(lzma_ret ret) {
  switch (ret) {
    case LZMA_MEM_ERROR:
    case LZMA_MEMLIMIT_ERROR:
      return kHZip2ErrNoMemory;
    case LZMA_DATA_ERROR:
    case LZMA_BUF_ERROR:
    case LZMA_FORMAT_ERROR:
      return kHZip2ErrData;
    default:
      return kHZip2ErrCodec;
  }
}

// A dictionary no larger than the data needs: small inputs (most RPC sections) then
// cost little memory and set-up time. The stream stays a standard LZMA1 stream; its
// properties carry the dictionary size.
uint32_t DictionaryFor(size_t length, uint32_t presetDict) {
  uint32_t dict = 4096;
  while (dict < length && dict < presetDict) dict <<= 1;
  return std::min(dict, presetDict);
}

}  // namespace

int HZip2Compress(std::span<const uint8_t> data, std::vector<uint8_t>& out) {
  if (data.empty()) return kHZip2ErrEmpty;
  if (data.size() > kHZip2MaxLength) return kHZip2ErrTooLarge;

  lzma_options_lzma options;
  if (lzma_lzma_preset(&options, LZMA_PRESET_DEFAULT)) return kHZip2ErrCodec;
  options.dict_size = DictionaryFor(data.size(), options.dict_size);
  options.ext_flags = 0;  // no end marker: the header carries the length
  options.ext_size_low = UINT32_MAX;
  options.ext_size_high = UINT32_MAX;
  lzma_filter filters[2] = {{LZMA_FILTER_LZMA1EXT, &options}, {LZMA_VLI_UNKNOWN, nullptr}};

  std::vector<uint8_t> buffer;
  try {
    buffer.resize(kHZip2HeaderSize + data.size() + data.size() / 10 + 5120);
  } catch (const std::bad_alloc&) {
    return kHZip2ErrNoMemory;
  }
  std::memcpy(buffer.data(), kMagic, sizeof(kMagic));
  const uint64_t length = data.size();
  for (int i = 0; i < 8; ++i) buffer[5 + i] = uint8_t(length >> (56 - 8 * i));
  if (lzma_properties_encode(&filters[0], buffer.data() + kPropsOffset) != LZMA_OK) return kHZip2ErrCodec;

  size_t written = kHZip2HeaderSize;
  const lzma_ret ret = lzma_raw_buffer_encode(filters, nullptr, data.data(), data.size(), buffer.data(),
                                              &written, buffer.size());
  if (ret != LZMA_OK) return MapLzmaError(ret);
  buffer.resize(written);
  out = std::move(buffer);
  return kHZip2Ok;
}

int HZip2Decompress(std::span<const uint8_t> container, std::vector<uint8_t>& out) {
  if (container.empty()) return kHZip2ErrEmpty;
  if (container.size() < kHZip2HeaderSize || std::memcmp(container.data(), kMagic, sizeof(kMagic)) != 0)
    return kHZip2ErrHeader;
  uint64_t length = 0;
  for (int i = 0; i < 8; ++i) length = (length << 8) | container[5 + i];
  if (length == 0) return kHZip2ErrZeroLength;
  if (length > kHZip2MaxLength) return kHZip2ErrTooLarge;

  lzma_filter filter = {LZMA_FILTER_LZMA1EXT, nullptr};
  if (lzma_properties_decode(&filter, nullptr, container.data() + kPropsOffset, kPropsSize) != LZMA_OK)
    return kHZip2ErrData;
  auto* options = static_cast<lzma_options_lzma*>(filter.options);
  options->ext_flags = LZMA_LZMA1EXT_ALLOW_EOPM;
  // The sender's properties name the dictionary size and the decoder allocates it up
  // front. No valid stream refers back further than the output it has produced, so a
  // dictionary of the stated length suffices; a claim of gigabytes costs nothing then.
  options->dict_size = static_cast<uint32_t>(
      std::min<uint64_t>(options->dict_size, std::max<uint64_t>(length, LZMA_DICT_SIZE_MIN)));
  lzma_set_ext_size(*options, length);
  lzma_filter filters[2] = {filter, {LZMA_VLI_UNKNOWN, nullptr}};

  lzma_stream stream = LZMA_STREAM_INIT;
  lzma_ret ret = lzma_raw_decoder(&stream, filters);
  free(filter.options);  // the decoder keeps its own copy
  if (ret != LZMA_OK) return MapLzmaError(ret);

  // Grow the output with what the stream produces, never beyond the stated length, so
  // a header that claims far more than the stream holds costs nothing.
  std::vector<uint8_t> result;
  int code = kHZip2Ok;
  try {
    result.resize(std::min<uint64_t>(length, std::max<uint64_t>(64 * 1024, 4 * container.size())));
    stream.next_in = container.data() + kHZip2HeaderSize;
    stream.avail_in = container.size() - kHZip2HeaderSize;
    stream.next_out = result.data();
    stream.avail_out = result.size();
    for (;;) {
      ret = lzma_code(&stream, LZMA_FINISH);
      if (ret == LZMA_STREAM_END) break;
      if (ret != LZMA_OK) {
        code = MapLzmaError(ret);
        break;
      }
      if (stream.avail_out == 0) {
        if (result.size() == length) {
          code = kHZip2ErrData;  // the decoder wants more room than the stated length
          break;
        }
        const size_t used = result.size();
        result.resize(std::min<uint64_t>(length, uint64_t(used) * 2));
        stream.next_out = result.data() + used;
        stream.avail_out = result.size() - used;
      } else if (stream.avail_in == 0) {
        code = kHZip2ErrData;  // input exhausted before the stated length
        break;
      }
    }
  } catch (const std::bad_alloc&) {
    code = kHZip2ErrNoMemory;
  }
  const uint64_t produced = stream.total_out;
  lzma_end(&stream);
  if (code != kHZip2Ok) return code;
  if (produced != length) return kHZip2ErrData;
  result.resize(produced);
  out = std::move(result);
  return kHZip2Ok;
}
