/*
 * Windows test sockets over Winsock: blocking IPv4 TCP on loopback. Raw and Wrap convert between
 * SOCKET and the Socket integer, and INVALID_SOCKET becomes kInvalid. HNet::StartSockets is called
 * before a socket is created in both Listen and Connect.
 */
#include "test_socket.h"

#include <winsock2.h>

#include "hnetsock.h"

namespace testsock {

namespace {
sockaddr_in Loopback(int port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<u_short>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}
SOCKET Raw(Socket s) { return static_cast<SOCKET>(s); }
// Maps INVALID_SOCKET to kInvalid, so callers compare against a single failure value on both
// systems.
Socket Wrap(SOCKET s) { return s == INVALID_SOCKET ? kInvalid : static_cast<Socket>(s); }
}  // namespace

Socket Listen(int& port) {
    HNet::StartSockets();
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s == INVALID_SOCKET) return kInvalid;
    sockaddr_in a = Loopback(0);
    int len = sizeof a;
    // Binding port 0 lets the system choose a port; getsockname reports the chosen one through a.
    if (bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(s, 16) != 0 ||
        getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
        closesocket(s);
        return kInvalid;
    }
    port = ntohs(a.sin_port);
    return Wrap(s);
}

Socket Accept(Socket listener) { return Wrap(accept(Raw(listener), nullptr, nullptr)); }

Socket Connect(int port) {
    HNet::StartSockets();
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s == INVALID_SOCKET) return kInvalid;
    sockaddr_in a = Loopback(port);
    if (connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        closesocket(s);
        return kInvalid;
    }
    return Wrap(s);
}

int Recv(Socket s, char* buffer, int capacity) { return recv(Raw(s), buffer, capacity, 0); }

bool SendAll(Socket s, const std::string& bytes) {
    size_t sent = 0;
    while (sent < bytes.size()) {
        // Winsock's send takes an int length, so the remaining byte count is cast down; a partial
        // send loops on from the new offset.
        const int n = send(Raw(s), bytes.data() + sent, static_cast<int>(bytes.size() - sent), 0);
        if (n <= 0) return false;
        sent += static_cast<size_t>(n);
    }
    return true;
}

void Close(Socket s) {
    if (s == kInvalid) return;
    // SD_BOTH ends both directions before the handle is closed.
    shutdown(Raw(s), SD_BOTH);
    closesocket(Raw(s));
}

int UnusedPort() {
    int port = 0;
    Close(Listen(port));
    return port;
}

}  // namespace testsock
