/*
 * Maps version numbers to the family codes declared in hosinfo.h and chooses which of two version
 * sources to trust. FromReported takes the environment-block numbers whenever
 * NeedsEnvironmentBlock flags the reported major and minor, then derives the family from whichever
 * set it kept.
 */
#include "hosinfo.h"

int HOsInfo::FamilyOf(int platform, int major, int minor) {
  if (platform == kHOsPlatformWin9x) {
    // The 9x line only has 4.x versions; any other major is unknown.
    if (major != 4) return 0;
    switch (minor) {
      case 0: return kHOsFamilyWin95;
      case 10: return kHOsFamilyWin98;
      case 90: return kHOsFamilyWinMe;
      default: return 0;
    }
  }
  if (platform != kHOsPlatformNT) return 0;
  // Every NT major of 4 or below, including 0, maps to the NT4 family.
  if (major <= 4) return kHOsFamilyNT4;
  if (major == 5) {
    switch (minor) {
      case 0: return kHOsFamilyWin2000;
      case 1: return kHOsFamilyXP;
      case 2: return kHOsFamily2003;
      default: return 0;
    }
  }
  if (major == 6) {
    switch (minor) {
      case 0: return kHOsFamilyVista;
      case 1: return kHOsFamilyWin7;
      case 2: return kHOsFamilyWin8;
      case 3: return kHOsFamilyWin81;
      case 4: return kHOsFamilyWin10Preview;
      default: return 0;
    }
  }
  // Only 10.0 is recognised; 10.1 or 11.0 give 0.
  if (major == 10 && minor == 0) return kHOsFamilyWin10;
  return 0;
}

bool HOsInfo::NeedsEnvironmentBlock(int major, int minor) {
  // A major of 0 triggers the fallback whatever the minor is.
  return (major == 6 && minor == 2) || major == 0;
}

HOsInfo HOsInfo::FromReported(const HOsVersionNumbers& reported,
                              const HOsVersionNumbers& environment_block) {
  const HOsVersionNumbers& v =
      NeedsEnvironmentBlock(reported.major, reported.minor) ? environment_block : reported;
  HOsInfo info;
  info.major = v.major;
  info.minor = v.minor;
  info.build = v.build;
  info.family = FamilyOf(v.platform, v.major, v.minor);
  return info;
}
