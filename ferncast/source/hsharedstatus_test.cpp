/*
 * Tests CheckHeader on in-memory copies of the agent's region. A well-formed header passes, the
 * number check wraps modulo 2^32, any changed marker byte is rejected, and short or null views are
 * rejected.
 */
#include "hsharedstatus.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// A region as the agent fills it.
std::vector<unsigned char> AgentRegion(uint32_t number = SharedStatusRegion::kHeaderNumber) {
  std::vector<unsigned char> region(SharedStatusRegion::kRegionSize, 0xCC);
  std::memcpy(region.data(), &number, 4);
  const uint32_t one = 1;
  // Offset 4 holds a 1, which CheckHeader does not read.
  std::memcpy(region.data() + 4, &one, 4);
  const char16_t marker[] = u"&^@*#&#*@^&";
  static_assert(sizeof(marker) == SharedStatusRegion::kMarkerBytes);
  // Writes twelve UTF-16 units, eleven characters and the zero, each low byte first, at offsets 8
  // through 31.
  for (size_t i = 0; i < 12; ++i) {
    region[8 + 2 * i] = static_cast<unsigned char>(marker[i] & 0xFF);
    region[9 + 2 * i] = static_cast<unsigned char>(marker[i] >> 8);
  }
  return region;
}

TEST(SharedStatusHeader, AgentRegionPasses) {
  auto region = AgentRegion();
  EXPECT_EQ(SharedStatusRegion::CheckHeader(region.data(), region.size()), 0);
}

TEST(SharedStatusHeader, NumberCheckWrapsInUnsigned32Bit) {
  // number + 2,097,152 (mod 2^32) must be at least 264,623: only the numbers just below
  // 2^32 - 2,097,152 + 264,623 fail.
  struct Case { uint32_t number; int result; };
  // Traces: 0 sums to 2,097,152 and passes; 0xFFFFFFFF wraps to 2,097,151 and passes;
  // 4,292,870,144 wraps to 0 and is rejected, while 4,292,870,143 reaches 0xFFFFFFFF and passes.
  const Case cases[] = {{0, 0},
                        {264623, 0},
                        {0xFFFFFFFFu, 0},
                        {4292870144u, SharedStatusRegion::kBadNumber},           // sum 0
                        {4292870144u + 264622u, SharedStatusRegion::kBadNumber},  // sum 264,622
                        {4292870144u + 264623u, 0},
                        {4292870143u, 0}};
  for (const auto& c : cases) {
    auto region = AgentRegion(c.number);
    EXPECT_EQ(SharedStatusRegion::CheckHeader(region.data(), region.size()), c.result) << c.number;
  }
}

TEST(SharedStatusHeader, MarkerMustMatchExactly) {
  for (size_t offset : {8u, 18u, 30u, 31u}) {  // first unit, a middle one, the zero terminator
    auto region = AgentRegion();
    // Flipping the lowest bit changes that one byte and nothing else.
    region[offset] ^= 0x01;
    EXPECT_EQ(SharedStatusRegion::CheckHeader(region.data(), region.size()),
              SharedStatusRegion::kBadMarker) << offset;
  }
}

TEST(SharedStatusHeader, ShortOrMissingRegionIsRejected) {
  auto region = AgentRegion();
  // Being one byte short of kRegionSize is enough to be rejected, before the number or marker is
  // read.
  EXPECT_EQ(SharedStatusRegion::CheckHeader(region.data(), SharedStatusRegion::kRegionSize - 1),
            SharedStatusRegion::kTooSmall);
  EXPECT_EQ(SharedStatusRegion::CheckHeader(region.data(), 4096), SharedStatusRegion::kTooSmall);
  EXPECT_EQ(SharedStatusRegion::CheckHeader(nullptr, 0), SharedStatusRegion::kTooSmall);
}

}  // namespace
