/*
 * Exercises the HZIP2 container against fixture streams with end markers, round trips of several
 * inputs, and each header and stream failure the decoder reports. Fixture case 1 serves as the
 * good container; single bytes or the stated length are altered to provoke each error code. The
 * helpers rebuild fixture originals, rewrite the big-endian stated length in place, and make
 * repeatable noise.
 */
#include "hzip2.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "testdata/codec_fixtures.h"

namespace {

std::vector<uint8_t> Original(const codec_fixtures::HZip2Case& c) {
  // For the "zeros" kind, the original is built from original_size as zero bytes instead of being
  // read from the fixture.
  if (std::string_view(c.kind) == "zeros") return std::vector<uint8_t>(c.original_size, 0);
  return std::vector<uint8_t>(c.original.begin(), c.original.end());
}

void SetStatedLength(std::vector<uint8_t>& container, uint64_t length) {
  // Bytes 5 to 12 hold the length, most significant byte first, matching how HZip2Decompress
  // parses it.
  for (int i = 0; i < 8; ++i) container[5 + i] = uint8_t(length >> (56 - 8 * i));
}

std::vector<uint8_t> Noise(size_t n) {
  std::vector<uint8_t> v(n);
  // A fixed seed and shift-xor steps give the same hard-to-compress bytes on every run.
  uint32_t x = 2463534242u;
  for (auto& b : v) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    b = uint8_t(x);
  }
  return v;
}

TEST(HZip2, DecodesPythonLzmaStreamsWithEndMarker) {
  for (const auto& c : codec_fixtures::kHZip2Cases) {
    std::vector<uint8_t> out;
    ASSERT_EQ(HZip2Decompress(std::span(c.container, c.size), out), 0) << c.original_size;
    EXPECT_EQ(out, Original(c));
  }
}

TEST(HZip2, RoundTripsAndWritesTheHeader) {
  std::vector<std::vector<uint8_t>> inputs = {{0x41}, std::vector<uint8_t>(100000, 0x00), Noise(70000)};
  std::string text;
  for (int i = 0; i < 500; ++i) text += "QXPNetInsNode step " + std::to_string(i % 7) + "; ";
  inputs.emplace_back(text.begin(), text.end());
  for (const auto& in : inputs) {
    std::vector<uint8_t> packed, unpacked;
    ASSERT_EQ(HZip2Compress(in, packed), 0);
    ASSERT_GE(packed.size(), kHZip2HeaderSize);
    EXPECT_EQ(0, std::memcmp(packed.data(), "HZIP2", 5));
    uint64_t stated = 0;
    for (int i = 0; i < 8; ++i) stated = (stated << 8) | packed[5 + i];
    EXPECT_EQ(stated, in.size());
    EXPECT_EQ(packed[13], 0x5D);  // lc 3, lp 0, pb 2
    ASSERT_EQ(HZip2Decompress(packed, unpacked), 0);
    EXPECT_EQ(unpacked, in);
  }
}

TEST(HZip2, HeaderErrors) {
  std::vector<uint8_t> out{1, 2, 3};
  EXPECT_EQ(HZip2Compress({}, out), kHZip2ErrEmpty);
  EXPECT_EQ(HZip2Decompress({}, out), kHZip2ErrEmpty);

  const auto& c = codec_fixtures::kHZip2Cases[1];
  const std::vector<uint8_t> good(c.container, c.container + c.size);
  auto bad = good;
  bad[4] = '3';  // fifth byte not "2"
  EXPECT_EQ(HZip2Decompress(bad, out), kHZip2ErrHeader);
  bad = good;
  bad[0] = 'h';
  EXPECT_EQ(HZip2Decompress(bad, out), kHZip2ErrHeader);
  // A cut of 5 keeps only the magic, 13 adds the length, and 17 stops one property byte short;
  // each is below the 18-byte header.
  for (size_t cut : {size_t(5), size_t(13), size_t(17)})
    EXPECT_EQ(HZip2Decompress(std::span(good.data(), cut), out), kHZip2ErrHeader) << cut;

  bad = good;
  SetStatedLength(bad, 0);
  EXPECT_EQ(HZip2Decompress(bad, out), kHZip2ErrZeroLength);
  bad = good;
  SetStatedLength(bad, kHZip2MaxLength + 1);
  EXPECT_EQ(HZip2Decompress(bad, out), kHZip2ErrTooLarge);
  bad = good;
  SetStatedLength(bad, ~uint64_t(0));
  EXPECT_EQ(HZip2Decompress(bad, out), kHZip2ErrTooLarge);
  bad = good;
  bad[13] = 0xFF;  // lc/lp/pb byte out of range
  EXPECT_EQ(HZip2Decompress(bad, out), kHZip2ErrData);
  EXPECT_EQ(out, (std::vector<uint8_t>{1, 2, 3}));  // untouched on failure
}

TEST(HZip2, StreamShorterThanTheStatedLengthFails) {
  const auto& c = codec_fixtures::kHZip2Cases[1];
  const std::vector<uint8_t> good(c.container, c.container + c.size);
  std::vector<uint8_t> out;
  auto bad = good;
  // Stating 1000 bytes more than the stream holds makes the input run out before the stated
  // length.
  SetStatedLength(bad, c.original_size + 1000);
  EXPECT_EQ(HZip2Decompress(bad, out), kHZip2ErrData);
  bad = good;
  SetStatedLength(bad, kHZip2MaxLength);  // far beyond the data, within the bound
  EXPECT_EQ(HZip2Decompress(bad, out), kHZip2ErrData);

  std::vector<uint8_t> packed;
  ASSERT_EQ(HZip2Compress(Noise(5000), packed), 0);
  // Dropping the last 100 bytes leaves a stream the decoder cannot finish.
  packed.resize(packed.size() - 100);  // truncated stream
  EXPECT_EQ(HZip2Decompress(packed, out), kHZip2ErrData);
  // A header alone has no stream bytes, which the decoder also reports as a data error.
  packed.resize(kHZip2HeaderSize);  // header only
  EXPECT_EQ(HZip2Decompress(packed, out), kHZip2ErrData);
}

}  // namespace
