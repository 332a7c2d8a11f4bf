/*
 * Lower-cases the command line once, then sets each switch when any of its tokens appears anywhere
 * as a substring.
 */
#include "qxa_setup_net/startup_switches.h"

StartupSwitches ParseStartupSwitches(const HString& command_line) {
  const HString lowered = command_line.ToLower();
  auto has = [&](const char16_t* token) { return lowered.Find(HString(token)) >= 0; };
  StartupSwitches s;
  s.quiet = has(u"/q") || has(u"/s") || has(u"-q") || has(u"-s");
  s.absent_only = has(u"/v") || has(u"-v");
  return s;
}
