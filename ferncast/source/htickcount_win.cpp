/*
 * Picks, on the first call, the best millisecond counter the running system offers, then serves
 * every later call from it. Decide first looks in kernel32 for GetTickCount64, then in ntdll for
 * NtQuerySystemInformation's time-of-day class. It stores the chosen function pointer in an atomic
 * before HGetTickCount64 publishes the choice in g_source with release ordering. The time-of-day
 * path computes uptime as current time minus boot time. The 32-bit GetTickCount is the fallback
 * when neither is found, or when that query later fails.
 */
#include "htickcount.h"

#include <windows.h>

#include <atomic>

namespace {

using GetTickCount64Fn = ULONGLONG(WINAPI*)();
using NtQuerySystemInformationFn = LONG(WINAPI*)(ULONG, PVOID, ULONG, PULONG);

// SYSTEM_TIMEOFDAY_INFORMATION, information class 3.
struct TimeOfDayInformation {
    LARGE_INTEGER boot_time;
    LARGE_INTEGER current_time;
    LARGE_INTEGER time_zone_bias;
    ULONG time_zone_id;
    ULONG reserved;
};
// The query must return exactly this many bytes, so the layout is pinned at 32.
static_assert(sizeof(TimeOfDayInformation) == 32);

enum class Source { kUndecided, kTickCount64, kTimeOfDay, kTickCount32 };

std::atomic<Source> g_source{Source::kUndecided};
std::atomic<GetTickCount64Fn> g_tick_count64{nullptr};
std::atomic<NtQuerySystemInformationFn> g_query{nullptr};

template <class Fn>
Fn Lookup(const wchar_t* module, const char* name)
{
    HMODULE handle = GetModuleHandleW(module);
    if (handle == nullptr) {
        return nullptr;
    }
    return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(handle, name)));
}

bool QueryTimeOfDay(NtQuerySystemInformationFn query, std::uint64_t& ms)
{
    TimeOfDayInformation info{};
    ULONG returned = 0;
    // A nonzero status or a reply of any other size counts as failure, which sends the caller to
    // its fallback.
    if (query(3, &info, sizeof(info), &returned) != 0 || returned != sizeof(info)) {
        return false;
    }
    // Both times are in 100-nanosecond units.
    ms = static_cast<std::uint64_t>(info.current_time.QuadPart - info.boot_time.QuadPart) / 10000u;
    return true;
}

// Picks the best counter the system has; the choice is made once (a race only repeats the probe).
Source Decide()
{
    if (auto fn = Lookup<GetTickCount64Fn>(L"kernel32.dll", "GetTickCount64")) {
        g_tick_count64.store(fn);
        return Source::kTickCount64;
    }
    if (auto fn = Lookup<NtQuerySystemInformationFn>(L"ntdll.dll", "NtQuerySystemInformation")) {
        std::uint64_t probe = 0;
        // The probe proves the query works before it is chosen, so a system that rejects the class
        // never takes this path.
        if (QueryTimeOfDay(fn, probe)) {
            g_query.store(fn);
            return Source::kTimeOfDay;
        }
    }
    return Source::kTickCount32;
}

}  // namespace

std::uint64_t HGetTickCount64()
{
    Source source = g_source.load(std::memory_order_acquire);
    if (source == Source::kUndecided) {
        source = Decide();
        g_source.store(source, std::memory_order_release);
    }
    switch (source) {
    case Source::kTickCount64:
        return g_tick_count64.load()();
    case Source::kTimeOfDay: {
        std::uint64_t ms = 0;
        if (QueryTimeOfDay(g_query.load(), ms)) {
            return ms;
        }
        break;
    }
    default:
        break;
    }
    // Only on systems older than any this program supports: wraps after about 49.7 days.
    return GetTickCount();
}
