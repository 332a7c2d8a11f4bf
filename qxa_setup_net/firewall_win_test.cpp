#include "qxa_setup_net/firewall.h"

#include <gtest/gtest.h>
#include <windows.h>
#include <objbase.h>

#include <thread>

#include "hsysinfo.h"

namespace {

const HString kRule(u"VantorqAgent Net Installer");

TEST(FirewallOpen, MissingPathOrNameIsRefusedBeforeCom) {
  EXPECT_EQ(FirewallOpen(HString(), kRule), kFirewallMissingArgs);
  EXPECT_EQ(FirewallOpen(HSysInfo::GetModulePath(), HString()), kFirewallMissingArgs);
}

// The firewall step runs on the worker thread: it must leave that thread's COM state as it
// found it, whether COM was not initialised or initialised in another apartment.
TEST(FirewallOpen, LeavesTheThreadsComStateAsItWas) {
  int result = 1;
  HRESULT after = E_FAIL;
  std::thread([&] {
    result = FirewallOpen(HSysInfo::GetModulePath(), kRule);
    after = CoInitializeEx(nullptr, COINIT_MULTITHREADED);  // S_OK only when nothing was left behind
    if (SUCCEEDED(after)) CoUninitialize();
  }).join();
  EXPECT_EQ(result, kFirewallOk);
  EXPECT_EQ(after, S_OK);

  HRESULT still = E_FAIL;
  std::thread([&] {
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
    result = FirewallOpen(HSysInfo::GetModulePath(), kRule);  // apartment mismatch is no failure
    still = CoInitializeEx(nullptr, COINIT_MULTITHREADED);   // S_FALSE: still initialised
    if (SUCCEEDED(still)) CoUninitialize();
    CoUninitialize();
  }).join();
  EXPECT_EQ(result, kFirewallOk);
  EXPECT_EQ(still, S_FALSE);
}

}  // namespace
