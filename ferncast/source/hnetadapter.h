// The machine's physical network adapters and, picked from them, the main IPv4 address
// and MAC address that a network administrator sees for the machine. Virtual, tunnel,
// loopback and Bluetooth adapters are left out of the list.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "hstring.h"

// One (address, mask) pair as text; either may be empty.
struct HNetAddress {
    HString str_ip;
    HString str_mask;
};

// One adapter as the system reports it.
struct HNetAdapter {
    HString str_mac;                        // "AA:BB:CC:DD:EE:FF"; empty unless 6 bytes long
    HString str_name;                       // the system's name ({interface id})
    HString str_description;                // driver description from the registry, else the system's
    HString str_original_description;       // the description as the system reported it
    std::vector<HNetAddress> vt_addresses;  // in the system's order; entries may be empty
    std::vector<HNetAddress> vt_gateways;   // non-empty entries only
    std::vector<HNetAddress> vt_dhcp_servers;  // non-empty entries only
    std::vector<HNetAddress> vt_dns_servers;   // non-empty entries only
    int i_index = 0;                        // the system's interface index
    bool b_dhcp_enabled = false;
    bool b_wireless = false;                // by description, else by the connection's media type
    bool b_connected = false;               // interface up (or its state unknown)
};

namespace HNet {

// Results of GetAdapterList.
constexpr int kAdapterLibraryMissing = -1;  // the IP helper library cannot be loaded
constexpr int kAdapterQueryMissing = -2;    // the library has no adapter query
constexpr int kAdapterQueryFailed = -4;     // fetching the list failed
constexpr int kAdapterSizeFailed = -21;     // the size query failed
constexpr int kAdapterNoMemory = -22;       // no memory for the list

// Fills vt_adapters with the machine's adapters in the system's order, leaving out the
// excluded ones. Returns 0 or one of the codes above (the list may then be partial).
int GetAdapterList(std::vector<HNetAdapter>& vt_adapters);

// The main address of the machine, chosen from its adapter list: (ip, mac), either may
// be empty.
void GetMainAddress(HString& str_ip, HString& str_mac);

// The adapter carrying exactly this IP: 0 with its MAC and the address's mask, or -1 with
// both empty.
int GetAdapterByIp(const HString& str_ip, HString& str_mac, HString& str_mask);

// The first gateway of the adapter carrying exactly this IP, or empty.
HString GetGatewayByIp(const HString& str_ip);

// ---- the rules behind the above, usable on any list -----------------------------------

// "%.2X:%.2X:..." of a 6-byte hardware address; empty for any other length.
HString FormatMac(const uint8_t* bytes, size_t length);

// True when an adapter with this MAC text and system description is not listed
// (the host side of a VMware network, virtual, loopback and Bluetooth adapters).
bool IsExcludedAdapter(const HString& str_mac, const HString& str_description);

// True when the description names a wireless adapter.
bool IsWirelessDescription(const HString& str_description);

// The main-address rule over a list in the system's order.
void SelectMainAddress(const std::vector<HNetAdapter>& vt_adapters, HString& str_ip, HString& str_mac);

// Adapter-by-address and gateway-by-address over a list.
int FindAdapterByIp(const std::vector<HNetAdapter>& vt_adapters, const HString& str_ip,
                    HString& str_mac, HString& str_mask);
HString FindGatewayByIp(const std::vector<HNetAdapter>& vt_adapters, const HString& str_ip);

// Reads the adapters out of the text that "ipconfig /all" prints on an English system
// (the fallback for systems without the adapter query). Only Ethernet and wireless LAN
// adapters with a MAC outside 00:50:56: are kept. Returns the number of adapters added.
int ParseIpconfigText(const HString& text, std::vector<HNetAdapter>& vt_adapters);

}  // namespace HNet
