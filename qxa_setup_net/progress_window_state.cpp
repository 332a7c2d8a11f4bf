/*
 * Turns install-status codes, animation timer ticks and pointer events into changes of a
 * ProgressUiState, and returns outcome structs that tell the Windows side what to do: redraw,
 * start or stop the timer, switch the cursor, capture, track leave, confirm close or minimise.
 * Pointer handlers take the two button frames before and after a change and ask for a redraw only
 * when they differ. OnPointerDown reads the hover flags left by the last OnPointerMove, so a move
 * must come before it. The text functions only read the state.
 */
#include "qxa_setup_net/progress_window_state.h"

#include <algorithm>
#include <limits>

namespace {

// Saturates instead of wrapping: 1 << 40 becomes INT_MAX, which a progress message then rejects
// because it is not below the ceiling.
int ToInt(int64_t value) {
  return static_cast<int>(std::clamp<int64_t>(value, std::numeric_limits<int>::min(),
                                              std::numeric_limits<int>::max()));
}

std::u16string Decimal(int value) {
  const std::string digits = std::to_string(value);
  return std::u16string(digits.begin(), digits.end());
}

// The frames the two buttons show now, to tell whether a change needs a redraw.
struct Frames {
  int close, minimise;
  bool operator==(const Frames&) const = default;
};
Frames CurrentFrames(const ProgressUiState& s) {
  return {ButtonFrame(s.close_pressed, s.close_hover),
          ButtonFrame(s.minimise_pressed, s.minimise_hover)};
}

}  // namespace

void SetProgressTitle(ProgressUiState& state, std::u16string_view title) {
  state.title.assign(title.substr(0, kMaxTitleLength));
}

StatusOutcome ApplyInstallStatus(ProgressUiState& state, uint64_t code, int64_t value) {
  StatusOutcome out;
  switch (code) {
    case progress_status::kAnimation:
      if (value == 1) {
        // A second start while the timer runs is ignored, so no duplicate timer is requested; a
        // stop is reported even when none runs.
        if (state.timer_id == 0) {
          state.timer_id = kAnimationTimerId;
          out.timer = TimerRequest::kStart;
        }
      } else if (value == 2) {
        state.timer_id = 0;
        out.timer = TimerRequest::kStop;
      }
      break;
    case progress_status::kFailure:
      state.failure_flag = 1;  // shown with the next redraw
      break;
    case progress_status::kCeiling:
      state.ceiling = ToInt(value);
      break;
    case progress_status::kProgress: {
      const int percent = ToInt(value);
      // Accepted only strictly between current and ceiling: with current 10 and ceiling 98, 11 to
      // 97 move the bar, while 98, 100, 10 and 5 are ignored, so progress never moves the bar
      // back.
      if (state.current < percent && percent < state.ceiling) {
        state.current = percent;
        out.redraw = true;
      }
      break;
    }
    case progress_status::kRetryNotice:
      state.retry_count = ToInt(value);
      state.current = 0;
      out.redraw = true;
      break;
    default:
      break;
  }
  return out;
}

bool ApplyAnimationTick(ProgressUiState& state, uint64_t timer_id) {
  // The id is compared with the constant, not state.timer_id. Ticks go on while current <=
  // ceiling, so from 0 with ceiling 98 the bar stops at 99 after 99 ticks.
  if (timer_id != kAnimationTimerId || state.current > state.ceiling) return false;
  ++state.current;
  return true;
}

// Every handler redraws when a button's visible frame changed, so that no button keeps a
// hover or pressed look the pointer has already left.
PointerOutcome OnPointerMove(ProgressUiState& s, int x, int y) {
  PointerOutcome out;
  const Frames before = CurrentFrames(s);
  if (!s.mouse_tracked) {
    s.mouse_tracked = true;
    out.track_leave = true;
  }
  const bool over_close = s.layout.close_button.Contains(x, y);
  // Close wins any point both rectangles claim, so at most one hover flag is set.
  const bool over_minimise = !over_close && s.layout.minimise_button.Contains(x, y);
  if (over_close || over_minimise) {
    s.close_hover = over_close;
    s.minimise_hover = over_minimise;
    s.hand_cursor_shown = true;
    out.cursor = CursorRequest::kHand;
  } else {
    s.close_hover = false;
    s.minimise_hover = false;
    s.hand_cursor_shown = false;
    out.cursor = CursorRequest::kArrow;
  }
  out.redraw = !(CurrentFrames(s) == before);
  return out;
}

PointerOutcome OnPointerDown(ProgressUiState& s) {
  PointerOutcome out;
  // No position is given; the press goes to whichever button the last move hovered, minimise
  // first.
  if (s.minimise_hover) {
    s.minimise_pressed = true;
  } else if (s.close_hover) {
    s.close_pressed = true;
  } else {
    return out;
  }
  out.redraw = true;
  out.capture = true;
  return out;
}

PointerOutcome OnPointerUp(ProgressUiState& s, int x, int y) {
  PointerOutcome out;
  const Frames before = CurrentFrames(s);
  // Pressed flags are read before clearing, so a click counts only when press and release land on
  // the same button; pressing close and releasing on minimise gives neither action.
  const bool close_was_pressed = s.close_pressed;
  const bool minimise_was_pressed = s.minimise_pressed;
  s.close_pressed = false;
  s.minimise_pressed = false;
  if (s.layout.close_button.Contains(x, y)) {
    s.close_hover = true;
    s.minimise_hover = false;
    out.confirm_close = close_was_pressed;
  } else if (s.layout.minimise_button.Contains(x, y)) {
    s.minimise_hover = true;
    s.close_hover = false;
    out.minimise = minimise_was_pressed;
  } else {
    s.close_hover = false;
    s.minimise_hover = false;
  }
  out.redraw = !(CurrentFrames(s) == before);
  return out;
}

PointerOutcome OnPointerLeave(ProgressUiState& s) {
  PointerOutcome out;
  const Frames before = CurrentFrames(s);
  s.mouse_tracked = false;
  s.close_hover = false;
  s.minimise_hover = false;
  // The arrow is asked for only when the hand was shown; otherwise the redraw follows the frame
  // comparison alone.
  if (s.hand_cursor_shown) {
    s.hand_cursor_shown = false;
    out.cursor = CursorRequest::kArrow;
    out.redraw = true;
  }
  out.redraw = out.redraw || !(CurrentFrames(s) == before);
  return out;
}

std::u16string ProgressStatusText(const ProgressUiState& s) {
  const std::u16string p = Decimal(s.current);
  // Failure text wins over retry and progress text; retry text wins over plain progress.
  if (s.failure_flag) return s.chinese ? u"下载失败..." : u"Download Failed...";
  if (s.retry_count != 0) {
    const std::u16string n = Decimal(s.retry_count);
    return s.chinese ? u"校验文件失败，正在进行第 " + n + u" 次重试... " + p + u"%"
                     : u"Check file failed,retry " + n + u" time... " + p + u"%";
  }
  return (s.chinese ? u"正在下载... " : u"Downloading... ") + p + u"%";
}

std::u16string CloseConfirmationText(bool chinese) {
  return chinese ? u"安装程序正在努力工作中，现在退出的话可能会造成网络异常。您确定要退出安装程序吗?"
                 : u"Setup is harding work,it maybe make you cann't connect to internet if you quit "
                   u"now. Do you sure to exit?";
}
