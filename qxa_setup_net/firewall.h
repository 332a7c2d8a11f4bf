// Authorising the installer in the Windows Firewall.
#pragma once

#include "hstring.h"

// Adds the program as an enabled authorised application named rule_name (or finds it
// there already). Returns 0 on success, a non-zero code otherwise; the caller only logs it.
int FirewallOpen(const HString& program_path, const HString& rule_name);
