// POSIX sockets: nothing to start, the standard resolver, local socket addresses.
#include "hnetsock.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace HNet {

namespace {

HString DottedIPv4(const in_addr& address) {
    char text[INET_ADDRSTRLEN] = {};
    // The zero-filled buffer means a failed conversion yields an empty string rather than garbage.
    inet_ntop(AF_INET, &address, text, sizeof(text));
    return HString(text);
}

}  // namespace

// POSIX has no library state to set up, so every call succeeds.
int StartSockets() { return 0; }

int ResolveHostName(const HString& str_name, std::vector<HString>& vt_ips) {
    vt_ips.clear();
    std::string name = str_name.ToUtf8();
    if (name.empty()) {
        char host[256] = {};
        // Reading at most 255 bytes into a zeroed 256-byte buffer keeps the name terminated even
        // if gethostname truncates it.
        if (gethostname(host, sizeof(host) - 1) != 0) return -1;
        name = host;
    }
    addrinfo hints{};
    // The hints limit the results to IPv4 and one socket type; the loop below still drops repeated
    // addresses.
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* result = nullptr;
    if (getaddrinfo(name.c_str(), nullptr, &hints, &result) != 0) return -1;
    for (addrinfo* entry = result; entry != nullptr; entry = entry->ai_next) {
        if (entry->ai_family != AF_INET || entry->ai_addr == nullptr) continue;
        HString ip = DottedIPv4(reinterpret_cast<const sockaddr_in*>(entry->ai_addr)->sin_addr);
        bool seen = false;
        // A linear duplicate check that keeps the resolver's order, so the first address returned
        // stays first in vt_ips.
        for (const HString& known : vt_ips) seen = seen || known == ip;
        if (!seen) vt_ips.push_back(ip);
    }
    freeaddrinfo(result);
    // Returns -1 also when getaddrinfo succeeded but gave no usable IPv4 entry.
    return vt_ips.empty() ? -1 : 0;
}

int GetSocketLocalAddress(uintptr_t socket, HString& str_ip, int& i_port) {
    str_ip.Clear();
    i_port = 0;
    sockaddr_storage address{};
    socklen_t length = sizeof(address);
    // On failure str_ip stays empty and i_port 0, because both were cleared first.
    if (getsockname(static_cast<int>(socket), reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        return -1;
    }
    if (address.ss_family == AF_INET) {
        auto* v4 = reinterpret_cast<const sockaddr_in*>(&address);
        str_ip = DottedIPv4(v4->sin_addr);
        i_port = ntohs(v4->sin_port);
        return 0;
    }
    if (address.ss_family == AF_INET6) {
        auto* v6 = reinterpret_cast<const sockaddr_in6*>(&address);
        str_ip = HString::FromIPv6Bytes(reinterpret_cast<const uint8_t*>(&v6->sin6_addr));
        i_port = ntohs(v6->sin6_port);
        return 0;
    }
    // Any other family, such as a Unix-domain socket, gives -1.
    return -1;
}

}  // namespace HNet
