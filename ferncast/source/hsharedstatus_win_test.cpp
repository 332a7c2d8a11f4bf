/*
 * Exercises the region client against real global mappings made by this process. It covers an
 * absent region and each header failure. It reads a valid region live while its switch byte
 * changes and checks the companion objects under their global names. It also checks that the
 * process log's gate follows the switch byte in a region under the agent's own name.
 */
#include "hsharedstatus.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>

#include "hlog.h"
#include "hnamedobject.h"
#include "hsysinfo.h"
#include "test_tempdir.h"

namespace {

// A region as the agent creates it, made by this test process.
class AgentRegion {
 public:
  // Creates a pagefile-backed read-write mapping of size bytes under the global name and writes
  // the header: the number, a 1 and the marker with its zero. view stays null if any step fails.
  AgentRegion(const HString& name, size_t size = SharedStatusRegion::kRegionSize) {
    HString full = HNamedObject::GlobalName(name);
    mapping_ = CreateFileMappingW(INVALID_HANDLE_VALUE,
                                  static_cast<SECURITY_ATTRIBUTES*>(HNamedObject::SecurityAttributes()),
                                  PAGE_READWRITE, 0, static_cast<DWORD>(size), full.wstr());
    if (mapping_) view_ = static_cast<unsigned char*>(MapViewOfFile(mapping_, FILE_MAP_ALL_ACCESS, 0, 0, 0));
    if (!view_) return;
    const uint32_t number = SharedStatusRegion::kHeaderNumber, one = 1;
    std::memcpy(view_, &number, 4);
    std::memcpy(view_ + 4, &one, 4);
    std::memcpy(view_ + 8, u"&^@*#&#*@^&", SharedStatusRegion::kMarkerBytes);
  }
  ~AgentRegion() {
    if (view_) UnmapViewOfFile(view_);
    if (mapping_) CloseHandle(mapping_);
  }
  unsigned char* view() { return view_; }

 private:
  HANDLE mapping_ = nullptr;
  unsigned char* view_ = nullptr;
};

// The process id plus a per-process counter keeps names apart between cases and between test
// processes running at the same time.
HString UniqueName(const char16_t* stem) {
  static int serial = 0;
  return HString(stem) + HString(static_cast<uint32_t>(GetCurrentProcessId())) + HString(u"_") +
         HString(++serial);
}

TEST(SharedStatusRegionWin, AbsentRegion) {
  SharedStatusRegion client(UniqueName(u"absent_"), "{lock-absent}", "{signal-absent}");
  EXPECT_EQ(client.Region(), nullptr);
  // Region reports the failure through LastResult, which gives kNoMapping because no mapping with
  // this name exists.
  EXPECT_EQ(client.LastResult(), SharedStatusRegion::kNoMapping);
  EXPECT_FALSE(client.DebugLogSwitch());
}

TEST(SharedStatusRegionWin, HeaderChecksOnARealMapping) {
  struct Case { const char* what; int result; };
  const Case cases[] = {{"marker", SharedStatusRegion::kBadMarker},
                        {"number", SharedStatusRegion::kBadNumber},
                        {"short", SharedStatusRegion::kTooSmall}};
  for (const auto& c : cases) {
    const HString name = UniqueName(u"bad_");
    const bool is_short = std::strcmp(c.what, "short") == 0;
    // kDebugLogSwitchOffset is far below kRegionSize, so even rounded up to whole pages the view
    // stays too small.
    AgentRegion region(name, is_short ? SharedStatusRegion::kDebugLogSwitchOffset : SharedStatusRegion::kRegionSize);
    ASSERT_NE(region.view(), nullptr);
    // Offset 18 is the low byte of marker unit 5.
    if (std::strcmp(c.what, "marker") == 0) region.view()[8 + 2 * 5] = '%';  // one character differs
    if (std::strcmp(c.what, "number") == 0) {
      const uint32_t bad = 4292870144u + 1000u;  // + 2,097,152 wraps to 1,000
      std::memcpy(region.view(), &bad, 4);
    }
    SharedStatusRegion client(name, "{lock-bad}", "{signal-bad}");
    EXPECT_EQ(client.Region(), nullptr) << c.what;
    EXPECT_EQ(client.LastResult(), c.result) << c.what;
  }
}

TEST(SharedStatusRegionWin, ValidRegionIsReadLive) {
  const HString name = UniqueName(u"good_");
  SharedStatusRegion client(name, "{lock-good}", "{signal-good}");
  // A failed open stores no view, so the next Region call opens again.
  EXPECT_EQ(client.Region(), nullptr);  // not there yet

  AgentRegion region(name);
  ASSERT_NE(region.view(), nullptr);
  const unsigned char* view = client.Region();  // found once it exists
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(client.LastResult(), 0);
  EXPECT_EQ(std::memcmp(view, region.view(), 32), 0);
  EXPECT_FALSE(client.DebugLogSwitch());
  // The test writes through its own read-write view, and the client's read-only view of the same
  // mapping sees the change without reopening.
  region.view()[SharedStatusRegion::kDebugLogSwitchOffset] = 1;
  EXPECT_TRUE(client.DebugLogSwitch());
  EXPECT_EQ(client.Region(), view);  // the view is kept
  region.view()[SharedStatusRegion::kDebugLogSwitchOffset] = 0;
  EXPECT_FALSE(client.DebugLogSwitch());

  // The companions exist under their global names.
  HANDLE lock = OpenMutexA(SYNCHRONIZE, FALSE, "Global\\{lock-good}");
  HANDLE signal = OpenEventA(SYNCHRONIZE, FALSE, "Global\\{signal-good}");
  EXPECT_NE(lock, nullptr);
  EXPECT_NE(signal, nullptr);
  if (lock) CloseHandle(lock);
  if (signal) CloseHandle(signal);
}

// The process log's gate follows the agent's switch byte in its own region.
TEST(SharedStatusRegionWin, SwitchByteOpensTheLogGate) {
  HSysInfo::InstallLogGateSources();  // other tests may have replaced the sources
  TestTempDir dir;
  HLog log;
  ASSERT_EQ(log.SetLocation(dir.Str(), HString(u"gate")), 0);
  ASSERT_TRUE(log.GateActive());
  // The expectations below hold only when there is no enable mark, so the test is skipped when one
  // exists.
  if (log.MarkPresent()) GTEST_SKIP() << "an enable mark exists on this machine";

  // Begins a level-3 line, reads whether it is enabled and commits it, so each call samples the
  // gate once.
  auto enabled = [&log] {
    auto line = log.Begin(3, HString(u"gate_test.cpp"), 1);
    bool on = line->IsEnabled();
    log.Commit(std::move(line));
    return on;
  };
  EXPECT_FALSE(enabled());  // no region

  // Uses kRegionName, the name the process-wide Instance() opens, rather than a unique name.
  AgentRegion region{HString(SharedStatusRegion::kRegionName)};
  ASSERT_NE(region.view(), nullptr);
  EXPECT_FALSE(enabled());  // region with the switch off
  region.view()[SharedStatusRegion::kDebugLogSwitchOffset] = 1;
  EXPECT_TRUE(enabled());
  // Once the gate is open, the log file gate_0.log exists in the test directory.
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "gate_0.log"));
  // The process keeps its view of the region: leave the switch off for later tests.
  region.view()[SharedStatusRegion::kDebugLogSwitchOffset] = 0;
  EXPECT_FALSE(enabled());
}

}  // namespace
