/*
 * Windows tests that run against the live machine: one checks the adapter list and the
 * main-address lookups, the others check the socket helpers. The adapter test lists the adapters
 * once and checks each entry. It then requires GetMainAddress to agree with SelectMainAddress
 * applied to that same list, and the by-IP lookups to find the same adapter. The socket tests
 * build real loopback TCP connections through ConnectLoopback and compare the local end the
 * library reports. They also resolve names that must answer without an outside DNS server.
 */
#include "hnetadapter.h"
#include "hnetsock.h"

#include <gtest/gtest.h>

#include <winsock2.h>
#include <ws2tcpip.h>

namespace {

// A MAC of 17 characters is six two-digit groups plus five separators; an adapter with no MAC may
// leave it empty.
TEST(NetAdapterWin, ListHoldsOnlyListedKindsOfAdapters) {
    std::vector<HNetAdapter> adapters;
    ASSERT_EQ(HNet::GetAdapterList(adapters), 0);
    for (const HNetAdapter& a : adapters) {
        // Tags every failure below with the adapter's original description, so a failing entry can
        // be told apart.
        SCOPED_TRACE(a.str_original_description.ToUtf8());
        EXPECT_FALSE(HNet::IsExcludedAdapter(a.str_mac, a.str_original_description));
        EXPECT_TRUE(a.str_mac.IsEmpty() || a.str_mac.Length() == 17) << a.str_mac.ToUtf8();
        EXPECT_FALSE(a.str_name.IsEmpty());
        EXPECT_FALSE(a.str_description.IsEmpty());
        EXPECT_FALSE(a.vt_addresses.empty());  // the system always lists one entry, maybe 0.0.0.0
        for (const HNetAddress& address : a.vt_addresses) EXPECT_NE(address.str_ip.ToUtf8(), "127.0.0.1");
        for (const HNetAddress& gateway : a.vt_gateways) EXPECT_FALSE(gateway.str_ip.IsEmpty());
        for (const HNetAddress& dns : a.vt_dns_servers) EXPECT_FALSE(dns.str_ip.IsEmpty());
        // Only one direction is checked: a wireless-looking description implies b_wireless, but
        // b_wireless may be set for other descriptions too.
        if (HNet::IsWirelessDescription(a.str_description)) {
            EXPECT_TRUE(a.b_wireless);
        }
    }

    // The main address is one that the list carries, and the lookups find its adapter.
    HString ip, mac;
    HNet::GetMainAddress(ip, mac);
    HString expected_ip, expected_mac;
    // SelectMainAddress runs on the list fetched above, so the comparison relies on the adapters
    // not changing between the two enumerations.
    HNet::SelectMainAddress(adapters, expected_ip, expected_mac);
    EXPECT_EQ(ip.ToUtf8(), expected_ip.ToUtf8());
    EXPECT_EQ(mac.ToUtf8(), expected_mac.ToUtf8());
    // An empty ip means no main address was chosen, and the lookups are skipped.
    if (!ip.IsEmpty()) {
        HString found_mac, mask;
        EXPECT_EQ(HNet::GetAdapterByIp(ip, found_mac, mask), 0);
        EXPECT_EQ(found_mac.ToUtf8(), mac.ToUtf8());
        EXPECT_FALSE(mask.IsEmpty());
        EXPECT_EQ(HNet::GetGatewayByIp(ip).ToUtf8(), HNet::FindGatewayByIp(adapters, ip).ToUtf8());
    }
    // The outputs start as "x" so the test can see that a failed lookup clears them instead of
    // leaving them as they were.
    HString none_mac(u"x"), none_mask(u"x");
    EXPECT_EQ(HNet::GetAdapterByIp(HString(u"203.0.113.254"), none_mac, none_mask), -1);
    EXPECT_TRUE(none_mac.IsEmpty());
    EXPECT_TRUE(none_mask.IsEmpty());
}

// A connected loopback pair; returns the client socket or INVALID_SOCKET.
SOCKET ConnectLoopback(int family, SOCKET& listener, int& port) {
    listener = socket(family, SOCK_STREAM, IPPROTO_TCP);
    if (listener == INVALID_SOCKET) return INVALID_SOCKET;
    // The zeroed storage leaves the port at 0, so bind takes any free port; getsockname then
    // overwrites address with the chosen one, which connect targets.
    sockaddr_storage address{};
    int length = 0;
    if (family == AF_INET) {
        auto* v4 = reinterpret_cast<sockaddr_in*>(&address);
        v4->sin_family = AF_INET;
        v4->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        length = sizeof(*v4);
    } else {
        auto* v6 = reinterpret_cast<sockaddr_in6*>(&address);
        v6->sin6_family = AF_INET6;
        v6->sin6_addr = in6addr_loopback;
        length = sizeof(*v6);
    }
    if (bind(listener, reinterpret_cast<sockaddr*>(&address), length) != 0 || listen(listener, 1) != 0 ||
        getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        return INVALID_SOCKET;
    }
    port = ntohs(family == AF_INET ? reinterpret_cast<sockaddr_in*>(&address)->sin_port
                                   : reinterpret_cast<sockaddr_in6*>(&address)->sin6_port);
    SOCKET client = socket(family, SOCK_STREAM, IPPROTO_TCP);
    // Connect completes against the listen backlog of 1 without any accept call.
    if (client == INVALID_SOCKET || connect(client, reinterpret_cast<sockaddr*>(&address), length) != 0) {
        return INVALID_SOCKET;
    }
    return client;
}

TEST(NetSocketWin, LocalAddressOfLoopbackConnections) {
    ASSERT_EQ(HNet::StartSockets(), 0);
    // Once started, StartSockets returns 0 at once without calling WSAStartup again.
    EXPECT_EQ(HNet::StartSockets(), 0);
    SOCKET listener = INVALID_SOCKET;
    int port = 0;
    SOCKET client = ConnectLoopback(AF_INET, listener, port);
    ASSERT_NE(client, INVALID_SOCKET);
    HString ip;
    int local_port = 0;
    EXPECT_EQ(HNet::GetSocketLocalAddress(client, ip, local_port), 0);
    EXPECT_EQ(ip.ToUtf8(), "127.0.0.1");
    EXPECT_GT(local_port, 0);
    // The client's ephemeral port must differ from the listener's, which shows that the client's
    // own end was read and not its peer's.
    EXPECT_NE(local_port, port);
    closesocket(client);
    closesocket(listener);

    client = ConnectLoopback(AF_INET6, listener, port);
    // Without an IPv6 loopback, ConnectLoopback returns INVALID_SOCKET and this half is skipped.
    if (client != INVALID_SOCKET) {
        EXPECT_EQ(HNet::GetSocketLocalAddress(client, ip, local_port), 0);
        EXPECT_EQ(ip.ToUtf8(), "0000:0000:0000:0000:0000:0000:0000:0001");
        closesocket(client);
    }
    if (listener != INVALID_SOCKET) closesocket(listener);

    // getsockname fails on an invalid handle, and the output string must still come back cleared.
    EXPECT_EQ(HNet::GetSocketLocalAddress(INVALID_SOCKET, ip, local_port), -1);
    EXPECT_TRUE(ip.IsEmpty());
}

TEST(NetSocketWin, NamesTheDnsCannotAnswerStillResolve) {
    std::vector<HString> ips;
    EXPECT_EQ(HNet::ResolveHostName(HString(u"localhost"), ips), 0);
    ASSERT_FALSE(ips.empty());
    // rfind at position 0 is a starts-with test, so any 127.x address passes.
    EXPECT_EQ(ips[0].ToUtf8().rfind("127.", 0), 0u);
    EXPECT_EQ(HNet::ResolveHostName(HString(u"127.0.0.1"), ips), 0);
    ASSERT_FALSE(ips.empty());
    EXPECT_EQ(ips[0].ToUtf8(), "127.0.0.1");
    // An empty name means this machine's own host name and goes straight to the standard resolver.
    EXPECT_EQ(HNet::ResolveHostName(HString(), ips), 0);  // this machine's own name
    EXPECT_FALSE(ips.empty());
}

}  // namespace
