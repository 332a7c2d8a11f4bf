/*
 * POSIX test sockets: blocking IPv4 TCP on the loopback address. The file descriptor travels in
 * the Socket integer, and kInvalid (-1) marks any failure.
 */
#include "test_socket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace testsock {

namespace {
sockaddr_in Loopback(int port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}
}  // namespace

Socket Listen(int& port) {
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    if (s < 0) return kInvalid;
    int on = 1;
    setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    // Port 0 lets the system choose a free port; getsockname then reads back the one it chose.
    sockaddr_in a = Loopback(0);
    socklen_t len = sizeof a;
    if (bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(s, 16) != 0 ||
        getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
        close(s);
        return kInvalid;
    }
    port = ntohs(a.sin_port);
    return s;
}

Socket Accept(Socket listener) {
    const int s = accept(static_cast<int>(listener), nullptr, nullptr);
    return s < 0 ? kInvalid : s;
}

Socket Connect(int port) {
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    if (s < 0) return kInvalid;
    sockaddr_in a = Loopback(port);
    if (connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        close(s);
        return kInvalid;
    }
    return s;
}

int Recv(Socket s, char* buffer, int capacity) {
    return static_cast<int>(recv(static_cast<int>(s), buffer, static_cast<size_t>(capacity), 0));
}

bool SendAll(Socket s, const std::string& bytes) {
    size_t sent = 0;
    while (sent < bytes.size()) {
        // MSG_NOSIGNAL makes a send to a closed peer return an error instead of raising SIGPIPE
        // and ending the test process.
        const ssize_t n = send(static_cast<int>(s), bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return false;
        sent += static_cast<size_t>(n);
    }
    return true;
}

void Close(Socket s) {
    if (s == kInvalid) return;
    // shutdown before close ends both directions at once, so the peer sees the end of the stream.
    shutdown(static_cast<int>(s), SHUT_RDWR);
    close(static_cast<int>(s));
}

// The port is free only at the moment it is released; another program may take it afterwards.
int UnusedPort() {
    int port = 0;
    Close(Listen(port));
    return port;
}

}  // namespace testsock
