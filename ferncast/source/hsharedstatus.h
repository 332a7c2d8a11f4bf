// Client of the installed agent's shared status region: a file mapping that the agent
// creates and fills. This program only checks its header and reads one switch byte (the
// agent's debug-log switch).
//
// On POSIX builds there is no region: Open gives -1.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>

#include "hstring.h"

class SharedStatusRegion {
 public:
  // Region layout (everything else belongs to the agent).
  static constexpr size_t kRegionSize = 2361775;
  static constexpr size_t kMarkerOffset = 8;
  static constexpr size_t kMarkerBytes = 24;           // "&^@*#&#*@^&" UTF-16LE with its zero
  static constexpr size_t kDebugLogSwitchOffset = 229799;
  static constexpr uint32_t kHeaderNumber = 264623;    // what the agent writes at offset 0

  // Object names after "Global\".
  static constexpr std::u16string_view kRegionName =
      u"VOVIdozeVadiRod_{FF3CD471-A23A-48de-AAD1-75BF24B9CE8F}V2";
  static constexpr const char* kLockName = "{D2F94EE5-400F-411a-B6C4-C59258E33E08}";
  static constexpr const char* kSignalName = "{B71552B0-A3C5-4293-AEAD-CD946DDFCF8D}";

  // Result codes of opening.
  static constexpr int kNoMapping = -1;       // the mapping cannot be opened
  static constexpr int kNoView = -2;          // it cannot be mapped
  static constexpr int kBadNumber = -3;       // header number check failed
  static constexpr int kBadMarker = -4;       // marker text differs
  static constexpr int kTooSmall = -5;        // the mapping is shorter than the region

  // The process-wide client (created on first use, lives until exit) over the agent's names.
  static SharedStatusRegion& Instance();

  // A client over other names (tests use their own).
  SharedStatusRegion(const HString& region_name, const char* lock_name, const char* signal_name);
  ~SharedStatusRegion();
  SharedStatusRegion(const SharedStatusRegion&) = delete;
  SharedStatusRegion& operator=(const SharedStatusRegion&) = delete;

  // The mapped region, or nullptr when it cannot be opened or fails the header check.
  // Opens on the first call that finds the region; later calls reuse the view.
  const unsigned char* Region();
  // Result of the last opening attempt: 0 or one of the codes above.
  int LastResult() const { return mi_last_result_.load(); }

  // Whether the region is there and its debug-log switch byte is non-zero.
  bool DebugLogSwitch() { return Region() && DebugLogSwitchByte() != 0; }
  // The switch byte itself; call only after Region() gave the region.
  unsigned char DebugLogSwitchByte() const;

  // Checks a view's header: 0, kTooSmall, kBadNumber or kBadMarker.
  static int CheckHeader(const unsigned char* view, size_t size);

 private:
  // Platform layer (hsharedstatus_win.cpp / _posix.cpp).
  void CreateCompanions();
  int OpenView();                      // maps and checks; sets mp_view_/mh_mapping_
  bool ViewReadable() const;

  HString mstr_region_name_;
  const char* mstr_lock_name_;
  const char* mstr_signal_name_;
  void* mh_lock_ = nullptr;            // region lock (mutex)
  void* mh_signal_ = nullptr;          // region signal (manual-reset event)
  bool mb_global_ = true;
  void* mh_mapping_ = nullptr;
  std::atomic<const unsigned char*> mp_view_{nullptr};
  std::atomic<int> mi_last_result_{kNoMapping};
  std::mutex m_open_lock_;
};
