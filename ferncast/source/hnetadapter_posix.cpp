// POSIX adapter list, from the interface addresses: enough for the portable callers (the
// lookups by address and the main-address choice) to work on a development machine.
#include "hnetadapter.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#if defined(__linux__)
#include <netpacket/packet.h>
#endif

#include <map>
#include <string>

namespace HNet {

// Each interface shows up in several getifaddrs entries, one per address family. The map merges
// them into one adapter per name, and the order vector keeps the first-seen order, which the
// header calls the system's order.
int GetAdapterList(std::vector<HNetAdapter>& vt_adapters) {
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return kAdapterQueryFailed;
    std::vector<std::string> order;
    std::map<std::string, HNetAdapter> by_name;
    for (ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
        if (entry->ifa_name == nullptr || (entry->ifa_flags & IFF_LOOPBACK) != 0) continue;
        std::string name = entry->ifa_name;
        auto found = by_name.find(name);
        if (found == by_name.end()) {
            order.push_back(name);
            HNetAdapter& adapter = by_name[name];
            adapter.str_name = HString(name.c_str());
            adapter.str_description = adapter.str_name;
            adapter.str_original_description = adapter.str_name;
            adapter.i_index = static_cast<int>(if_nametoindex(name.c_str()));
            adapter.b_connected = (entry->ifa_flags & IFF_RUNNING) != 0;
            adapter.b_wireless = IsWirelessDescription(adapter.str_name);
            // operator[] inserted the adapter above, so the lookup is repeated to point found at
            // it for the shared code below.
            found = by_name.find(name);
        }
        HNetAdapter& adapter = found->second;
        // An entry without an address has still created its adapter, so an interface with no IPv4
        // address stays listed with empty vt_addresses.
        if (entry->ifa_addr == nullptr) continue;
        if (entry->ifa_addr->sa_family == AF_INET) {
            char ip[INET_ADDRSTRLEN] = {};
            char mask[INET_ADDRSTRLEN] = {};
            inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(entry->ifa_addr)->sin_addr, ip, sizeof(ip));
            if (entry->ifa_netmask != nullptr) {
                inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(entry->ifa_netmask)->sin_addr, mask,
                          sizeof(mask));
            }
            adapter.vt_addresses.push_back({HString(ip), HString(mask)});
        }
#if defined(__linux__)
        // Linux only: elsewhere str_mac stays empty, and FormatMac also leaves it empty unless
        // sll_halen is 6.
        if (entry->ifa_addr->sa_family == AF_PACKET) {
            auto* link = reinterpret_cast<const sockaddr_ll*>(entry->ifa_addr);
            adapter.str_mac = FormatMac(link->sll_addr, link->sll_halen);
        }
#endif
    }
    freeifaddrs(list);
    // Exclusion waits until all entries are merged, because the MAC and the IPv4 address arrive in
    // different entries.
    for (const std::string& name : order) {
        HNetAdapter& adapter = by_name[name];
        if (IsExcludedAdapter(adapter.str_mac, adapter.str_description)) continue;
        vt_adapters.push_back(std::move(adapter));
    }
    // vt_adapters is appended to, not cleared, and any run past a successful getifaddrs returns 0.
    return 0;
}

}  // namespace HNet
