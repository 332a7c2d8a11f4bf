/*
 * Checks the portable rules on hand-built adapter lists and on a captured ipconfig text, so these
 * tests do not depend on the machine's adapters. A table drives the main-address choice case by
 * case, and smaller tables cover the exclusion rule, the wireless rule and the MAC text. The
 * lookups are checked for hits and for near-miss addresses. The parser test reads its input from a
 * testdata folder beside this source and feeds the parsed list back into the main-address choice.
 */
#include "hnetadapter.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

namespace {

HNetAdapter Adapter(const char16_t* mac, const char16_t* description,
                    std::initializer_list<const char16_t*> ips,
                    std::initializer_list<const char16_t*> gateways = {}) {
    HNetAdapter a;
    a.str_mac = HString(mac);
    a.str_description = HString(description);
    a.str_original_description = a.str_description;
    for (const char16_t* ip : ips) a.vt_addresses.push_back({HString(ip), HString(u"255.255.255.0")});
    for (const char16_t* gw : gateways) a.vt_gateways.push_back({HString(gw), HString()});
    return a;
}

// One row of the main-address table: the input list in the system's order, then the expected ip
// and mac as UTF-8.
struct SelectionCase {
    const char* name;
    std::vector<HNetAdapter> adapters;
    const char* ip;
    const char* mac;
};

TEST(SelectMainAddress, Table) {
    const char16_t* kIntel = u"Intel(R) Ethernet Connection I219-LM";
    const char16_t* kRealtek = u"Realtek PCIe GbE Family Controller";
    const SelectionCase cases[] = {
        {"no adapters", {}, "", ""},
        {"one candidate", {Adapter(u"00:11:22:33:44:55", kIntel, {u"192.168.1.5"})}, "192.168.1.5",
         "00:11:22:33:44:55"},
        {"cable-less only adapter: MAC without IP",
         {Adapter(u"00:11:22:33:44:55", kIntel, {u"0.0.0.0"})}, "", "00:11:22:33:44:55"},
        {"no candidate: first adapter that has a MAC",
         {Adapter(u"", u"WAN Miniport", {u"10.9.9.9"}), Adapter(u"00:AA:00:00:00:01", kIntel, {u""}),
          Adapter(u"00:AA:00:00:00:02", kRealtek, {u"0.0.0.0"})},
         "", "00:AA:00:00:00:01"},
        {"adapter without MAC is no candidate",
         {Adapter(u"", kRealtek, {u"10.0.0.3"}), Adapter(u"00:11:22:33:44:55", kIntel, {u"192.168.1.5"})},
         "192.168.1.5", "00:11:22:33:44:55"},
        {"two physical: the later one",
         {Adapter(u"00:00:00:00:00:01", kIntel, {u"192.168.1.5"}),
          Adapter(u"00:00:00:00:00:02", kRealtek, {u"10.0.0.8"})},
         "10.0.0.8", "00:00:00:00:00:02"},
        {"the first usable IP of the adapter",
         {Adapter(u"00:00:00:00:00:01", kIntel, {u"0.0.0.0", u"", u"192.168.1.5", u"192.168.1.6"})},
         "192.168.1.5", "00:00:00:00:00:01"},
        {"vmware dropped, one left",
         {Adapter(u"00:00:00:00:00:01", kIntel, {u"192.168.1.5"}),
          Adapter(u"00:0C:29:00:00:02", u"VMware Accelerated AMD PCNet Adapter", {u"192.168.197.1"})},
         "192.168.1.5", "00:00:00:00:00:01"},
        {"TAP dropped, one left",
         {Adapter(u"00:FF:00:00:00:09", u"TAP-Win32 Adapter V9", {u"10.8.0.6"}),
          Adapter(u"00:00:00:00:00:01", kIntel, {u"192.168.1.5"}),
          Adapter(u"00:00:00:00:00:02", u"VMWARE virtual nic", {u"172.16.0.1"})},
         "192.168.1.5", "00:00:00:00:00:01"},
        {"all vmware or TAP: the first candidate",
         {Adapter(u"00:00:00:00:00:07", u"no address", {u"0.0.0.0"}),
          Adapter(u"00:0C:29:00:00:01", u"VMware Adapter", {u"0.0.0.0", u"192.168.50.1"}),
          Adapter(u"00:FF:00:00:00:09", u"TAP-Win32 Adapter V9", {u"10.8.0.6"})},
         "192.168.50.1", "00:0C:29:00:00:01"},
        {"Intel virtual adapter loses to a non-virtual one",
         {Adapter(u"00:00:00:00:00:01", kRealtek, {u"192.168.1.5"}),
          Adapter(u"00:00:00:00:00:02", u"Intel Virtual Adapter", {u"10.0.0.8"})},
         "192.168.1.5", "00:00:00:00:00:01"},
        {"all virtual: the first survivor of the vmware step",
         {Adapter(u"00:0C:29:00:00:01", u"VMware Adapter", {u"192.168.50.1"}),
          Adapter(u"00:00:00:00:00:02", u"Intel Virtual Adapter", {u"10.0.0.8"}),
          Adapter(u"00:00:00:00:00:03", u"Some VIRTUAL switch", {u"10.0.0.9"})},
         "10.0.0.8", "00:00:00:00:00:02"},
        {"several non-virtual: the last of them",
         {Adapter(u"00:00:00:00:00:01", kIntel, {u"192.168.1.5"}),
          Adapter(u"00:00:00:00:00:02", kRealtek, {u"10.0.0.8"}),
          Adapter(u"00:00:00:00:00:03", u"Intel Virtual Adapter", {u"10.0.0.9"})},
         "10.0.0.8", "00:00:00:00:00:02"},
    };
    for (const SelectionCase& c : cases) {
        // Both outputs start as stale text, so every row, including "no adapters", also proves
        // that the outputs are cleared.
        HString ip(u"stale"), mac(u"stale");
        HNet::SelectMainAddress(c.adapters, ip, mac);
        EXPECT_EQ(ip.ToUtf8(), c.ip) << c.name;
        EXPECT_EQ(mac.ToUtf8(), c.mac) << c.name;
    }
}

// Only the 00:50:56:C0 host side is excluded by MAC, so another 00:50:56 adapter stays. "Intel
// Virtual Adapter" stays because the virtual words are the longer phrases "Hyper-V Virtual" and
// "Virtual WiFi Miniport". The lowercase "bluetooth" and upper-case "LOOPBACK" rows expect the
// match to ignore case.
TEST(NetAdapterRules, Exclusions) {
    struct Case {
        const char16_t* mac;
        const char16_t* description;
        bool excluded;
    } cases[] = {
        {u"00:50:56:C0:00:08", u"VMware Virtual Ethernet Adapter for VMnet8", true},
        {u"00:50:56:AB:CD:EF", u"VMware Accelerated AMD PCNet Adapter", false},
        {u"0A:00:27:00:00:11", u"VirtualBox Host-Only Ethernet Adapter", true},
        {u"00:15:5D:01:02:03", u"Microsoft Hyper-V Virtual Ethernet Adapter", true},
        {u"00:15:5D:01:02:04", u"Intel Virtual Adapter", false},
        {u"02:00:4C:4F:4F:50", u"Microsoft LOOPBACK Adapter", true},
        {u"00:1A:7D:DA:71:13", u"bluetooth 设备(个人区域网)", true},
        {u"00:1A:7D:DA:71:14", u"Microsoft Virtual WiFi Miniport Adapter", true},
        {u"00:1A:7D:DA:71:15", u"VirtNet Network Adapter #2", true},
        {u"00:1A:7D:DA:71:16", u"Microsoft 托管网络虚拟适配器", true},
        {u"00:1A:7D:DA:71:17", u"Npcap 内核适配器", true},
        {u"00:1A:7D:DA:71:18", u"Microsoft 回环适配器", true},
        {u"00:11:22:33:44:55", u"Intel(R) PRO/1000 MT Network Connection", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(HNet::IsExcludedAdapter(HString(c.mac), HString(c.description)), c.excluded)
            << HString(c.description).ToUtf8();
    }
}

TEST(NetAdapterRules, WirelessDescriptionsAndMacText) {
    EXPECT_TRUE(HNet::IsWirelessDescription(HString(u"Intel(R) Dual Band WIRELESS-AC 8265")));
    EXPECT_TRUE(HNet::IsWirelessDescription(HString(u"Realtek 802.11n NIC")));
    EXPECT_TRUE(HNet::IsWirelessDescription(HString(u"TP-Link wi-fi adapter")));
    EXPECT_TRUE(HNet::IsWirelessDescription(HString(u"USB 无线网卡")));
    EXPECT_FALSE(HNet::IsWirelessDescription(HString(u"Realtek PCIe GbE Family Controller")));

    // Eight bytes are given to show that only the length argument decides. A length of 6 gives
    // upper-case, zero-padded hex such as 0C and 0D, while lengths 8 and 0 give empty text.
    const uint8_t bytes[8] = {0x00, 0x0c, 0x29, 0xab, 0x0d, 0xef, 0x01, 0x02};
    EXPECT_EQ(HNet::FormatMac(bytes, 6).ToUtf8(), "00:0C:29:AB:0D:EF");
    EXPECT_TRUE(HNet::FormatMac(bytes, 8).IsEmpty());
    EXPECT_TRUE(HNet::FormatMac(bytes, 0).IsEmpty());
}

TEST(NetAdapterLookups, ByAddress) {
    std::vector<HNetAdapter> adapters = {
        Adapter(u"00:00:00:00:00:01", u"a", {u"0.0.0.0"}),
        Adapter(u"00:00:00:00:00:02", u"b", {u"192.168.1.5", u"192.168.1.50"}, {u"192.168.1.1", u"192.168.1.2"}),
        Adapter(u"00:00:00:00:00:03", u"c", {u"10.0.0.8"}),
    };
    // The second address gets its own mask, so the lookup must return the matched entry's mask,
    // not the adapter's first one.
    adapters[1].vt_addresses[1].str_mask = HString(u"255.255.0.0");
    HString mac(u"x"), mask(u"x");
    EXPECT_EQ(HNet::FindAdapterByIp(adapters, HString(u"192.168.1.50"), mac, mask), 0);
    EXPECT_EQ(mac.ToUtf8(), "00:00:00:00:00:02");
    EXPECT_EQ(mask.ToUtf8(), "255.255.0.0");
    EXPECT_EQ(HNet::FindGatewayByIp(adapters, HString(u"192.168.1.50")).ToUtf8(), "192.168.1.1");
    // The adapter is found by its address but holds no gateway, so the result is empty text.
    EXPECT_TRUE(HNet::FindGatewayByIp(adapters, HString(u"10.0.0.8")).IsEmpty());

    // Near misses: the trailing space and the prefix fail because the comparison is exact. The
    // empty IP returns before it could match an empty address entry. The outputs are reset to x
    // each time to prove they are cleared on failure.
    for (const char16_t* absent : {u"192.168.1.6", u"192.168.1.5 ", u"", u"192.168.1"}) {
        mac = HString(u"x");
        mask = HString(u"x");
        EXPECT_EQ(HNet::FindAdapterByIp(adapters, HString(absent), mac, mask), -1);
        EXPECT_TRUE(mac.IsEmpty());
        EXPECT_TRUE(mask.IsEmpty());
        EXPECT_TRUE(HNet::FindGatewayByIp(adapters, HString(absent)).IsEmpty());
    }
}

// The file is located through __FILE__ in the testdata folder beside this source. A missing file
// yields empty text, which the caller's length assertion then reports.
HString ReadFixture(const char* name) {
    std::string path = __FILE__;
    path = path.substr(0, path.find_last_of("/\\") + 1) + "testdata/" + name;
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return HString::FromBytes(bytes);
}

TEST(ParseIpconfigText, CapturedEnglishOutput) {
    HString text = ReadFixture("ipconfig_all_en.txt");
    ASSERT_GT(text.Length(), 1000);
    std::vector<HNetAdapter> adapters;
    // The return value counts only the adapters kept after the MAC filter, and it must equal what
    // was appended to the empty list.
    EXPECT_EQ(HNet::ParseIpconfigText(text, adapters), 3);
    ASSERT_EQ(adapters.size(), 3u);

    const HNetAdapter& lan = adapters[0];
    EXPECT_EQ(lan.str_description.ToUtf8(), "Intel(R) PRO/1000 MT Network Connection");
    // The dashes of ipconfig's Physical Address become colons. A 00:0C:29 MAC is kept because only
    // 00:50:56: is filtered.
    EXPECT_EQ(lan.str_mac.ToUtf8(), "00:0C:29:3A:7B:11");
    EXPECT_TRUE(lan.b_dhcp_enabled);
    ASSERT_EQ(lan.vt_addresses.size(), 1u);
    EXPECT_EQ(lan.vt_addresses[0].str_ip.ToUtf8(), "192.168.1.5");
    EXPECT_EQ(lan.vt_addresses[0].str_mask.ToUtf8(), "255.255.255.0");
    ASSERT_EQ(lan.vt_gateways.size(), 1u);
    EXPECT_EQ(lan.vt_gateways[0].str_ip.ToUtf8(), "192.168.1.1");
    ASSERT_EQ(lan.vt_dhcp_servers.size(), 1u);
    EXPECT_EQ(lan.vt_dhcp_servers[0].str_ip.ToUtf8(), "192.168.1.1");

    // Both 00:50:56: adapters are gone; the multi-homed one keeps its address pairs.
    const HNetAdapter& second = adapters[1];
    EXPECT_EQ(second.str_mac.ToUtf8(), "00:1A:A0:C4:52:9E");
    EXPECT_FALSE(second.b_dhcp_enabled);
    ASSERT_EQ(second.vt_addresses.size(), 2u);
    EXPECT_EQ(second.vt_addresses[1].str_ip.ToUtf8(), "10.1.0.7");
    EXPECT_EQ(second.vt_addresses[1].str_mask.ToUtf8(), "255.255.0.0");
    EXPECT_TRUE(second.vt_gateways.empty());

    // The PPP and tunnel sections after it must not leak into the wireless adapter.
    const HNetAdapter& wifi = adapters[2];
    EXPECT_EQ(wifi.str_mac.ToUtf8(), "00:1B:77:12:34:56");
    EXPECT_EQ(wifi.str_description.ToUtf8(), "Intel(R) PRO/Wireless 3945ABG Network Connection");
    // b_wireless comes from the description, whose "Wireless" word matches the wireless rule.
    EXPECT_TRUE(wifi.b_wireless);
    EXPECT_TRUE(wifi.vt_addresses.empty());
    EXPECT_TRUE(wifi.vt_gateways.empty());

    HString ip, mac;
    HNet::SelectMainAddress(adapters, ip, mac);
    // The wireless adapter holds no address and is no candidate, so the rule chooses between the
    // other two and takes the multi-homed adapter's first usable address, not 10.1.0.7.
    EXPECT_EQ(ip.ToUtf8(), "10.0.0.7");
    EXPECT_EQ(mac.ToUtf8(), "00:1A:A0:C4:52:9E");
}

TEST(ParseIpconfigText, NothingUsable) {
    std::vector<HNetAdapter> adapters;
    // Each call appends to the same list, so the final emptiness check covers all three inputs.
    EXPECT_EQ(HNet::ParseIpconfigText(HString(), adapters), 0);
    // Text before any adapter header is ignored, because in_adapter starts false.
    EXPECT_EQ(HNet::ParseIpconfigText(HString(u"\r\nWindows IP Configuration\r\n\r\n"), adapters), 0);
    // The section is read and gets a description, but without a Physical Address line its empty
    // MAC drops it.
    EXPECT_EQ(HNet::ParseIpconfigText(HString(u"Ethernet adapter X:\r\n  Description . : no mac\r\n"), adapters), 0);
    EXPECT_TRUE(adapters.empty());
}

}  // namespace
