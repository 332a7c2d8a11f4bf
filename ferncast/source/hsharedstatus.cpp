#include "hsharedstatus.h"

#include <cstring>

namespace {

// "&^@*#&#*@^&" as UTF-16LE with its terminating zero.
constexpr unsigned char kMarker[SharedStatusRegion::kMarkerBytes] = {
    '&', 0, '^', 0, '@', 0, '*', 0, '#', 0, '&', 0, '#', 0, '*', 0, '@', 0, '^', 0, '&', 0, 0, 0};

}  // namespace

SharedStatusRegion& SharedStatusRegion::Instance() {
  static SharedStatusRegion* instance =
      new SharedStatusRegion(HString(kRegionName), kLockName, kSignalName);  // lives until exit
  return *instance;
}

SharedStatusRegion::SharedStatusRegion(const HString& region_name, const char* lock_name,
                                       const char* signal_name)
    : mstr_region_name_(region_name), mstr_lock_name_(lock_name), mstr_signal_name_(signal_name) {
  CreateCompanions();
}

int SharedStatusRegion::CheckHeader(const unsigned char* view, size_t size) {
  // The switch byte must lie inside the mapping; a shorter one is not the agent's region.
  if (!view || size < kRegionSize) return kTooSmall;
  uint32_t number;
  std::memcpy(&number, view, sizeof(number));  // little-endian on every Windows target
  if (static_cast<uint32_t>(number + 2097152u) < kHeaderNumber) return kBadNumber;
  if (std::memcmp(view + kMarkerOffset, kMarker, sizeof(kMarker)) != 0) return kBadMarker;
  return 0;
}

const unsigned char* SharedStatusRegion::Region() {
  const unsigned char* view = mp_view_.load();
  if (!view) {
    std::lock_guard<std::mutex> guard(m_open_lock_);
    view = mp_view_.load();
    if (!view) {
      mi_last_result_ = OpenView();
      view = mp_view_.load();
    }
  }
  if (!view || !ViewReadable()) return nullptr;
  return view;
}

unsigned char SharedStatusRegion::DebugLogSwitchByte() const {
  const unsigned char* view = mp_view_.load();
  if (!view) return 0;
  // A single byte written by the agent: read it as it is, without the region lock.
  return reinterpret_cast<const volatile unsigned char*>(view)[kDebugLogSwitchOffset];
}
