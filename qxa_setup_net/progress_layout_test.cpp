/*
 * Checks the window geometry against hand-worked numbers for the built-in 480 x 180 background and
 * a 600 x 250 custom one. It also checks the fill end, the fill pieces, the nine-slice cut of the
 * shadow, the caption hit test and the choice of button frame.
 */
#include "qxa_setup_net/progress_layout.h"

#include <gtest/gtest.h>

namespace {

using R = ProgressRect;

TEST(ProgressLayout, BuiltInBackground) {
  // The window is 490 x 190, the background plus 10 each way. With bh = 180 the track rows run
  // from bh - 63 = 117 to bh - 47 = 133.
  const ProgressLayout l = ComputeProgressLayout({480, 180}, {81, 22}, {81, 22});
  EXPECT_EQ(l.width, 490);
  EXPECT_EQ(l.height, 190);
  // The track spans 45..445 x 117..133.
  EXPECT_EQ(l.track_left, (R{45, 117, 52, 133}));
  EXPECT_EQ(l.track_middle, (R{52, 117, 437, 133}));
  EXPECT_EQ(l.track_right, (R{437, 117, 445, 133}));
  EXPECT_EQ(l.fill_left, (R{46, 120, 51, 128}));
  EXPECT_EQ(l.fill_middle, (R{51, 120, 438, 128}));
  EXPECT_EQ(l.fill_right, (R{438, 120, 444, 128}));
  // close_right = 490 - 6 = 484, and an 81-wide image gives 27-wide frames, so the button starts
  // at 457; its bottom is 3 + 22.
  EXPECT_EQ(l.close_button, (R{457, 3, 484, 25}));
  // The minimise button ends one pixel left of the close button, at 456, and is again 27 wide.
  EXPECT_EQ(l.minimise_button, (R{429, 3, 456, 25}));
  EXPECT_EQ(l.title, (R{15, 3, 495, 28}));
  EXPECT_EQ(l.status, (R{45, 82, 460, 107}));
}

TEST(ProgressLayout, CustomBackgroundOfAnotherSize) {
  const ProgressLayout l = ComputeProgressLayout({600, 250}, {81, 22}, {60, 20});
  EXPECT_EQ(l.width, 610);
  EXPECT_EQ(l.height, 260);
  EXPECT_EQ(l.track_left, (R{45, 187, 52, 203}));
  EXPECT_EQ(l.track_middle, (R{52, 187, 557, 203}));
  EXPECT_EQ(l.track_right, (R{557, 187, 565, 203}));
  EXPECT_EQ(l.fill_left, (R{46, 190, 51, 198}));
  EXPECT_EQ(l.fill_right, (R{558, 190, 564, 198}));
  EXPECT_EQ(l.close_button, (R{577, 3, 604, 25}));
  // The close button starts at 610 - 6 - 27 = 577, so minimise ends at 576 and spans 60 / 3 = 20.
  EXPECT_EQ(l.minimise_button, (R{556, 3, 576, 23}));  // its own image: 20 wide frames, 20 high
  EXPECT_EQ(l.status, (R{45, 152, 580, 177}));
}

TEST(ProgressLayout, NoBackgroundLeavesEverythingZero) {
  const ProgressLayout l = ComputeProgressLayout({0, 0}, {81, 22}, {81, 22});
  EXPECT_EQ(l.width, 0);
  EXPECT_EQ(l.height, 0);
  EXPECT_TRUE(l.close_button.IsEmpty());
  EXPECT_TRUE(ComputeFillPieces(l, 50).middle.IsEmpty());
}

// At width 490 the span from fill start to fill end is 490 - 52 - 51 = 387. So 1 % gives 387 / 100
// truncated to 3, end 54; 50 % gives 193 + 51 = 244; 101 and -5 clamp to 100 and 0.
TEST(ProgressLayout, FillEnd) {
  struct Case {
    int width, percent, end;
  } cases[] = {
      {490, 0, 51},   {490, 1, 54},    {490, 50, 244}, {490, 99, 434},
      {490, 100, 438}, {490, 101, 438}, {490, -5, 51},  {610, 50, 304},
  };
  for (const Case& c : cases) EXPECT_EQ(ProgressFillEnd(c.width, c.percent), c.end) << c.width << " " << c.percent;
}

TEST(ProgressLayout, FillPieces) {
  const ProgressLayout l = ComputeProgressLayout({480, 180}, {81, 22}, {81, 22});
  FillPieces p = ComputeFillPieces(l, 0);
  EXPECT_TRUE(p.left.IsEmpty() && p.middle.IsEmpty() && p.right.IsEmpty());

  p = ComputeFillPieces(l, 50);
  EXPECT_EQ(p.left, (R{46, 120, 51, 128}));
  EXPECT_EQ(p.middle, (R{51, 120, 244, 128}));
  EXPECT_EQ(p.right, (R{244, 120, 249, 128}));

  p = ComputeFillPieces(l, 100);  // the right end meets the track's inner edge
  EXPECT_EQ(p.right, (R{438, 120, 443, 128}));
  EXPECT_LE(p.right.right, l.track_right.right);
  EXPECT_EQ(ComputeFillPieces(l, 150).right, p.right);
}

TEST(ProgressLayout, NineSliceOfTheShadow) {
  // Source columns are 5, 202, 3 and rows 5, 131, 7. The 490 x 190 target keeps those margins,
  // giving columns 5, 482, 3 and rows 5, 178, 7. Pieces come in row-major order, so index 4 is the
  // centre.
  const auto pieces = ComputeNineSlice({210, 143}, {0, 0, 490, 190}, kShadowMargins);
  ASSERT_EQ(pieces.size(), 9u);
  // Corners unscaled.
  EXPECT_EQ(pieces[0].source, (R{0, 0, 5, 5}));
  EXPECT_EQ(pieces[0].target, (R{0, 0, 5, 5}));
  EXPECT_EQ(pieces[2].source, (R{207, 0, 210, 5}));
  EXPECT_EQ(pieces[2].target, (R{487, 0, 490, 5}));
  EXPECT_EQ(pieces[6].source, (R{0, 136, 5, 143}));
  EXPECT_EQ(pieces[6].target, (R{0, 183, 5, 190}));
  EXPECT_EQ(pieces[8].target, (R{487, 183, 490, 190}));
  // Edges and centre stretched between them.
  EXPECT_EQ(pieces[4].source, (R{5, 5, 207, 136}));
  EXPECT_EQ(pieces[4].target, (R{5, 5, 487, 183}));
  // Together the targets cover the window exactly once.
  long area = 0;
  for (const auto& p : pieces) area += static_cast<long>(p.target.Width()) * p.target.Height();
  EXPECT_EQ(area, 490L * 190L);
}

TEST(ProgressLayout, NineSliceOfATinyTarget) {
  // A 2-pixel-high custom background gives a 12-pixel window: the margins take it all.
  auto pieces = ComputeNineSlice({210, 143}, {0, 0, 20, 12}, kShadowMargins);
  // Height 12 equals the top plus bottom margin (5 + 7), so the middle row has zero height and six
  // pieces remain. A piece is kept only when its source and target are both non-empty.
  long area = 0;
  for (const auto& p : pieces) {
    EXPECT_FALSE(p.target.IsEmpty());
    EXPECT_FALSE(p.source.IsEmpty());
    area += static_cast<long>(p.target.Width()) * p.target.Height();
  }
  EXPECT_EQ(area, 20L * 12L);
  // Smaller than the margins: they shrink in proportion, nothing overlaps or spills.
  pieces = ComputeNineSlice({210, 143}, {0, 0, 6, 8}, kShadowMargins);
  // Width 6 < 5 + 3 gives columns 30 / 8 = 3 and 3. Height 8 < 5 + 7 gives rows 40 / 12 = 3 and 5.
  // The four corners of 9, 9, 15 and 15 pixels fill 48.
  area = 0;
  for (const auto& p : pieces) {
    EXPECT_GE(p.target.left, 0);
    EXPECT_LE(p.target.right, 6);
    EXPECT_LE(p.target.bottom, 8);
    area += static_cast<long>(p.target.Width()) * p.target.Height();
  }
  EXPECT_EQ(area, 6L * 8L);
  EXPECT_TRUE(ComputeNineSlice({210, 143}, {0, 0, 0, 0}, kShadowMargins).empty());
}

TEST(ProgressLayout, CaptionStrip) {
  struct Case {
    int x, y;
    bool caption;
  } cases[] = {
      {0, 1, true},     {200, 29, true}, {389, 15, true},  {390, 15, false}, {470, 10, false},
      {200, 0, false},  {200, 30, false}, {200, 100, false}, {-1, 5, true},
  };
  // With width 490 the strip ends before x = 390. x has no lower bound, so -1 still counts.
  for (const Case& c : cases) EXPECT_EQ(IsCaptionStrip(c.x, c.y, 490), c.caption) << c.x << "," << c.y;
}

TEST(ProgressLayout, ButtonFrames) {
  EXPECT_EQ(ButtonFrame(false, false), 0);
  EXPECT_EQ(ButtonFrame(false, true), 1);
  EXPECT_EQ(ButtonFrame(true, false), 2);
  EXPECT_EQ(ButtonFrame(true, true), 2);
}

}  // namespace
