#include "qxa_setup_net/progress_layout.h"

#include <algorithm>
#include <cstdint>

namespace {

// The window is the background plus a 5-pixel shadow band around it (3 above, 7 below).
constexpr int kShadowExtra = 10;
constexpr int kFillStart = 51;       // left edge of the stretched fill
constexpr int kFillRightWidth = 5;   // width of the fill's right end
constexpr int kButtonTop = 3;
constexpr int kCloseRightInset = 6;  // close button ends 6 pixels before the window edge
constexpr int kButtonFrames = 3;

ProgressRect Rect(int left, int top, int right, int bottom) { return {left, top, right, bottom}; }

}  // namespace

ProgressLayout ComputeProgressLayout(ImageSize background, ImageSize close_image,
                                     ImageSize minimise_image) {
  ProgressLayout l;
  if (background.width <= 0 || background.height <= 0) return l;
  const int bh = background.height;
  const int w = background.width + kShadowExtra;
  l.width = w;
  l.height = bh + kShadowExtra;

  l.track_left = Rect(45, bh - 63, 52, bh - 47);
  l.track_middle = Rect(52, bh - 63, w - 53, bh - 47);
  l.track_right = Rect(w - 53, bh - 63, w - 45, bh - 47);
  l.fill_left = Rect(46, bh - 60, kFillStart, bh - 52);
  l.fill_middle = Rect(kFillStart, bh - 60, w - 52, bh - 52);
  l.fill_right = Rect(w - 52, bh - 60, w - 46, bh - 52);

  // A missing image leaves its button an empty rectangle at the place it would start.
  const int close_right = w - kCloseRightInset;
  l.close_button = Rect(close_right - close_image.width / kButtonFrames, kButtonTop, close_right,
                        kButtonTop + close_image.height);
  const int minimise_right = l.close_button.left - 1;
  l.minimise_button = Rect(minimise_right - minimise_image.width / kButtonFrames, kButtonTop,
                           minimise_right, kButtonTop + minimise_image.height);

  l.title = Rect(15, 3, 15 + (w - 10), 3 + 25);
  l.status = Rect(45, bh - 98, 45 + (w - 75), bh - 98 + 25);
  return l;
}

int ProgressFillEnd(int window_width, int percent) {
  percent = std::clamp(percent, 0, 100);
  const int64_t span = window_width - 52 - kFillStart;
  return static_cast<int>(span * percent / 100 + kFillStart);  // truncated, as the bar always was
}

FillPieces ComputeFillPieces(const ProgressLayout& layout, int percent) {
  FillPieces p;
  if (percent <= 0 || layout.width == 0) return p;
  const int end = ProgressFillEnd(layout.width, percent);
  p.left = layout.fill_left;
  p.middle = Rect(kFillStart, layout.fill_middle.top, end, layout.fill_middle.bottom);
  p.right = Rect(end, layout.fill_right.top, end + kFillRightWidth, layout.fill_right.bottom);
  return p;
}

namespace {

// Splits a length into near, middle and far parts for margins a and b. When the length
// cannot hold both margins they shrink in proportion and the middle vanishes.
void SplitSpan(int length, int a, int b, int out[3]) {
  if (length <= 0) {
    out[0] = out[1] = out[2] = 0;
    return;
  }
  if (a + b > length) {
    const int near = static_cast<int>(static_cast<int64_t>(a) * length / std::max(1, a + b));
    out[0] = near;
    out[1] = 0;
    out[2] = length - near;
    return;
  }
  out[0] = a;
  out[1] = length - a - b;
  out[2] = b;
}

}  // namespace

std::vector<SlicePiece> ComputeNineSlice(ImageSize source, ProgressRect target, SliceMargins m) {
  std::vector<SlicePiece> pieces;
  int sx[3], sy[3], tx[3], ty[3];
  SplitSpan(source.width, m.left, m.right, sx);
  SplitSpan(source.height, m.top, m.bottom, sy);
  // The target keeps the source's margins unless it is too small for them.
  SplitSpan(target.Width(), sx[0], sx[2], tx);
  SplitSpan(target.Height(), sy[0], sy[2], ty);
  int src_y = 0, dst_y = target.top;
  for (int row = 0; row < 3; ++row) {
    int src_x = 0, dst_x = target.left;
    for (int col = 0; col < 3; ++col) {
      if (sx[col] > 0 && sy[row] > 0 && tx[col] > 0 && ty[row] > 0) {
        pieces.push_back({Rect(src_x, src_y, src_x + sx[col], src_y + sy[row]),
                          Rect(dst_x, dst_y, dst_x + tx[col], dst_y + ty[row])});
      }
      src_x += sx[col];
      dst_x += tx[col];
    }
    src_y += sy[row];
    dst_y += ty[row];
  }
  return pieces;
}

int ButtonFrame(bool pressed, bool hovered) { return pressed ? 2 : hovered ? 1 : 0; }

bool IsCaptionStrip(int x, int y, int window_width) {
  return y >= 1 && y <= 29 && x < window_width - 100;
}
