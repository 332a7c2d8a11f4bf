/*
 * Table-driven tests for the pure version logic of HOsInfo, which need no real system. They cover
 * FamilyOf against platform and version triples, and FromReported's choice between the reported
 * numbers and the environment block. They also cover IsSupportedForInstall over records built
 * through FromReported.
 */
#include "hosinfo.h"

#include <gtest/gtest.h>

namespace {

TEST(HOsInfoFamily, Table) {
  // The expected family is the numeric value of the kHOsFamily constants, with 0 meaning unknown.
  struct Case { int platform, major, minor, family; };
  const Case cases[] = {
      {kHOsPlatformWin9x, 4, 0, 1},  {kHOsPlatformWin9x, 4, 10, 2}, {kHOsPlatformWin9x, 4, 90, 3},
      {kHOsPlatformWin9x, 4, 3, 0},  {kHOsPlatformWin9x, 5, 0, 0},  // 9x codes only for 4.x
      {kHOsPlatformNT, 3, 51, 4},    {kHOsPlatformNT, 4, 0, 4},     {kHOsPlatformNT, 0, 0, 4},
      {kHOsPlatformNT, 5, 0, 5},     {kHOsPlatformNT, 5, 1, 6},     {kHOsPlatformNT, 5, 2, 7},
      {kHOsPlatformNT, 5, 3, 0},     {kHOsPlatformNT, 6, 0, 8},     {kHOsPlatformNT, 6, 1, 9},
      {kHOsPlatformNT, 6, 2, 10},    {kHOsPlatformNT, 6, 3, 11},    {kHOsPlatformNT, 6, 4, 12},
      {kHOsPlatformNT, 6, 5, 0},     {kHOsPlatformNT, 10, 0, 13},   {kHOsPlatformNT, 10, 1, 0},
      {kHOsPlatformNT, 11, 0, 0},    {kHOsPlatformWin9x, 6, 1, 0},  // NT versions on the 9x line
      {0, 10, 0, 0},                 {3, 6, 1, 0},                  // unknown platforms
  };
  for (const auto& c : cases) {
    // The message names the platform and version, so a failing row can be identified.
    EXPECT_EQ(HOsInfo::FamilyOf(c.platform, c.major, c.minor), c.family)
        << "platform " << c.platform << " " << c.major << "." << c.minor;
  }
}

TEST(HOsInfoReported, SixTwoAndZeroTakeTheEnvironmentBlock) {
  // The block holds a different version than the one reported, so each result shows which source
  // was used.
  const HOsVersionNumbers block{kHOsPlatformNT, 10, 0, 19045};
  // Windows 10 without a manifest naming it reports 6.2.9200.
  HOsInfo win10 = HOsInfo::FromReported({kHOsPlatformNT, 6, 2, 9200}, block);
  EXPECT_EQ(win10.family, kHOsFamilyWin10);
  EXPECT_EQ(win10.major, 10);
  EXPECT_EQ(win10.minor, 0);
  EXPECT_EQ(win10.build, 19045);

  // A reported 0.0 also defers to the block, so the family comes out as Win10.
  HOsInfo zero = HOsInfo::FromReported({kHOsPlatformNT, 0, 0, 0}, block);
  EXPECT_EQ(zero.family, kHOsFamilyWin10);

  // A genuine Windows 8 has 6.2 in both places.
  HOsInfo win8 = HOsInfo::FromReported({kHOsPlatformNT, 6, 2, 9200}, {kHOsPlatformNT, 6, 2, 9200});
  // With 6.2 in both sources, the block is still consulted but yields the same Win8 result.
  EXPECT_EQ(win8.family, kHOsFamilyWin8);
}

TEST(HOsInfoReported, OtherVersionsIgnoreTheEnvironmentBlock) {
  const HOsVersionNumbers block{kHOsPlatformNT, 10, 0, 19045};
  // 6.1, 6.3 and 5.1 do not trigger the fallback, so the 10.0 block must have no effect.
  for (auto v : {HOsVersionNumbers{kHOsPlatformNT, 6, 1, 7601}, HOsVersionNumbers{kHOsPlatformNT, 6, 3, 9600},
                 HOsVersionNumbers{kHOsPlatformNT, 5, 1, 2600}}) {
    HOsInfo info = HOsInfo::FromReported(v, block);
    EXPECT_EQ(info.major, v.major);
    EXPECT_EQ(info.minor, v.minor);
    EXPECT_EQ(info.build, v.build);
    EXPECT_EQ(info.family, HOsInfo::FamilyOf(v.platform, v.major, v.minor));
  }
}

TEST(HOsInfoSupport, Win2000AndOlderAreRefused) {
  struct Case { int platform, major, minor; bool supported; };
  const Case cases[] = {{kHOsPlatformNT, 5, 0, false}, {kHOsPlatformNT, 4, 0, false},
                        {kHOsPlatformWin9x, 4, 90, false}, {kHOsPlatformNT, 5, 1, true},
                        {kHOsPlatformNT, 10, 0, true}, {kHOsPlatformNT, 11, 0, true}};
  for (const auto& c : cases) {
    // The block is empty, but none of these rows is 6.2 or major 0, so it is never used. 11.0 gets
    // family 0 yet passes, because only the Win2000 family and majors below 5 are refused.
    HOsInfo info = HOsInfo::FromReported({c.platform, c.major, c.minor, 1}, {});
    EXPECT_EQ(info.IsSupportedForInstall(), c.supported) << c.major << "." << c.minor;
  }
}

}  // namespace
