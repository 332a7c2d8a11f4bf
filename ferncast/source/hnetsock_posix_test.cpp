/*
 * POSIX tests for the socket helpers, using real loopback connections and local name resolution.
 * ConnectLoopback builds a listener on a system-chosen port and a client connected to it. The
 * first test checks that GetSocketLocalAddress reports the client's own end, for IPv4 and, where
 * the host has it, for IPv6. The second test resolves localhost, a literal address and a name that
 * cannot exist, checking both the addresses and the return codes.
 */
#include "hnetsock.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// A connected loopback pair of the given family; returns the client descriptor and the
// listener's port, or -1.
int ConnectLoopback(int family, int& listener, int& port) {
    listener = socket(family, SOCK_STREAM, 0);
    if (listener < 0) return -1;
    sockaddr_storage address{};
    // Set per family below; getsockname then updates it with the length it actually wrote.
    socklen_t length = 0;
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
    // Port 0 from the zeroed storage lets bind choose a free port; getsockname writes that port
    // back into address, which connect reuses.
    if (bind(listener, reinterpret_cast<sockaddr*>(&address), length) != 0 || listen(listener, 1) != 0 ||
        getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        return -1;
    }
    port = ntohs(family == AF_INET ? reinterpret_cast<sockaddr_in*>(&address)->sin_port
                                   : reinterpret_cast<sockaddr_in6*>(&address)->sin6_port);
    int client = socket(family, SOCK_STREAM, 0);
    if (client < 0 || connect(client, reinterpret_cast<sockaddr*>(&address), length) != 0) return -1;
    return client;
}

TEST(NetSocket, LocalAddressOfLoopbackConnections) {
    // There is nothing to start on POSIX, but the call must still report 0 so that callers can
    // make it unconditionally.
    EXPECT_EQ(HNet::StartSockets(), 0);
    int listener = -1, port = 0;
    int client = ConnectLoopback(AF_INET, listener, port);
    ASSERT_GE(client, 0);
    HString ip;
    int local_port = 0;
    EXPECT_EQ(HNet::GetSocketLocalAddress(static_cast<uintptr_t>(client), ip, local_port), 0);
    EXPECT_EQ(ip.ToUtf8(), "127.0.0.1");
    EXPECT_GT(local_port, 0);
    // A client port that differs from the listener's shows that the client's local end was
    // reported.
    EXPECT_NE(local_port, port);
    close(client);
    close(listener);

    client = ConnectLoopback(AF_INET6, listener, port);
    if (client >= 0) {  // hosts without IPv6 loopback skip this half
        EXPECT_EQ(HNet::GetSocketLocalAddress(static_cast<uintptr_t>(client), ip, local_port), 0);
        EXPECT_EQ(ip.ToUtf8(), "0000:0000:0000:0000:0000:0000:0000:0001");
        close(client);
    }
    if (listener >= 0) close(listener);

    // 123456 is used as a descriptor number the test process is not expected to have open, so
    // getsockname fails and the output must be cleared.
    EXPECT_EQ(HNet::GetSocketLocalAddress(static_cast<uintptr_t>(123456), ip, local_port), -1);
    EXPECT_TRUE(ip.IsEmpty());
}

TEST(NetSocket, ResolveLocalNames) {
    std::vector<HString> ips;
    EXPECT_EQ(HNet::ResolveHostName(HString(u"localhost"), ips), 0);
    ASSERT_FALSE(ips.empty());
    EXPECT_EQ(ips[0].ToUtf8().rfind("127.", 0), 0u);
    EXPECT_EQ(HNet::ResolveHostName(HString(u"127.0.0.1"), ips), 0);
    // A literal address comes back exactly once, because the duplicate check drops repeats.
    ASSERT_EQ(ips.size(), 1u);
    EXPECT_EQ(ips[0].ToUtf8(), "127.0.0.1");
    // The .invalid top-level name is reserved never to resolve, so the call gives -1 and leaves
    // the list empty, since it was cleared at the start.
    EXPECT_EQ(HNet::ResolveHostName(HString(u"no-such-host.invalid"), ips), -1);
    EXPECT_TRUE(ips.empty());
}

}  // namespace
