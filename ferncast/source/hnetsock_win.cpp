// Windows sockets: Winsock start-up, DNS and resolver look-ups, local socket addresses.
#include "hnetsock.h"

#include <winsock2.h>
#include <ws2tcpip.h>
#include <windns.h>

#include <atomic>
#include <mutex>

namespace HNet {

namespace {

HString DottedIPv4(const void* address_bytes) {
    const uint8_t* b = static_cast<const uint8_t*>(address_bytes);
    HString text;
    for (int i = 0; i < 4; ++i) {
        if (i > 0) text += u'.';
        text += HString(static_cast<unsigned>(b[i]));
    }
    return text;
}

// A records of a DNS query, as dotted texts. False when the query fails.
bool QueryDns(const HString& name, DWORD options, std::vector<HString>& vt_ips) {
    PDNS_RECORD records = nullptr;
    // Any nonzero status counts as failure, and vt_ips is left as it was.
    if (DnsQuery_W(name.wstr(), DNS_TYPE_A, options, nullptr, &records, nullptr) != 0) {
        return false;
    }
    for (PDNS_RECORD record = records; record != nullptr; record = record->pNext) {
        // An answer may also carry other record types, for instance aliases; only A records are
        // kept.
        if (record->wType == DNS_TYPE_A) {
            IP4_ADDRESS address = record->Data.A.IpAddress;  // network byte order in memory
            vt_ips.push_back(DottedIPv4(&address));
        }
    }
    DnsRecordListFree(records, DnsFreeRecordList);
    // Returns true even when no A record came back; the caller checks whether the list is empty.
    return true;
}

// IPv4 addresses of a name through the standard resolver (hosts file, local names, DNS).
void QueryResolver(const HString& name, std::vector<HString>& vt_ips) {
    // GetAddrInfoW needs Winsock started, so the lookup is abandoned quietly if start-up fails.
    if (StartSockets() != 0) return;
    ADDRINFOW hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    ADDRINFOW* result = nullptr;
    if (GetAddrInfoW(name.wstr(), nullptr, &hints, &result) != 0) return;
    for (ADDRINFOW* entry = result; entry != nullptr; entry = entry->ai_next) {
        if (entry->ai_family == AF_INET && entry->ai_addr != nullptr) {
            auto* v4 = reinterpret_cast<const sockaddr_in*>(entry->ai_addr);
            HString ip = DottedIPv4(&v4->sin_addr);
            bool seen = false;
            for (const HString& known : vt_ips) seen = seen || known == ip;
            if (!seen) vt_ips.push_back(ip);  // one entry per socket type would repeat it
        }
    }
    FreeAddrInfoW(result);
}

}  // namespace

// Double-checked start-up: the atomic flag lets later callers return without locking, the mutex
// lets only one thread call WSAStartup, and the second check catches a thread that lost the race.
int StartSockets() {
    static std::mutex lock;
    static std::atomic<bool> started{false};
    if (started.load()) return 0;
    std::lock_guard<std::mutex> guard(lock);
    if (started.load()) return 0;
    WSADATA data{};
    if (WSAStartup(MAKEWORD(2, 2), &data) != 0) return -1;
    // WSAStartup can succeed with an older version; that start is undone with WSACleanup, and the
    // flag stays false, so a later call tries again.
    if (LOBYTE(data.wVersion) != 2 || HIBYTE(data.wVersion) != 2) {
        WSACleanup();
        return -1;
    }
    started.store(true);
    return 0;
}

int ResolveHostName(const HString& str_name, std::vector<HString>& vt_ips) {
    vt_ips.clear();
    if (str_name.IsEmpty()) {
        // gethostname is a Winsock call here, so sockets must be started before it.
        if (StartSockets() != 0) return -1;
        char host[256] = {};
        if (gethostname(host, sizeof(host)) != 0) return -1;
        QueryResolver(HString(host), vt_ips);
        return vt_ips.empty() ? -1 : 0;
    }
    // The first query bypasses the cache; if it fails or yields no A record, the list is cleared
    // and the query is repeated allowing cached answers. Emptiness, not that second return value,
    // decides what happens next.
    if (!QueryDns(str_name, DNS_QUERY_BYPASS_CACHE, vt_ips) || vt_ips.empty()) {
        vt_ips.clear();
        QueryDns(str_name, DNS_QUERY_STANDARD, vt_ips);
    }
    // The resolver comes last, for names DNS cannot answer, such as localhost, hosts-file entries
    // and literal addresses.
    if (vt_ips.empty()) QueryResolver(str_name, vt_ips);
    return vt_ips.empty() ? -1 : 0;
}

int GetSocketLocalAddress(uintptr_t socket, HString& str_ip, int& i_port) {
    str_ip.Clear();
    i_port = 0;
    sockaddr_storage address{};
    int length = sizeof(address);
    // An invalid handle fails here, leaving str_ip empty and i_port 0 from the clearing above.
    if (getsockname(static_cast<SOCKET>(socket), reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        return -1;
    }
    if (address.ss_family == AF_INET) {
        auto* v4 = reinterpret_cast<const sockaddr_in*>(&address);
        str_ip = DottedIPv4(&v4->sin_addr);
        i_port = ntohs(v4->sin_port);
        return 0;
    }
    if (address.ss_family == AF_INET6) {
        auto* v6 = reinterpret_cast<const sockaddr_in6*>(&address);
        str_ip = HString::FromIPv6Bytes(reinterpret_cast<const uint8_t*>(&v6->sin6_addr));
        i_port = ntohs(v6->sin6_port);
        return 0;
    }
    return -1;
}

}  // namespace HNet
