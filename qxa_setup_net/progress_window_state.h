// The progress window's state and the rules that change it, free of any window system:
// the install-status codes and the animation timer, the pointer over the two buttons and
// the texts. The Windows
// side (progress_window_win.cpp) feeds messages in and carries out what comes back.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "qxa_setup_net/progress_layout.h"

// Codes of the install-status message (wParam); the message itself is in install_status.h.
namespace progress_status {
inline constexpr uint64_t kAnimation = 100;        // value 1 starts the animation, 2 stops it
inline constexpr uint64_t kFailure = 101;          // sets the failure flag
inline constexpr uint64_t kCeiling = 102;          // value: percentage the animation climbs to
inline constexpr uint64_t kProgress = 103;         // value: percentage reached
inline constexpr uint64_t kRetryNotice = 104;      // value: attempt number for the retry text
}  // namespace progress_status

inline constexpr unsigned kAnimationTimerId = 1001;
inline constexpr unsigned kAnimationIntervalMs = 500;

// Everything the UI thread keeps about the window. Read and written on the UI thread only.
struct ProgressGraphics;  // images and fonts, defined by the Windows side
struct ProgressUiState {
  int current = 0;            // percentage drawn on the bar
  int ceiling = 2;            // the animation advances current up to ceiling + 1
  int retry_count = 0;        // non-zero selects the retry text
  int failure_flag = 0;       // selects the failure text; exit code 1001
  unsigned timer_id = 0;      // running animation timer, 0 when stopped

  bool close_hover = false;
  bool minimise_hover = false;
  bool close_pressed = false;
  bool minimise_pressed = false;
  bool hand_cursor_shown = false;
  bool mouse_tracked = false;  // a leave notification has been requested

  bool chinese = false;        // user interface language 2052
  std::u16string title;        // at most kMaxTitleLength units
  ProgressLayout layout;       // width 0: no background, nothing is drawn
  ProgressGraphics* graphics = nullptr;  // owned by the Windows side
};
inline constexpr size_t kMaxTitleLength = 255;

// Stores the window title, cut to kMaxTitleLength units.
void SetProgressTitle(ProgressUiState& state, std::u16string_view title);

// ---- install-status message and timer ----------------------------------------------------
enum class TimerRequest { kNone, kStart, kStop };
struct StatusOutcome {
  bool redraw = false;
  TimerRequest timer = TimerRequest::kNone;
  bool operator==(const StatusOutcome&) const = default;
};
// Applies one install-status message. A start request has already set timer_id; the caller
// resets it to 0 when the system refuses the timer.
StatusOutcome ApplyInstallStatus(ProgressUiState& state, uint64_t code, int64_t value);
// One animation tick for timer id: true when current advanced and the window needs a redraw.
bool ApplyAnimationTick(ProgressUiState& state, uint64_t timer_id);

// ---- pointer ------------------------------------------------------------------------------
enum class CursorRequest { kKeep, kHand, kArrow };
struct PointerOutcome {
  bool redraw = false;
  CursorRequest cursor = CursorRequest::kKeep;
  bool track_leave = false;      // ask for a leave notification
  bool capture = false;          // capture the mouse until the button goes up
  bool confirm_close = false;    // ask the close confirmation
  bool minimise = false;         // minimise the window
};
PointerOutcome OnPointerMove(ProgressUiState& state, int x, int y);
PointerOutcome OnPointerDown(ProgressUiState& state);
PointerOutcome OnPointerUp(ProgressUiState& state, int x, int y);
PointerOutcome OnPointerLeave(ProgressUiState& state);

// ---- texts --------------------------------------------------------------------------------
std::u16string ProgressStatusText(const ProgressUiState& state);
std::u16string CloseConfirmationText(bool chinese);
inline constexpr char16_t kCloseConfirmationCaption[] = u"FBI Warning";
