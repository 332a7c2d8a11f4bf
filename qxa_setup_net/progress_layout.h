// Geometry of the progress window, computed from the sizes of its images: where the bar,
// the buttons and the texts go, how far the bar's fill reaches, how the shadow frame is cut
// into nine pieces, and which strip drags the window.
#pragma once

#include <vector>

// Pixel rectangle, right and bottom exclusive.
struct ProgressRect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;

  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
  bool IsEmpty() const { return right <= left || bottom <= top; }
  bool Contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
  bool operator==(const ProgressRect&) const = default;
};

struct ImageSize {
  int width = 0;   // 0 when the image is missing
  int height = 0;
};

// Where everything goes, in window coordinates. All zero until a background is loaded.
struct ProgressLayout {
  int width = 0;    // background width + 10
  int height = 0;   // background height + 10
  ProgressRect track_left, track_middle, track_right;
  ProgressRect fill_left, fill_middle, fill_right;  // fill_middle/right: as at 100 %
  ProgressRect close_button, minimise_button;       // empty when the image is missing
  ProgressRect title, status;                       // text boxes
};

// Sizes of the images the layout depends on. The buttons' images hold three frames side by side.
ProgressLayout ComputeProgressLayout(ImageSize background, ImageSize close_image,
                                     ImageSize minimise_image);

// The fill pieces for a percentage: left end, stretched middle up to the fill end, right end
// at the fill end. Nothing (all empty) when the percentage is 0 or less; percentages above
// 100 are drawn as 100 so the fill never leaves the track.
struct FillPieces {
  ProgressRect left, middle, right;
};
int ProgressFillEnd(int window_width, int percent);
FillPieces ComputeFillPieces(const ProgressLayout& layout, int percent);

// Nine-slice drawing of a frame image: the corners unscaled, the edges and the centre
// stretched. Pieces of zero size are left out. When the target is smaller than the
// margins, the margins shrink in proportion so that the pieces still tile the target.
struct SliceMargins {
  int left = 0, top = 0, right = 0, bottom = 0;
};
struct SlicePiece {
  ProgressRect source;
  ProgressRect target;
};
std::vector<SlicePiece> ComputeNineSlice(ImageSize source, ProgressRect target, SliceMargins margins);
inline constexpr SliceMargins kShadowMargins{5, 5, 3, 7};

// Which of a button's three frames to draw: 2 pressed, 1 hovered, 0 normal.
int ButtonFrame(bool pressed, bool hovered);

// The part of the window that drags it: the top strip (client y 1..29) left of the last
// 100 pixels.
bool IsCaptionStrip(int x, int y, int window_width);
