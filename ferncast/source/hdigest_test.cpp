// MD5, CRC-32, SM3 and hex text against published vectors.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "hcrc32.h"
#include "hhex.h"
#include "hmd5.h"
#include "hmd5text.h"
#include "hsm3.h"

namespace {

// Upper-case hex of the digest, so expected strings compare directly.
std::string Md5Hex(std::string_view s) { return HHexUpper(HMd5::Of(s.data(), s.size())); }

// Bytes i * 31 + 7 truncated to 8 bits (7, 38, 69, ...), shared by the MD5, CRC and SM3 tests.
std::vector<uint8_t> Pattern(size_t n) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = uint8_t(i * 31 + 7);
  return v;
}

TEST(HMd5, Rfc1321Suite) {
  const struct {
    const char* in;
    const char* md5;
  } cases[] = {
      {"", "D41D8CD98F00B204E9800998ECF8427E"},
      {"a", "0CC175B9C0F1B6A831C399E269772661"},
      {"abc", "900150983CD24FB0D6963F7D28E17F72"},
      {"message digest", "F96B697D7CB7938D525A2F31AAF161D0"},
      {"abcdefghijklmnopqrstuvwxyz", "C3FCD3D76192E4007DFB496CCA67E13B"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "D174AB98D277D9F5A5611C2C9F419D9F"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57EDF4A22BE3C955AC49DA2E2107B67A"},
  };
  for (const auto& c : cases) EXPECT_EQ(Md5Hex(c.in), c.md5) << c.in;
}

TEST(HMd5, PiecewiseUpdatesMatchOneCall) {
  const auto data = Pattern(1000);
  const auto whole = HMd5::Of(data);
  // After the first Update these splits leave 1, 55, 56, 63, 0, 1, 63 and 39 bytes buffered, so
  // the second Update must top up a partial block before compressing.
  for (size_t split : {1u, 55u, 56u, 63u, 64u, 65u, 127u, 999u}) {
    HMd5 md5;
    md5.Update(data.data(), split);
    md5.Update(data.data() + split, data.size() - split);
    EXPECT_EQ(md5.Final(), whole) << split;
  }
}

TEST(HMd5Text, DigestsUtf16LeUnitsWithOptionalSalt) {
  EXPECT_EQ(HMd5Text(HString(u"")), HString(u"D41D8CD98F00B204E9800998ECF8427E"));
  // abc as the six bytes 61 00 62 00 63 00
  EXPECT_EQ(HMd5Text(HString(u"abc")), HString(u"CE1473CF80C6B3FDA8E3DFC006ADC315"));
  // The byte-span overload, given the same UTF-16LE bytes, must agree with the string form.
  const uint8_t six[] = {0x61, 0, 0x62, 0, 0x63, 0};
  EXPECT_EQ(HMd5Text(std::span<const uint8_t>(six)), HString(u"CE1473CF80C6B3FDA8E3DFC006ADC315"));
  EXPECT_EQ(HMd5Text(HString(u"abc"), HString(u"salt")), HString(u"E96B935B45389BE204D858AE4DF2E5D0"));
  EXPECT_EQ(HMd5Text(HString(u"中文")), HString(u"73C6C8CD2F94355EF015E5265D5E65B1"));
}

class Md5FileTest : public ::testing::Test {
protected:
  void SetUp() override {
    // The seed and test name in the directory keep each test's files apart; TearDown removes the
    // whole directory.
    dir_ = std::filesystem::temp_directory_path() /
           ("hmd5file_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  HString Write(const char* name, const std::vector<uint8_t>& data) {
    const auto path = dir_ / name;
    // The temporary stream closes at the end of this statement, so the bytes are flushed before
    // HMd5File opens the path.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
    return HString(path.u16string());
  }
  std::filesystem::path dir_;
};

TEST_F(Md5FileTest, DigestsAcrossChunkBoundaries) {
  // One byte, exactly one chunk, and two chunks plus 17 bytes, covering a short file, an exact
  // multiple and a trailing partial read.
  for (size_t size : {size_t(1), kMd5FileChunk, 2 * kMd5FileChunk + 17}) {
    const auto data = Pattern(size);
    HString digest;
    ASSERT_EQ(HMd5File(Write("data.bin", data), digest), 0) << size;
    EXPECT_EQ(digest, HString::FromBytes(HHexUpper(HMd5::Of(data)))) << size;
  }
}

TEST_F(Md5FileTest, MissingAndEmptyFilesGiveCodes) {
  HString digest(u"unchanged");
  EXPECT_EQ(HMd5File(HString((dir_ / "absent.bin").u16string()), digest), -3);
  EXPECT_EQ(HMd5File(Write("empty.bin", {}), digest), -5);
  // Neither failure writes to the output string.
  EXPECT_EQ(digest, HString(u"unchanged"));
}

TEST(HCrc32, CheckValueAndEmpty) {
  // The well-known CRC-32 check value for the nine ASCII digits.
  EXPECT_EQ(HCrc32("123456789", 9), 0xCBF43926u);
  // Null data or zero length returns the incoming value, here 0.
  EXPECT_EQ(HCrc32(nullptr, 0), 0u);
  EXPECT_EQ(HCrc32("x", 0), 0u);
}

TEST(HCrc32, RunningValueMatchesOneCall) {
  const auto data = Pattern(1000);
  ASSERT_EQ(HCrc32(data), 0x8902161eu);  // zlib.crc32 of the same bytes
  // Splits of 7, 8 and 9 put the first piece below, at and just over one 8-byte slice, covering
  // the byte-wise tail loop.
  for (size_t split : {1u, 3u, 7u, 8u, 9u, 500u, 999u}) {
    HCrc32Running crc;
    crc.Update(data.data(), split);
    crc.Update(data.data() + split, data.size() - split);
    EXPECT_EQ(crc.Value(), 0x8902161eu) << split;
  }
}

// Large buffers run in three joined lanes: check them against the byte-wise definition.
TEST(HCrc32, LargeBuffersMatchBitwiseDefinition) {
  const auto bitwise = [](const std::vector<uint8_t>& d, size_t n) {
    uint32_t c = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; ++i) {
      c ^= d[i];
      for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
    }
    return ~c;
  };
  const auto data = Pattern(100003);
  // 3071 stays serial (threshold 3072); 3072 gives lanes of 1024 and no tail; 3073 lanes of 1024
  // and a 1-byte tail; 4101 lanes of 1360 and a 21-byte tail; 100003 lanes of 33328 and a 19-byte
  // tail.
  for (size_t n : {size_t(3071), size_t(3072), size_t(3073), size_t(4096 + 5), size_t(100003)}) {
    EXPECT_EQ(HCrc32(data.data(), n), bitwise(data, n)) << n;
    // With 17 bytes first, the second Update enters the lane path only for 4101 and 100003,
    // starting the first lane from a nonzero CRC.
    HCrc32Running crc;  // a lane split inside a running CRC
    crc.Update(data.data(), 17);
    crc.Update(data.data() + 17, n - 17);
    EXPECT_EQ(crc.Value(), bitwise(data, n)) << n;
  }
}

TEST(HSm3, Gbt32905Examples) {
  EXPECT_EQ(HHexUpper(HSm3::Of("abc", 3)), "66C7F0F462EEEDD9D1F2D46BDC10E4E24167C4875CF2F7A2297DA02B8F4BA8E0");
  std::string abcd;
  for (int i = 0; i < 16; ++i) abcd += "abcd";
  // The 64-byte input fills exactly one block, so padding and length go into a second block.
  EXPECT_EQ(HHexUpper(HSm3::Of(abcd.data(), abcd.size())),
            "DEBE9FF92275B8A138604889C18E5A4D6FDB70E5387E5765293DCBA39C0C5732");
}

TEST(HSm3, PiecewiseUpdatesMatchOneCall) {
  const auto data = Pattern(777);
  const auto whole = HSm3::Of(data);
  for (size_t split : {1u, 55u, 56u, 64u, 700u}) {
    HSm3 sm3;
    sm3.Update(data.data(), split);
    sm3.Update(data.data() + split, data.size() - split);
    EXPECT_EQ(sm3.Finish(), whole) << split;
  }
}

TEST(HHex, UpperCasePairsAndParse) {
  const uint8_t bytes[] = {0x00, 0x0f, 0xa5, 0xff};
  EXPECT_EQ(HHexUpper(bytes), "000FA5FF");
  EXPECT_EQ(HHexParse("000fA5Ff"), std::vector<uint8_t>(bytes, bytes + 4));
  // Odd length and non-hex characters are both rejected, while mixed case parses.
  EXPECT_FALSE(HHexParse("abc"));
  EXPECT_FALSE(HHexParse("0g"));
}

}  // namespace
