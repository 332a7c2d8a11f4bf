// The Windows version record: family code and version numbers of the running system.
#pragma once

#include <cstdint>

// Platform identifiers as the system's version information reports them.
constexpr int kHOsPlatformWin9x = 1;  // Windows 95/98/Me line
constexpr int kHOsPlatformNT = 2;     // NT line

// Family codes (0 when unknown).
constexpr int kHOsFamilyWin95 = 1;
constexpr int kHOsFamilyWin98 = 2;
constexpr int kHOsFamilyWinMe = 3;
constexpr int kHOsFamilyNT4 = 4;
constexpr int kHOsFamilyWin2000 = 5;
constexpr int kHOsFamilyXP = 6;
constexpr int kHOsFamily2003 = 7;
constexpr int kHOsFamilyVista = 8;
constexpr int kHOsFamilyWin7 = 9;
constexpr int kHOsFamilyWin8 = 10;
constexpr int kHOsFamilyWin81 = 11;
constexpr int kHOsFamilyWin10Preview = 12;
constexpr int kHOsFamilyWin10 = 13;

// Version numbers as one source reports them.
struct HOsVersionNumbers {
  int platform = 0;
  int major = 0;
  int minor = 0;
  int build = 0;
};

class HOsInfo {
 public:
  int family = 0;
  int major = 0;
  int minor = 0;
  int build = 0;

  // Fills the record from the running system. Returns 0, or -1 when the version cannot be
  // read at all (also on POSIX, where there is no Windows version; the record stays zero).
  int Query();

  // Family code for a platform and version; 0 outside the table.
  static int FamilyOf(int platform, int major, int minor);

  // Windows reports 6.2 to programs that do not declare newer versions in their manifest,
  // and 0 when something went wrong; the process environment block then holds the truth.
  static bool NeedsEnvironmentBlock(int major, int minor);

  // Builds the record from the version information the system reported and, when that
  // needs correcting, the numbers recorded in the process environment block.
  static HOsInfo FromReported(const HOsVersionNumbers& reported,
                              const HOsVersionNumbers& environment_block);

  // Whether the install workflow may run on this version (not 5.0, major 5 or above).
  bool IsSupportedForInstall() const { return family != kHOsFamilyWin2000 && major >= 5; }
};
