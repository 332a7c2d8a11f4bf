// Command-line switches of the installer.
#pragma once

#include "hstring.h"

struct StartupSwitches {
  bool quiet = false;        // "/q", "/s", "-q", "-s"
  bool absent_only = false;  // "/v", "-v"
};

// A switch counts when it occurs anywhere in the command line, ignoring case, even inside
// a longer word: deployment scripts pass them in every spelling. Nothing else is read here;
// the whole command line travels on verbatim to an .exe package.
StartupSwitches ParseStartupSwitches(const HString& command_line);
