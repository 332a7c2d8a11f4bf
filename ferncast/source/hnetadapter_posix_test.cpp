/*
 * Runs against the machine's real interfaces, so it checks only shapes: every listed adapter has a
 * name, an index, a 17-character or empty MAC, and no loopback address.
 */
#include "hnetadapter.h"

#include <gtest/gtest.h>

namespace {

TEST(NetAdapterPosix, ListLeavesOutLoopbackAndFeedsTheLookups) {
    std::vector<HNetAdapter> adapters;
    ASSERT_EQ(HNet::GetAdapterList(adapters), 0);
    for (const HNetAdapter& a : adapters) {
        EXPECT_FALSE(a.str_name.IsEmpty());
        EXPECT_GT(a.i_index, 0);
        EXPECT_TRUE(a.str_mac.IsEmpty() || a.str_mac.Length() == 17) << a.str_mac.ToUtf8();
        for (const HNetAddress& address : a.vt_addresses) EXPECT_NE(address.str_ip.ToUtf8(), "127.0.0.1");
    }
    HString ip, mac;
    HNet::GetMainAddress(ip, mac);
    // A main address, when there is one, must lead back to the same MAC through the lookup.
    if (!ip.IsEmpty()) {
        HString found_mac, mask;
        EXPECT_EQ(HNet::GetAdapterByIp(ip, found_mac, mask), 0);
        EXPECT_EQ(found_mac.ToUtf8(), mac.ToUtf8());
        EXPECT_FALSE(mask.IsEmpty());
    }
}

}  // namespace
