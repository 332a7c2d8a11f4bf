// Portable half of the adapter information: exclusion and wireless rules, the main-address
// choice, lookups by address, and the reader of "ipconfig /all" output.
#include "hnetadapter.h"

namespace HNet {

namespace {

bool IsValidIp(const HString& ip) { return !ip.IsEmpty() && ip != HString(u"0.0.0.0"); }

// The first address entry that holds a usable IP, or nullptr.
const HNetAddress* FirstValidAddress(const HNetAdapter& adapter) {
    for (const HNetAddress& address : adapter.vt_addresses) {
        if (IsValidIp(address.str_ip)) return &address;
    }
    return nullptr;
}

bool DescriptionHasAny(const HNetAdapter& adapter, std::initializer_list<const char16_t*> words) {
    for (const char16_t* word : words) {
        if (adapter.str_description.Contains(HString(word), true)) return true;
    }
    return false;
}

// A new adapter section of ipconfig's output: "<kind> adapter <name>:" at the start of a
// line (the lines inside a section are indented).
bool IsSectionHeader(const HString& line) {
    if (line.IsEmpty() || line[0] == u' ' || line[0] == u'\t') return false;
    return line.Contains(HString(u" adapter "));
}

}  // namespace

HString FormatMac(const uint8_t* bytes, size_t length) {
    if (bytes == nullptr || length != 6) return HString();
    static const char16_t kDigits[] = u"0123456789ABCDEF";
    std::u16string text;
    for (size_t i = 0; i < 6; ++i) {
        if (i > 0) text += u':';
        text += kDigits[bytes[i] >> 4];
        text += kDigits[bytes[i] & 0xF];
    }
    return HString(std::move(text));
}

bool IsExcludedAdapter(const HString& str_mac, const HString& str_description) {
    // The host side of a VMware virtual network.
    if (str_mac.StartsWith(HString(u"00:50:56:C0"))) return true;
    // Managed and kernel-mode virtual adapters of Chinese systems, matched exactly.
    if (str_description.Contains(HString(u"托管")) || str_description.Contains(HString(u"内核"))) {
        return true;
    }
    static const char16_t* const kWords[] = {u"Bluetooth 设备", u"Virtual WiFi Miniport",
                                             u"Hyper-V Virtual", u"VirtualBox", u"Loopback",
                                             u"回环", u"VirtNet Network Adapter"};
    for (const char16_t* word : kWords) {
        if (str_description.Contains(HString(word), true)) return true;
    }
    return false;
}

bool IsWirelessDescription(const HString& str_description) {
    static const char16_t* const kWords[] = {u"Wireless", u"802.11", u"WiFi", u"Wi-Fi", u"无线"};
    for (const char16_t* word : kWords) {
        if (str_description.Contains(HString(word), true)) return true;
    }
    return false;
}

void SelectMainAddress(const std::vector<HNetAdapter>& vt_adapters, HString& str_ip, HString& str_mac) {
    str_ip.Clear();
    str_mac.Clear();

    std::vector<const HNetAdapter*> candidates;
    for (const HNetAdapter& adapter : vt_adapters) {
        if (!adapter.str_mac.IsEmpty() && FirstValidAddress(adapter) != nullptr) {
            candidates.push_back(&adapter);
        }
    }
    // Every pick below is a candidate, so its first usable IP is the one reported: an
    // empty or 0.0.0.0 entry in front of it is never the machine's address.
    auto pick = [&](const HNetAdapter* adapter) {
        str_ip = FirstValidAddress(*adapter)->str_ip;
        str_mac = adapter->str_mac;
    };

    if (candidates.empty()) {
        for (const HNetAdapter& adapter : vt_adapters) {
            if (!adapter.str_mac.IsEmpty()) {
                str_mac = adapter.str_mac;
                break;
            }
        }
        return;
    }
    if (candidates.size() == 1) {
        pick(candidates.front());
        return;
    }

    std::vector<const HNetAdapter*> physical;
    for (const HNetAdapter* adapter : candidates) {
        if (!DescriptionHasAny(*adapter, {u"vmware", u"TAP-Win32 Adapter"})) physical.push_back(adapter);
    }
    if (physical.empty()) {
        pick(candidates.front());
        return;
    }
    if (physical.size() == 1) {
        pick(physical.front());
        return;
    }

    std::vector<const HNetAdapter*> real;
    for (const HNetAdapter* adapter : physical) {
        if (!DescriptionHasAny(*adapter, {u"virtual"})) real.push_back(adapter);
    }
    pick(real.empty() ? physical.front() : real.back());
}

int FindAdapterByIp(const std::vector<HNetAdapter>& vt_adapters, const HString& str_ip,
                    HString& str_mac, HString& str_mask) {
    str_mac.Clear();
    str_mask.Clear();
    if (str_ip.IsEmpty()) return -1;  // would match the empty entries of unaddressed adapters
    for (const HNetAdapter& adapter : vt_adapters) {
        for (const HNetAddress& address : adapter.vt_addresses) {
            if (address.str_ip == str_ip) {
                str_mac = adapter.str_mac;
                str_mask = address.str_mask;
                return 0;
            }
        }
    }
    return -1;
}

HString FindGatewayByIp(const std::vector<HNetAdapter>& vt_adapters, const HString& str_ip) {
    if (str_ip.IsEmpty()) return HString();
    for (const HNetAdapter& adapter : vt_adapters) {
        for (const HNetAddress& address : adapter.vt_addresses) {
            if (address.str_ip == str_ip) {
                return adapter.vt_gateways.empty() ? HString() : adapter.vt_gateways.front().str_ip;
            }
        }
    }
    return HString();
}

int ParseIpconfigText(const HString& text, std::vector<HNetAdapter>& vt_adapters) {
    // Sections are cut at every adapter header so that the lines of a tunnel or PPP section
    // can never land in the Ethernet adapter before it; only Ethernet and wireless LAN
    // sections are read.
    std::vector<HNetAdapter> found;
    bool in_adapter = false;
    HString pending_ip;
    for (HString line : text.Split(HString(u"\n"))) {
        line.Strip(HString(u"\r"));
        if (IsSectionHeader(line)) {
            in_adapter = line.StartsWith(HString(u"Ethernet adapter ")) ||
                         line.StartsWith(HString(u"Wireless LAN adapter "));
            if (in_adapter) found.emplace_back();
            pending_ip.Clear();
            continue;
        }
        if (!in_adapter) continue;
        std::vector<HString> pieces = line.Split(HString(u". : "));
        if (pieces.size() != 2) continue;
        const HString& key = pieces[0];
        HString value = pieces[1].Stripped();
        HNetAdapter& adapter = found.back();
        if (key.Contains(HString(u"Description"))) {
            adapter.str_description = value;
            adapter.str_original_description = value;
        } else if (key.Contains(HString(u"Physical Address"))) {
            adapter.str_mac = value.Replaced(HString(u"-"), HString(u":"));
        } else if (key.Contains(HString(u"Dhcp Enabled"))) {
            adapter.b_dhcp_enabled = value.Contains(HString(u"Yes"));
        } else if (key.Contains(HString(u"IP Address"))) {
            pending_ip = value;
        } else if (key.Contains(HString(u"Subnet Mask"))) {
            adapter.vt_addresses.push_back({pending_ip, value});
        } else if (key.Contains(HString(u"Default Gateway"))) {
            if (!value.IsEmpty()) adapter.vt_gateways.push_back({value, HString()});
        } else if (key.Contains(HString(u"DHCP Server"))) {
            if (!value.IsEmpty()) adapter.vt_dhcp_servers.push_back({value, HString()});
        }
    }

    int added = 0;
    for (HNetAdapter& adapter : found) {
        if (adapter.str_mac.IsEmpty() || adapter.str_mac.Contains(HString(u"00:50:56:"), true)) continue;
        adapter.b_wireless = IsWirelessDescription(adapter.str_description);
        vt_adapters.push_back(std::move(adapter));
        ++added;
    }
    return added;
}

void GetMainAddress(HString& str_ip, HString& str_mac) {
    std::vector<HNetAdapter> adapters;
    GetAdapterList(adapters);  // a failed listing leaves a partial list: choose from what is there
    SelectMainAddress(adapters, str_ip, str_mac);
}

int GetAdapterByIp(const HString& str_ip, HString& str_mac, HString& str_mask) {
    std::vector<HNetAdapter> adapters;
    GetAdapterList(adapters);
    return FindAdapterByIp(adapters, str_ip, str_mac, str_mask);
}

HString GetGatewayByIp(const HString& str_ip) {
    std::vector<HNetAdapter> adapters;
    GetAdapterList(adapters);
    return FindGatewayByIp(adapters, str_ip);
}

}  // namespace HNet
