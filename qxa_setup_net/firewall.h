// Authorising the installer in the Windows Firewall.
#pragma once

#include "hstring.h"

// Results of FirewallOpen.
inline constexpr int kFirewallOk = 0;             // authorised (already, or the entry was added)
inline constexpr int kFirewallMissingArgs = -1;   // path or name empty
inline constexpr int kFirewallNoCom = -2;         // COM could not be initialised on the thread
inline constexpr int kFirewallNoProfile = -3;     // the current profile could not be obtained
inline constexpr int kFirewallAddFailed = -4;     // the application entry could not be added

// Adds the program as an enabled authorised application named rule_name of the firewall's
// current profile, or finds it there already enabled. Initialises COM (apartment threaded)
// around the work and leaves the thread's COM state as it found it. The caller only logs a
// non-zero result.
int FirewallOpen(const HString& program_path, const HString& rule_name);
