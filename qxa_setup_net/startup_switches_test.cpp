/*
 * Runs a table of command lines through ParseStartupSwitches and checks both flags for each. The
 * cases cover empty input, both prefixes, both letter cases, combined switches, and tokens buried
 * inside words or paths.
 */
#include "qxa_setup_net/startup_switches.h"

#include <gtest/gtest.h>

namespace {

struct SwitchCase {
  const char16_t* command_line;
  bool quiet;
  bool absent_only;
};

TEST(StartupSwitches, RecognisesSwitchesAnywhereIgnoringCase) {
  const SwitchCase cases[] = {
      {u"", false, false},
      {u"setup.exe", false, false},
      {u"setup.exe /q", true, false},
      {u"setup.exe /S", true, false},
      {u"setup.exe -Q", true, false},
      {u"setup.exe -s", true, false},
      {u"setup.exe /V", false, true},
      {u"setup.exe -v /q", true, true},
      {u"setup.exe --verbose-s", true, true},   // substrings count: "-v" and "-s" inside a word
      {u"\"C:\\a/quiet\\setup.exe\"", true, false},  // "/q" inside a path also counts
      {u"setup.exe /x /y", false, false},
  };
  for (const auto& c : cases) {
    const StartupSwitches s = ParseStartupSwitches(HString(c.command_line));
    // The command line is streamed as UTF-8 into each failure message, so the failing case is
    // named.
    EXPECT_EQ(s.quiet, c.quiet) << HString(c.command_line).ToUtf8();
    EXPECT_EQ(s.absent_only, c.absent_only) << HString(c.command_line).ToUtf8();
  }
}

}  // namespace
