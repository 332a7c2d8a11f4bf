/*
 * Checks the window-independent rules of ProgressUiState with gtest: the install-status table,
 * start values, the animation climb, status and confirmation texts, title cutting, and pointer
 * sequences over a layout computed for a 480 by 180 background with two 81 by 22 button images.
 * Table tests run each case under SCOPED_TRACE so a failure names its case, and build every state
 * afresh so cases cannot leak into each other. Pointer tests replay moves, presses, releases and
 * leaves, then check the last outcome and the final flags.
 */
#include "qxa_setup_net/progress_window_state.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Msg {
  uint64_t code;
  int64_t value;
};

struct StatusCase {
  const char* name;
  ProgressUiState start;      // only the progress fields matter
  std::vector<Msg> before;    // applied first, outcome not checked
  Msg msg;
  StatusOutcome expected;
  // Expected state after the checked message: current, ceiling, retry_count, failure_flag and
  // timer_id, in that order.
  int current, ceiling, retry, failure;
  unsigned timer_id;
};

// The timer defaults to running so cases can test a stop and an ignored second start; pass 0 for a
// stopped timer.
ProgressUiState At(int current, int ceiling, unsigned timer_id = kAnimationTimerId) {
  ProgressUiState s;
  s.current = current;
  s.ceiling = ceiling;
  s.timer_id = timer_id;
  return s;
}

constexpr StatusOutcome kNothing{false, TimerRequest::kNone};
constexpr StatusOutcome kRedraw{true, TimerRequest::kNone};

TEST(ProgressWindowState, InstallStatusMessages) {
  // Codes are written as raw numbers 100 to 104 so the table also pins the values of the
  // progress_status constants; 99 and 105 check that neighbouring codes are ignored.
  const StatusCase cases[] = {
      {"start when stopped", At(0, 2, 0), {}, {100, 1}, {false, TimerRequest::kStart}, 0, 2, 0, 0, 1001},
      {"start when running", At(0, 2), {}, {100, 1}, kNothing, 0, 2, 0, 0, 1001},
      {"stop", At(0, 2), {}, {100, 2}, {false, TimerRequest::kStop}, 0, 2, 0, 0, 0},
      {"animation value 0", At(0, 2), {}, {100, 0}, kNothing, 0, 2, 0, 0, 1001},
      {"animation value 3", At(0, 2, 0), {}, {100, 3}, kNothing, 0, 2, 0, 0, 0},
      {"failure, no redraw", At(7, 20), {}, {101, 12345}, kNothing, 7, 20, 0, 1, 1001},
      {"ceiling", At(3, 5), {}, {102, 98}, kNothing, 3, 98, 0, 0, 1001},
      {"ceiling may go down", At(30, 98), {}, {102, 20}, kNothing, 30, 20, 0, 0, 1001},
      {"progress inside", At(10, 98), {}, {103, 50}, kRedraw, 50, 98, 0, 0, 1001},
      {"progress just above current", At(10, 98), {}, {103, 11}, kRedraw, 11, 98, 0, 0, 1001},
      {"progress just below ceiling", At(10, 98), {}, {103, 97}, kRedraw, 97, 98, 0, 0, 1001},
      {"progress equal to ceiling", At(10, 98), {}, {103, 98}, kNothing, 10, 98, 0, 0, 1001},
      {"progress above ceiling", At(10, 98), {}, {103, 100}, kNothing, 10, 98, 0, 0, 1001},
      {"progress equal to current", At(10, 98), {}, {103, 10}, kNothing, 10, 98, 0, 0, 1001},
      {"progress below current", At(10, 98), {}, {103, 5}, kNothing, 10, 98, 0, 0, 1001},
      {"progress negative", At(0, 98), {}, {103, -1}, kNothing, 0, 98, 0, 0, 1001},
      {"progress beyond 32 bits", At(10, 98), {}, {103, int64_t{1} << 40}, kNothing, 10, 98, 0, 0, 1001},
      {"retry restarts the bar", At(60, 98), {}, {104, 2}, kRedraw, 0, 98, 2, 0, 1001},
      {"unknown code", At(5, 20), {}, {105, 1}, kNothing, 5, 20, 0, 0, 1001},
      {"code 99", At(5, 20), {}, {99, 1}, kNothing, 5, 20, 0, 0, 1001},
      {"stop then start", At(5, 20), {{100, 2}}, {100, 1}, {false, TimerRequest::kStart}, 5, 20, 0, 0, 1001},
      {"retry then progress", At(60, 98), {{104, 3}}, {103, 40}, kRedraw, 40, 98, 3, 0, 1001},
  };
  for (const StatusCase& c : cases) {
    SCOPED_TRACE(c.name);
    ProgressUiState s = c.start;
    // Setup messages run before the checked one, e.g. a stop before a start, so the start is
    // accepted although the case began with a running timer.
    for (const Msg& m : c.before) ApplyInstallStatus(s, m.code, m.value);
    const StatusOutcome out = ApplyInstallStatus(s, c.msg.code, c.msg.value);
    EXPECT_EQ(out.redraw, c.expected.redraw);
    EXPECT_EQ(out.timer, c.expected.timer);
    EXPECT_EQ(s.current, c.current);
    EXPECT_EQ(s.ceiling, c.ceiling);
    EXPECT_EQ(s.retry_count, c.retry);
    EXPECT_EQ(s.failure_flag, c.failure);
    EXPECT_EQ(s.timer_id, c.timer_id);
  }
}

// With ceiling 2 the animation can advance current to 3 before any ceiling message arrives; layout
// width 0 means nothing is drawn until a background is loaded.
TEST(ProgressWindowState, StartValues) {
  const ProgressUiState s;
  EXPECT_EQ(s.current, 0);
  EXPECT_EQ(s.ceiling, 2);
  EXPECT_EQ(s.retry_count, 0);
  EXPECT_EQ(s.failure_flag, 0);
  EXPECT_EQ(s.timer_id, 0u);
  EXPECT_EQ(s.layout.width, 0);
}

TEST(ProgressWindowState, AnimationClimbsToCeilingPlusOne) {
  ProgressUiState s;
  ApplyInstallStatus(s, 102, 98);
  int redraws = 0;
  // From 0 with ceiling 98 each tick advances until current passes the ceiling: 99 ticks reach 99
  // and the remaining 401 return false.
  for (int i = 0; i < 500; ++i) redraws += ApplyAnimationTick(s, kAnimationTimerId) ? 1 : 0;
  EXPECT_EQ(s.current, 99);
  EXPECT_EQ(redraws, 99);

  // A later, higher ceiling lets it go on; a foreign timer id never moves the bar.
  ApplyInstallStatus(s, 102, 100);
  EXPECT_FALSE(ApplyAnimationTick(s, 7));
  EXPECT_TRUE(ApplyAnimationTick(s, kAnimationTimerId));
  EXPECT_TRUE(ApplyAnimationTick(s, kAnimationTimerId));
  EXPECT_FALSE(ApplyAnimationTick(s, kAnimationTimerId));
  EXPECT_EQ(s.current, 101);
}

TEST(ProgressWindowState, StatusTexts) {
  struct Case {
    bool chinese;
    int current, retry, failure;
    std::u16string expected;
  } cases[] = {
      {false, 0, 0, 0, u"Downloading... 0%"},
      {true, 37, 0, 0, u"正在下载... 37%"},
      {false, 12, 2, 0, u"Check file failed,retry 2 time... 12%"},
      {true, 99, 6, 0, u"校验文件失败，正在进行第 6 次重试... 99%"},
      {false, 50, 2, 1, u"Download Failed..."},
      {true, 50, 0, 1, u"下载失败..."},
  };
  for (const Case& c : cases) {
    ProgressUiState s;
    s.chinese = c.chinese;
    s.current = c.current;
    s.retry_count = c.retry;
    s.failure_flag = c.failure;
    EXPECT_EQ(ProgressStatusText(s), c.expected);
  }
}

TEST(ProgressWindowState, RetryTextSticksAfterLaterProgress) {
  ProgressUiState s;
  ApplyInstallStatus(s, 102, 98);
  ApplyInstallStatus(s, 103, 70);
  // The retry resets current to 0 but the retry count stays, so the retry wording remains for
  // every later progress value.
  ApplyInstallStatus(s, 104, 2);
  EXPECT_EQ(ProgressStatusText(s), u"Check file failed,retry 2 time... 0%");
  ApplyInstallStatus(s, 103, 90);  // the next download goes well
  // One tick moves 90 to 91 because 90 is still at most the ceiling 98.
  ApplyAnimationTick(s, kAnimationTimerId);
  EXPECT_EQ(ProgressStatusText(s), u"Check file failed,retry 2 time... 91%");
  ApplyInstallStatus(s, 101, 0);
  EXPECT_EQ(ProgressStatusText(s), u"Download Failed...");
}

TEST(ProgressWindowState, CloseConfirmationTexts) {
  EXPECT_EQ(CloseConfirmationText(false),
            u"Setup is harding work,it maybe make you cann't connect to internet if you quit now. "
            u"Do you sure to exit?");
  EXPECT_EQ(CloseConfirmationText(true),
            u"安装程序正在努力工作中，现在退出的话可能会造成网络异常。您确定要退出安装程序吗?");
  EXPECT_EQ(std::u16string(kCloseConfirmationCaption), u"FBI Warning");
}

TEST(ProgressWindowState, TitleIsCutAt255Units) {
  ProgressUiState s;
  // 300 copies of a single-unit character: the cut counts UTF-16 units and leaves 255.
  SetProgressTitle(s, std::u16string(300, u'标'));
  EXPECT_EQ(s.title, std::u16string(255, u'标'));
  SetProgressTitle(s, u"VantorqAgent");
  EXPECT_EQ(s.title, u"VantorqAgent");
}

// ---- pointer ------------------------------------------------------------------------------

ProgressUiState WithButtons() {
  ProgressUiState s;
  s.layout = ComputeProgressLayout({480, 180}, {81, 22}, {81, 22});
  return s;  // close 457..484 x 3..25, minimise 429..456 x 3..25
}
// Points inside close, inside minimise, and in the body away from both buttons, chosen against the
// ranges above.
constexpr int kCloseX = 470, kMinX = 440, kButtonY = 10, kBodyX = 200, kBodyY = 100;

TEST(ProgressWindowPointer, HoverFollowsThePointer) {
  ProgressUiState s = WithButtons();
  // Entering over the body changes no button frame, so there is no redraw, but leave tracking
  // starts.
  PointerOutcome o = OnPointerMove(s, kBodyX, kBodyY);
  EXPECT_TRUE(o.track_leave);
  EXPECT_FALSE(o.redraw);
  EXPECT_EQ(o.cursor, CursorRequest::kArrow);

  o = OnPointerMove(s, kCloseX, kButtonY);
  EXPECT_FALSE(o.track_leave);  // once per entry
  EXPECT_TRUE(o.redraw);
  EXPECT_EQ(o.cursor, CursorRequest::kHand);
  EXPECT_TRUE(s.close_hover);
  EXPECT_FALSE(s.minimise_hover);

  o = OnPointerMove(s, kCloseX + 1, kButtonY);  // same button: nothing new to draw
  EXPECT_FALSE(o.redraw);
  EXPECT_EQ(o.cursor, CursorRequest::kHand);

  o = OnPointerMove(s, kMinX, kButtonY);
  EXPECT_TRUE(o.redraw);
  EXPECT_FALSE(s.close_hover);
  EXPECT_TRUE(s.minimise_hover);

  // The gap between the buttons and the right end of the close button are outside both.
  o = OnPointerMove(s, 456, kButtonY);
  EXPECT_TRUE(o.redraw);  // the hover look must not stay behind
  EXPECT_EQ(o.cursor, CursorRequest::kArrow);
  EXPECT_FALSE(s.minimise_hover || s.close_hover);
  // x 484 misses while 483 hits, so the close rectangle excludes its right edge; y 24 still lies
  // inside.
  OnPointerMove(s, 484, kButtonY);
  EXPECT_FALSE(s.close_hover);
  OnPointerMove(s, 483, 24);
  EXPECT_TRUE(s.close_hover);

  // Leaving from the close button: hover and the hand cursor were set, so both a redraw and an
  // arrow are requested.
  o = OnPointerLeave(s);
  EXPECT_TRUE(o.redraw);
  EXPECT_EQ(o.cursor, CursorRequest::kArrow);
  EXPECT_FALSE(s.mouse_tracked || s.close_hover || s.hand_cursor_shown);
  EXPECT_TRUE(OnPointerMove(s, kBodyX, kBodyY).track_leave);  // a new entry asks again
}

TEST(ProgressWindowPointer, ClickSequences) {
  struct Step {
    char kind;  // m move, d down, u up, l leave
    int x = 0, y = 0;
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
    // Expected actions of the last step and the final hover flags. A leave clears hover but not
    // the pressed flags, so pressing close, leaving and coming back to release still asks for
    // confirmation.
    bool confirm, minimise;
    bool close_hover, minimise_hover;
  } cases[] = {
      {"click close", {{'m', kCloseX, kButtonY}, {'d'}, {'u', kCloseX, kButtonY}}, true, false, true, false},
      {"click minimise", {{'m', kMinX, kButtonY}, {'d'}, {'u', kMinX, kButtonY}}, false, true, false, true},
      {"press close, release outside",
       {{'m', kCloseX, kButtonY}, {'d'}, {'m', kBodyX, kBodyY}, {'u', kBodyX, kBodyY}}, false, false, false, false},
      {"press close, release on minimise",
       {{'m', kCloseX, kButtonY}, {'d'}, {'m', kMinX, kButtonY}, {'u', kMinX, kButtonY}}, false, false, false, true},
      {"press minimise, release on close",
       {{'m', kMinX, kButtonY}, {'d'}, {'m', kCloseX, kButtonY}, {'u', kCloseX, kButtonY}}, false, false, true, false},
      {"press outside, release on close",
       {{'m', kBodyX, kBodyY}, {'d'}, {'m', kCloseX, kButtonY}, {'u', kCloseX, kButtonY}}, false, false, true, false},
      {"press close, leave the window, come back and release",
       {{'m', kCloseX, kButtonY}, {'d'}, {'l'}, {'m', kCloseX, kButtonY}, {'u', kCloseX, kButtonY}}, true, false, true, false},
      {"release without press", {{'m', kCloseX, kButtonY}, {'u', kCloseX, kButtonY}}, false, false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProgressUiState s = WithButtons();
    PointerOutcome last;
    for (const Step& st : c.steps) {
      switch (st.kind) {
        case 'm': last = OnPointerMove(s, st.x, st.y); break;
        case 'd': last = OnPointerDown(s); break;
        case 'u': last = OnPointerUp(s, st.x, st.y); break;
        case 'l': last = OnPointerLeave(s); break;
      }
    }
    EXPECT_EQ(last.confirm_close, c.confirm);
    EXPECT_EQ(last.minimise, c.minimise);
    // Every case ends with a release, which clears both pressed flags whatever happened before.
    EXPECT_FALSE(s.close_pressed || s.minimise_pressed);
    EXPECT_EQ(s.close_hover, c.close_hover);
    EXPECT_EQ(s.minimise_hover, c.minimise_hover);
  }
}

TEST(ProgressWindowPointer, PressShowsThePressedFrameAndCaptures) {
  ProgressUiState s = WithButtons();
  PointerOutcome o = OnPointerDown(s);  // nothing hovered: nothing happens
  EXPECT_FALSE(o.redraw || o.capture || s.close_pressed || s.minimise_pressed);

  OnPointerMove(s, kMinX, kButtonY);
  o = OnPointerDown(s);
  EXPECT_TRUE(o.redraw && o.capture);
  EXPECT_TRUE(s.minimise_pressed);
  // ButtonFrame gives 2 for pressed and hovered here, and 0 for neither after the release below.
  EXPECT_EQ(ButtonFrame(s.minimise_pressed, s.minimise_hover), 2);

  // Released outside: both looks go back to normal, and the window is redrawn to show it.
  o = OnPointerUp(s, kBodyX, kBodyY);
  EXPECT_TRUE(o.redraw);
  EXPECT_FALSE(o.minimise || o.confirm_close);
  EXPECT_EQ(ButtonFrame(s.minimise_pressed, s.minimise_hover), 0);
}

TEST(ProgressWindowPointer, MissingButtonImageIsNeverHit) {
  ProgressUiState s;
  // Close image of size 0 by 0: its rectangle holds no point, so the scan over 400 to 489 never
  // hovers close, and minimise is hit at 470 but not at 440.
  s.layout = ComputeProgressLayout({480, 180}, {0, 0}, {81, 22});
  for (int x = 400; x < 490; ++x) {
    OnPointerMove(s, x, kButtonY);
    EXPECT_FALSE(s.close_hover) << x;
  }
  OnPointerMove(s, kMinX, kButtonY);  // the minimise button keeps its place beside the empty one
  EXPECT_FALSE(s.minimise_hover);
  OnPointerMove(s, 470, kButtonY);
  EXPECT_TRUE(s.minimise_hover);
}

}  // namespace
