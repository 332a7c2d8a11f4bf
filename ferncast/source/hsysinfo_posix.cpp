// Plain POSIX answers for the Windows-only facts (see hsysinfo.h).
#include "hsysinfo.h"

#include <pwd.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <random>
#include <vector>

namespace hsysinfo_platform {

HString ModulePath() {
  std::vector<char> buf(4096);
  ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size() - 1);
  if (n <= 0) return HString();
  return HString::FromUtf8(std::string_view(buf.data(), static_cast<size_t>(n)));
}

HString WindowsFolder() { return HString(u"/tmp"); }

HString SystemFolder() { return WindowsFolder(); }

HString TempFolder() {
  const char* dir = std::getenv("TMPDIR");
  HString folder = HString::FromUtf8(dir && *dir ? dir : "/tmp");
  folder.RemoveTrailingSeparator();
  return folder + HString(u"/");
}

HString UserName() {
  struct passwd* pw = getpwuid(geteuid());
  return pw && pw->pw_name ? HString::FromUtf8(pw->pw_name) : HString();
}

int UiLanguage() { return 0x0409; }

bool ProcessIsWow64() { return false; }

bool NewUuid(HString& upper_text) {
  std::random_device device;
  std::mt19937_64 gen((static_cast<uint64_t>(device()) << 32) ^ device());
  unsigned char b[16];
  for (auto& x : b) x = static_cast<unsigned char>(gen());
  b[6] = static_cast<unsigned char>((b[6] & 0x0F) | 0x40);  // version 4
  b[8] = static_cast<unsigned char>((b[8] & 0x3F) | 0x80);  // variant
  static const char16_t hex[] = u"0123456789ABCDEF";
  std::u16string text;
  for (int i = 0; i < 16; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) text.push_back(u'-');
    text.push_back(hex[b[i] >> 4]);
    text.push_back(hex[b[i] & 0x0F]);
  }
  upper_text = HString(std::move(text));
  return true;
}

// There are no drive letters: the root file system answers for every drive.
bool DiskSpace(const HString&, uint64_t& total_bytes, uint64_t& free_bytes) {
  struct statvfs st {};
  if (statvfs("/", &st) != 0) return false;
  total_bytes = static_cast<uint64_t>(st.f_blocks) * st.f_frsize;
  free_bytes = static_cast<uint64_t>(st.f_bavail) * st.f_frsize;
  return true;
}

}  // namespace hsysinfo_platform
