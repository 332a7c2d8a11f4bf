// Windows adapter list: the IP helper library loaded at run time, driver descriptions and
// media types from the registry, and "ipconfig /all" on systems without the adapter query.
#include "hnetadapter.h"

#include <winsock2.h>
#include <iphlpapi.h>
#include <rpc.h>

#include <memory>
#include <string>

#include "hprocess.h"

namespace HNet {

namespace {

using GetAdaptersInfoFn = DWORD(WINAPI*)(PIP_ADAPTER_INFO, PULONG);
using GetPerAdapterInfoFn = DWORD(WINAPI*)(ULONG, PIP_PER_ADAPTER_INFO, PULONG);
using GetIfEntryFn = DWORD(WINAPI*)(PMIB_IFROW);

// Each subkey of this class key describes one adapter driver. DriverDescription searches those
// subkeys by NetCfgInstanceId.
const wchar_t kAdapterClassKey[] =
    L"SYSTEM\\CurrentControlSet\\Control\\Class\\{4D36E972-E325-11CE-BFC1-08002bE10318}";
// The trailing backslash lets WirelessMediaType append "{id}\Connection" directly.
const wchar_t kNetworkKey[] =
    L"SYSTEM\\CurrentControlSet\\Control\\Network\\{4D36E972-E325-11CE-BFC1-08002BE10318}\\";

// A string value of an open key; empty when missing.
HString ReadString(HKEY key, const wchar_t* value_name) {
    wchar_t buffer[1024] = {};
    DWORD type = 0;
    // One wchar_t is held back so the terminator write below stays in range. The buffer is 2048
    // bytes, so size is 2046 bytes, and the terminator goes at index 1023 at most.
    DWORD size = sizeof(buffer) - sizeof(wchar_t);
    // Values of other types, and values too large for the buffer, both come back empty.
    if (RegQueryValueExW(key, value_name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size) !=
            ERROR_SUCCESS ||
        (type != REG_SZ && type != REG_EXPAND_SZ)) {
        return HString();
    }
    buffer[size / sizeof(wchar_t)] = L'\0';
    return HString(buffer);
}

// The driver description of the network adapter whose NetCfgInstanceId is this name.
HString DriverDescription(const HString& name) {
    HKEY classes = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kAdapterClassKey, 0, KEY_READ, &classes) != ERROR_SUCCESS) {
        return HString();
    }
    HString description;
    // Enumeration stops at the first failing index, which includes the end of the subkeys. Subkeys
    // that cannot be opened are skipped.
    for (DWORD i = 0;; ++i) {
        wchar_t sub_name[257] = {};
        DWORD sub_length = 256;
        if (RegEnumKeyExW(classes, i, sub_name, &sub_length, nullptr, nullptr, nullptr, nullptr) !=
            ERROR_SUCCESS) {
            break;
        }
        HKEY sub = nullptr;
        if (RegOpenKeyExW(classes, sub_name, 0, KEY_READ, &sub) != ERROR_SUCCESS) continue;
        // The match is exact text against the adapter name, braces included.
        bool match = ReadString(sub, L"NetCfgInstanceId") == name;
        if (match) {
            description = ReadString(sub, L"DriverDesc");
            ReadString(sub, L"ProviderName");  // read with it, not used further
        }
        RegCloseKey(sub);
        if (match) break;
    }
    RegCloseKey(classes);
    return description;
}

// Media sub-type 2 of the adapter's connection marks a wireless adapter.
bool WirelessMediaType(const HString& name) {
    HString id = name;
    // Braces are stripped and then re-added, so a name given with or without them builds the same
    // path.
    id.Strip(HString(u"{}"));
    HString path = HString(kNetworkKey) + HString(u"{") + id + HString(u"}\\Connection");
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.wstr(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    DWORD value = 0;
    DWORD type = 0;
    DWORD size = sizeof(value);
    // A missing key, a missing value or a non-DWORD value all give false.
    bool wireless = RegQueryValueExW(key, L"MediaSubType", nullptr, &type, reinterpret_cast<BYTE*>(&value),
                                     &size) == ERROR_SUCCESS &&
                    type == REG_DWORD && value == 2;
    RegCloseKey(key);
    return wireless;
}

// Walks the Next chain and keeps only entries with address text. It is used for gateways, DHCP
// servers and DNS servers, unlike the address list, which keeps empty entries.
void AddNonEmpty(const IP_ADDR_STRING* entry, std::vector<HNetAddress>& out) {
    for (; entry != nullptr; entry = entry->Next) {
        if (entry->IpAddress.String[0] != '\0') {
            out.push_back({HString(entry->IpAddress.String), HString(entry->IpMask.String)});
        }
    }
}

void AddDnsServers(GetPerAdapterInfoFn get_per_adapter, ULONG index, std::vector<HNetAddress>& out) {
    if (get_per_adapter == nullptr) return;
    ULONG size = 0;
    // The first call, with no buffer, only asks for the size. Any result other than
    // ERROR_BUFFER_OVERFLOW with a nonzero size leaves the DNS list empty.
    if (get_per_adapter(index, nullptr, &size) != ERROR_BUFFER_OVERFLOW || size == 0) return;
    std::unique_ptr<BYTE[]> buffer(new (std::nothrow) BYTE[size]);
    if (!buffer) return;
    auto* info = reinterpret_cast<PIP_PER_ADAPTER_INFO>(buffer.get());
    if (get_per_adapter(index, info, &size) != ERROR_SUCCESS) return;
    AddNonEmpty(&info->DnsServerList, out);
}

bool IsConnected(GetIfEntryFn get_if_entry, DWORD index) {
    // A missing GetIfEntry, or a failing call, counts as connected.
    if (get_if_entry == nullptr) return true;
    MIB_IFROW row{};
    row.dwIndex = index;
    if (get_if_entry(&row) != NO_ERROR) return true;  // state unknown: do not rule it out
    // Only operational statuses 4 and 5 count as connected.
    return row.dwOperStatus == 4 || row.dwOperStatus == 5;
}

HString NewUpperUuid() {
    UUID uuid{};
    RPC_WSTR text = nullptr;
    // The sequential form is tried when the random one fails. If both fail, or the text conversion
    // fails, the tick count names the file instead.
    if (UuidCreate(&uuid) != RPC_S_OK && UuidCreateSequential(&uuid) != RPC_S_OK) {
        return HString(static_cast<uint64_t>(GetTickCount()));
    }
    if (UuidToStringW(&uuid, &text) != RPC_S_OK) return HString(static_cast<uint64_t>(GetTickCount()));
    HString result(reinterpret_cast<const wchar_t*>(text));
    RpcStringFreeW(&text);
    return result.ToUpper();
}

// The adapters as "ipconfig /all" prints them, for systems whose adapter query is not
// supported.
int ListFromConsole(std::vector<HNetAdapter>& vt_adapters) {
    wchar_t windows[MAX_PATH] = {};
    UINT length = GetWindowsDirectoryW(windows, MAX_PATH);
    // Zero means failure, and a length of MAX_PATH or more means the path did not fit.
    if (length == 0 || length >= MAX_PATH) return kAdapterQueryFailed;
    HString folder(windows);
    folder.RemoveTrailingSeparator();
    // A fresh UUID names the output file in the Windows folder, so each call writes its own file.
    HString output = folder + HString(u"\\") + NewUpperUuid() + HString(u".ipi");

    HProcess::ProcessStart start;
    start.mstr_command_line = HString(u"ipconfig /all");
    start.mi_show_mode = SW_HIDE;
    start.mi_timeout = 0;
    start.mstr_stdout_file = output;
    int result = start.Run();

    std::string text;
    HANDLE file = CreateFileW(output.wstr(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    // The file is read whatever Run returned, so it is always deleted below. Its text is parsed
    // only when the run reports kProcessOk.
    if (file != INVALID_HANDLE_VALUE) {
        char chunk[4096];
        DWORD read = 0;
        while (ReadFile(file, chunk, sizeof(chunk), &read, nullptr) && read > 0) text.append(chunk, read);
        CloseHandle(file);
    }
    DeleteFileW(output.wstr());
    if (result != HProcess::kProcessOk) return kAdapterQueryFailed;
    // The parser's count is ignored, so a text with no usable adapter still returns 0.
    ParseIpconfigText(HString::FromAnsi(text), vt_adapters);
    return 0;
}

}  // namespace

int GetAdapterList(std::vector<HNetAdapter>& vt_adapters) {
    // The library is loaded on each call, and every return path below frees it.
    HMODULE library = LoadLibraryW(L"iphlpapi.dll");
    if (library == nullptr) return kAdapterLibraryMissing;
    auto get_adapters = reinterpret_cast<GetAdaptersInfoFn>(
        reinterpret_cast<void*>(GetProcAddress(library, "GetAdaptersInfo")));
    if (get_adapters == nullptr) {
        FreeLibrary(library);
        return kAdapterQueryMissing;
    }
    // These two functions are optional: AddDnsServers and IsConnected accept a null pointer.
    auto get_per_adapter = reinterpret_cast<GetPerAdapterInfoFn>(
        reinterpret_cast<void*>(GetProcAddress(library, "GetPerAdapterInfo")));
    auto get_if_entry =
        reinterpret_cast<GetIfEntryFn>(reinterpret_cast<void*>(GetProcAddress(library, "GetIfEntry")));

    ULONG size = 0;
    DWORD status = get_adapters(nullptr, &size);
    // Only ERROR_NOT_SUPPORTED switches to the ipconfig fallback. The library is freed first
    // because the fallback does not use it.
    if (status == ERROR_NOT_SUPPORTED) {
        FreeLibrary(library);
        return ListFromConsole(vt_adapters);
    }
    // Any other status, success included, means no size was reported, so the call returns
    // kAdapterSizeFailed.
    if (status != ERROR_BUFFER_OVERFLOW) {
        FreeLibrary(library);
        return kAdapterSizeFailed;
    }
    std::unique_ptr<BYTE[]> buffer(new (std::nothrow) BYTE[size]);
    if (!buffer) {
        FreeLibrary(library);
        return kAdapterNoMemory;
    }
    auto* first = reinterpret_cast<PIP_ADAPTER_INFO>(buffer.get());
    if (get_adapters(first, &size) != ERROR_SUCCESS) {
        FreeLibrary(library);
        return kAdapterQueryFailed;
    }

    for (const IP_ADAPTER_INFO* info = first; info != nullptr; info = info->Next) {
        HNetAdapter adapter;
        // FormatMac gives empty text for any hardware address that is not 6 bytes long.
        adapter.str_mac = FormatMac(info->Address, info->AddressLength);
        adapter.str_original_description = HString(info->Description);
        adapter.str_description = adapter.str_original_description;
        // Exclusion uses the system's own description and MAC, so excluded adapters skip the
        // registry reads below.
        if (IsExcludedAdapter(adapter.str_mac, adapter.str_description)) continue;

        adapter.str_name = HString(info->AdapterName);
        if (!adapter.str_name.IsEmpty()) {
            HString driver = DriverDescription(adapter.str_name);
            // The driver description replaces str_description only when it is found. The system's
            // text stays in str_original_description.
            if (!driver.IsEmpty()) adapter.str_description = driver;
        }
        adapter.i_index = static_cast<int>(info->Index);
        adapter.b_dhcp_enabled = info->DhcpEnabled != 0;
        // The registry media type is read only when the description does not already mark the
        // adapter as wireless.
        adapter.b_wireless = IsWirelessDescription(adapter.str_description) ||
                             (!adapter.str_name.IsEmpty() && WirelessMediaType(adapter.str_name));
        // Every address entry is kept, even an empty one, which is why SelectMainAddress searches
        // for the first usable IP.
        for (const IP_ADDR_STRING* entry = &info->IpAddressList; entry != nullptr; entry = entry->Next) {
            adapter.vt_addresses.push_back({HString(entry->IpAddress.String), HString(entry->IpMask.String)});
        }
        AddNonEmpty(&info->GatewayList, adapter.vt_gateways);
        AddNonEmpty(&info->DhcpServer, adapter.vt_dhcp_servers);
        AddDnsServers(get_per_adapter, info->Index, adapter.vt_dns_servers);
        adapter.b_connected = IsConnected(get_if_entry, info->Index);
        vt_adapters.push_back(std::move(adapter));
    }
    FreeLibrary(library);
    // The call returns 0 even when no adapter survived the exclusion.
    return 0;
}

}  // namespace HNet
