// Drawing of the progress window, checked on the in-memory ARGB image that is pushed to
// the screen: the images are solid test colours, so every piece can be told by its pixels.
#include "qxa_setup_net/progress_paint.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace Gdiplus;

// Solid colours let each pixel be traced to the image it came from; only the shadow colour is
// translucent.
constexpr ARGB kBg = 0xFF203040;
constexpr ARGB kShadow = 0x80000000;
constexpr ARGB kTrack = 0xFF808080;
constexpr ARGB kFillLeft = 0xFFFF0000;
constexpr ARGB kFillMiddle = 0xFF00FF00;
constexpr ARGB kFillRight = 0xFF0000FF;
// Close and minimise use different frame colours, so a check can tell which button, and which
// frame, a pixel belongs to.
constexpr ARGB kFrames[3] = {0xFFAA0000, 0xFF00AA00, 0xFF0000AA};  // normal, hover, pressed
constexpr ARGB kMinFrames[3] = {0xFF550000, 0xFF005500, 0xFF000055};

class ProgressPaint : public ::testing::Test {
 protected:
  // GDI+ is started once for the whole suite, before any Bitmap exists, and shut down after the
  // last test.
  static void SetUpTestSuite() {
    GdiplusStartupInput input;
    GdiplusStartup(&token_, &input, nullptr);
  }
  static void TearDownTestSuite() { GdiplusShutdown(token_); }

  void TearDown() override {
    // The state holds the graphics as a raw pointer that Prepare or the test allocates with new,
    // so it is freed here after each test.
    delete state_.graphics;
    state_.graphics = nullptr;
  }

  static std::unique_ptr<Bitmap> Solid(int w, int h, ARGB colour) {
    auto b = std::make_unique<Bitmap>(w, h, PixelFormat32bppARGB);
    Graphics g(b.get());
    g.Clear(Color(colour));
    return b;
  }
  // These are 81 x 22 like the product's button images, split into three 27-pixel frames coloured
  // in frame order. That way DrawButton's frame index maps straight to colours[i].
  static std::unique_ptr<Bitmap> Frames(const ARGB (&colours)[3]) {
    auto b = std::make_unique<Bitmap>(81, 22, PixelFormat32bppARGB);
    Graphics g(b.get());
    for (int i = 0; i < 3; ++i) {
      SolidBrush brush{Color(colours[i])};
      g.FillRectangle(&brush, i * 27, 0, 27, 22);
    }
    return b;
  }

  // The built-in sizes, solid colours.
  ProgressUiState& Prepare(int bg_width = 480, int bg_height = 180) {
    // The sizes match the product images checked in ProductImagesLoadAtTheirSizes, and the layout
    // is computed from the images' own sizes.
    auto* gr = new ProgressGraphics();
    gr->images[kImageBackground] = Solid(bg_width, bg_height, kBg);
    gr->images[kImageShadow] = Solid(210, 143, kShadow);
    gr->images[kImageTrackLeft] = Solid(7, 16, kTrack);
    gr->images[kImageTrackMiddle] = Solid(1, 16, kTrack);
    gr->images[kImageTrackRight] = Solid(8, 16, kTrack);
    gr->images[kImageFillLeft] = Solid(5, 8, kFillLeft);
    gr->images[kImageFillMiddle] = Solid(1, 8, kFillMiddle);
    gr->images[kImageFillRight] = Solid(5, 8, kFillRight);
    gr->images[kImageClose] = Frames(kFrames);
    gr->images[kImageMinimise] = Frames(kMinFrames);
    state_.graphics = gr;
    state_.layout = ComputeProgressLayout(gr->SizeOf(kImageBackground), gr->SizeOf(kImageClose),
                                          gr->SizeOf(kImageMinimise));
    return state_;
  }

  static ARGB Pixel(Bitmap& b, int x, int y) {
    Color c;
    b.GetPixel(x, y, &c);
    // GetValue packs the pixel as ARGB, matching the constants above.
    return c.GetValue();
  }
  // Opaque, nearly white pixels: the fill of the outlined text.
  static int WhitePixels(Bitmap& b, const ProgressRect& r) {
    int n = 0;
    for (int y = r.top; y < r.bottom; ++y) {
      // The x bound matters: the title box runs to 495 while the bitmap is only 490 wide.
      for (int x = r.left; x < r.right && x < static_cast<int>(b.GetWidth()); ++x) {
        Color c;
        b.GetPixel(x, y, &c);
        if (c.GetA() == 255 && c.GetR() > 200 && c.GetG() > 200 && c.GetB() > 200) ++n;
      }
    }
    return n;
  }

  static ULONG_PTR token_;
  ProgressUiState state_;
};
ULONG_PTR ProgressPaint::token_ = 0;

// Comparing hex strings makes a failure print both colours readably.
std::string Hex(ARGB v) {
  char buf[16];
  snprintf(buf, sizeof buf, "%08X", static_cast<unsigned>(v));
  return buf;
}
#define EXPECT_PIXEL(bitmap, x, y, colour) \
  EXPECT_EQ(Hex(Pixel(bitmap, x, y)), Hex(colour)) << "at " << (x) << "," << (y)

TEST_F(ProgressPaint, NothingWithoutABackground) {
  EXPECT_EQ(RenderProgress(state_), nullptr);  // no layout, no graphics
  Prepare();
  // With graphics present but a layout from an empty background, the width is still 0 and nothing
  // renders.
  state_.layout = ComputeProgressLayout({}, {81, 22}, {81, 22});
  EXPECT_EQ(RenderProgress(state_), nullptr);
}

TEST_F(ProgressPaint, FillEndsWhereTheLayoutSays) {
  ProgressUiState& s = Prepare();
  const int row = 124;  // inside the fill's rows 120..127
  for (int percent : {1, 37, 50, 99, 100}) {
    SCOPED_TRACE(percent);
    s.current = percent;
    auto b = RenderProgress(s);
    ASSERT_TRUE(b);
    ASSERT_EQ(b->GetWidth(), 490u);
    ASSERT_EQ(b->GetHeight(), 190u);
    // The fill end comes from the same formula: 37 % gives 51 + 387 * 37 / 100 = 51 + 143 = 194.
    const int end = ProgressFillEnd(490, percent);
    EXPECT_PIXEL(*b, 46, row, kFillLeft);
    EXPECT_PIXEL(*b, 50, row, kFillLeft);
    EXPECT_PIXEL(*b, 51, row, kFillMiddle);
    EXPECT_PIXEL(*b, end - 1, row, kFillMiddle);
    EXPECT_PIXEL(*b, end, row, kFillRight);
    EXPECT_PIXEL(*b, end + 4, row, kFillRight);
    // The first pixel after the right end is track only while it is still inside the track, which
    // ends at 445. At 100 % that pixel is end + 5 = 443, which still is.
    if (end + 5 < 445) EXPECT_PIXEL(*b, end + 5, row, kTrack);
    // Row 118 lies in the track (117 to 132) but above the fill rows.
    EXPECT_PIXEL(*b, 300, 118, kTrack);  // above the fill: track
  }
}

TEST_F(ProgressPaint, NoFillAtZeroAndNoneBeyondTheTrack) {
  ProgressUiState& s = Prepare();
  auto b = RenderProgress(s);
  // current starts at 0, so the track shows where the fill's left end and middle would be.
  EXPECT_PIXEL(*b, 48, 124, kTrack);
  EXPECT_PIXEL(*b, 52, 124, kTrack);
  s.current = 101;  // ceiling 100 lets the animation reach 101
  b = RenderProgress(s);
  // 101 draws as 100: end 438, right end 438 to 442, track at 443, and background past the track's
  // right edge at 445.
  EXPECT_PIXEL(*b, 442, 124, kFillRight);
  EXPECT_PIXEL(*b, 443, 124, kTrack);
  EXPECT_PIXEL(*b, 446, 124, kBg);
}

TEST_F(ProgressPaint, ButtonFramePerState) {
  ProgressUiState& s = Prepare();
  struct Case {
    bool pressed, hover;
    int frame;
  } cases[] = {{false, false, 0}, {false, true, 1}, {true, false, 2}, {true, true, 2}};
  for (const Case& c : cases) {
    s.close_pressed = c.pressed;
    s.close_hover = c.hover;
    s.minimise_pressed = false;
    s.minimise_hover = false;
    auto b = RenderProgress(s);
    // Close spans x 457 to 483 and y 3 to 24, so these are its first and last pixels. Minimise
    // spans 429 to 455, leaving column 456 to the background.
    EXPECT_PIXEL(*b, 458, 4, kFrames[c.frame]);
    EXPECT_PIXEL(*b, 483, 24, kFrames[c.frame]);
    EXPECT_PIXEL(*b, 442, 14, kMinFrames[0]);
    EXPECT_PIXEL(*b, 456, 14, kBg);  // the gap between the buttons
    // After the swap the minimise button carries the case's state and the close button is back to
    // normal.
    std::swap(s.close_pressed, s.minimise_pressed);
    std::swap(s.close_hover, s.minimise_hover);
    b = RenderProgress(s);
    EXPECT_PIXEL(*b, 430, 4, kMinFrames[c.frame]);
    EXPECT_PIXEL(*b, 470, 14, kFrames[0]);
  }
}

TEST_F(ProgressPaint, ShadowAroundTheBackground) {
  auto b = RenderProgress(Prepare());
  // The shadow band is x 0 to 4 and 485 to 489, y 0 to 2 and 183 to 189. (5, 3) and (484, 182) are
  // the background's corner pixels.
  EXPECT_PIXEL(*b, 0, 0, kShadow);
  EXPECT_PIXEL(*b, 2, 100, kShadow);
  EXPECT_PIXEL(*b, 487, 100, kShadow);
  EXPECT_PIXEL(*b, 489, 189, kShadow);
  EXPECT_PIXEL(*b, 250, 186, kShadow);
  EXPECT_PIXEL(*b, 250, 1, kShadow);
  EXPECT_PIXEL(*b, 5, 3, kBg);
  EXPECT_PIXEL(*b, 484, 182, kBg);
}

TEST_F(ProgressPaint, TitleAndStatusPutOpaqueTextInTheirBoxes) {
  ProgressUiState& s = Prepare();
  auto plain = RenderProgress(s);
  // An empty title draws nothing, while the status line is drawn even before any progress.
  EXPECT_EQ(WhitePixels(*plain, s.layout.title), 0);  // no title yet
  EXPECT_GT(WhitePixels(*plain, s.layout.status), 40);  // "Downloading... 0%"

  SetProgressTitle(s, u"VantorqAgent Setup");
  s.current = 42;
  auto b = RenderProgress(s);
  EXPECT_GT(WhitePixels(*b, s.layout.title), 40);
  EXPECT_GT(WhitePixels(*b, s.layout.status), 40);
  // Nothing white between the two text lines or below the bar.
  EXPECT_EQ(WhitePixels(*b, {10, 30, 480, 60}), 0);
  EXPECT_EQ(WhitePixels(*b, {10, 140, 480, 180}), 0);
  // The status line is bottom-aligned in its box: its lowest rows carry text, its top ones not.
  EXPECT_GT(WhitePixels(*b, {45, 94, 460, 107}), 0);
  EXPECT_EQ(WhitePixels(*b, {45, 82, 460, 86}), 0);

  s.failure_flag = 1;  // another text, other pixels
  auto failed = RenderProgress(s);
  int differing = 0;
  // Only the flag differs between the two renders, so differing pixels in the status box come from
  // its text.
  for (int y = s.layout.status.top; y < s.layout.status.bottom; ++y)
    for (int x = s.layout.status.left; x < s.layout.status.right; ++x)
      differing += Pixel(*b, x, y) != Pixel(*failed, x, y) ? 1 : 0;
  EXPECT_GT(differing, 40);

  s.chinese = true;
  auto chinese = RenderProgress(s);
  EXPECT_GT(WhitePixels(*chinese, s.layout.status), 20);
}

TEST_F(ProgressPaint, TextHasADarkHalo) {
  ProgressUiState& s = Prepare();
  // On white the white fill cannot be seen, so any pixel with red below 250 must come from the
  // halo strokes, which darken only faintly.
  s.graphics->images[kImageBackground] = Solid(480, 180, 0xFFFFFFFF);  // white: only the halo shows
  auto b = RenderProgress(s);
  int darker = 0;
  for (int y = s.layout.status.top; y < s.layout.status.bottom; ++y)
    for (int x = s.layout.status.left; x < s.layout.status.right; ++x) {
      Color c;
      b->GetPixel(x, y, &c);
      darker += c.GetR() < 250 ? 1 : 0;
    }
  EXPECT_GT(darker, 40);
}

TEST_F(ProgressPaint, FontFamilyAlwaysFound) {
  auto family = PickProgressFontFamily();
  ASSERT_TRUE(family);
  EXPECT_TRUE(family->IsAvailable());
}

TEST_F(ProgressPaint, MissingImagesAreSkipped) {
  ProgressUiState& s = Prepare();
  s.graphics->images[kImageClose].reset();
  s.graphics->images[kImageFillMiddle].reset();
  s.graphics->images[kImageShadow].reset();
  // Recomputed with an empty close image, the close button is empty at 484 and the minimise button
  // spans 456 up to 483.
  s.layout = ComputeProgressLayout(s.graphics->SizeOf(kImageBackground), {}, {81, 22});
  s.current = 50;
  auto b = RenderProgress(s);
  ASSERT_TRUE(b);
  EXPECT_PIXEL(*b, 484, 14, kBg);           // no close button: the minimise button moves up to
  EXPECT_PIXEL(*b, 470, 14, kMinFrames[0]);  // its empty place
  EXPECT_PIXEL(*b, 100, 124, kTrack);       // no fill middle, the track shows
  EXPECT_PIXEL(*b, 48, 124, kFillLeft);     // the other fill pieces still drawn
  EXPECT_EQ(Pixel(*b, 0, 0) >> 24, 0u);     // no shadow: transparent
}

TEST_F(ProgressPaint, CustomBackgroundSize) {
  ProgressUiState& s = Prepare(600, 250);
  s.current = 50;
  auto b = RenderProgress(s);
  ASSERT_EQ(b->GetWidth(), 610u);
  ASSERT_EQ(b->GetHeight(), 260u);
  // ProgressFillEnd(610, 50) = 51 + 507 * 50 / 100 = 304. The fill rows are 190 to 197, so row 194
  // crosses the fill, and the close button spans 577 to 603.
  const int end = ProgressFillEnd(610, 50);
  EXPECT_PIXEL(*b, end - 1, 194, kFillMiddle);
  EXPECT_PIXEL(*b, end + 5, 194, kTrack);
  EXPECT_PIXEL(*b, 590, 14, kFrames[0]);
  EXPECT_PIXEL(*b, 609, 259, kShadow);
}

// ---- the product's own images ----------------------------------------------------------

HString SourceFolder() {
  // This is the folder of this source file with its trailing separator, turned into backslashes
  // for the Windows file calls.
  std::string file = __FILE__;
  file = file.substr(0, file.find_last_of("/\\") + 1);
  if (!file.empty() && file[0] == '/') file = "Z:" + file;  // a Linux path seen from Wine
  for (char& c : file) c = c == '/' ? '\\' : c;
  return HString::FromUtf8(file);
}

TEST_F(ProgressPaint, ProductImagesLoadAtTheirSizes) {
  ProgressGraphics gr;
  LoadProgressImages(gr, SourceFolder() + HString(u"resources\\"));
  // Expected sizes, in ProgressImageIndex order.
  const ImageSize sizes[kProgressImageCount] = {{480, 180}, {210, 143}, {7, 16}, {1, 16}, {8, 16},
                                                {5, 8},     {1, 8},     {5, 8},  {81, 22}, {81, 22}};
  for (int i = 0; i < kProgressImageCount; ++i) {
    const ImageSize got = gr.SizeOf(static_cast<ProgressImageIndex>(i));
    EXPECT_EQ(got.width, sizes[i].width) << i;
    EXPECT_EQ(got.height, sizes[i].height) << i;
  }
}

TEST_F(ProgressPaint, ProductImagesMakeAWindow) {
  state_.graphics = new ProgressGraphics();
  LoadProgressImages(*state_.graphics, SourceFolder() + HString(u"resources\\"));
  const ProgressGraphics& gr = *state_.graphics;
  state_.layout = ComputeProgressLayout(gr.SizeOf(kImageBackground), gr.SizeOf(kImageClose), gr.SizeOf(kImageMinimise));
  state_.current = 60;
  SetProgressTitle(state_, u"VantorqAgent");
  auto b = RenderProgress(state_);
  ASSERT_TRUE(b);
  // The shadow band is soft: translucent at the sides and below, never opaque at the rim.
  for (auto [x, y] : {std::pair{2, 95}, std::pair{487, 95}, std::pair{245, 186}}) {
    const unsigned alpha = Pixel(*b, x, y) >> 24;
    EXPECT_GT(alpha, 0u) << x << "," << y;
    EXPECT_LT(alpha, 255u) << x << "," << y;
  }
  // The bottom-left corner of the band is less than half opaque.
  EXPECT_EQ(Pixel(*b, 0, 189) >> 24 < 128, true);
  EXPECT_EQ(Pixel(*b, 100, 100) >> 24, 255u);  // background opaque
  // The filled part of the bar is clearly lighter than the empty track.
  Color filled, empty;
  // At 60 % the fill ends at 51 + 387 * 60 / 100 = 283, so x 200 is filled and x 400 is empty
  // track.
  b->GetPixel(200, 124, &filled);
  b->GetPixel(400, 124, &empty);
  EXPECT_GT(filled.GetR() + filled.GetG() + filled.GetB(), empty.GetR() + empty.GetG() + empty.GetB() + 150);
  EXPECT_GT(WhitePixels(*b, state_.layout.title), 20);
  EXPECT_GT(WhitePixels(*b, state_.layout.status), 20);
}

TEST_F(ProgressPaint, CustomBackgroundFileReplacesTheBuiltIn) {
  // A folder with a 600 x 250 "InstBgCustom.png" beside the built-in "bg.png".
  wchar_t temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  // The process id in the folder name keeps concurrent test runs from sharing the folder.
  const HString folder = HString(temp) + HString(u"qxa_paint_test_") + HString(static_cast<uint32_t>(GetCurrentProcessId())) + HString(u"\\");
  CreateDirectoryW(folder.wstr(), nullptr);
  const HString builtin = SourceFolder() + HString(u"resources\\bg.png");
  CopyFileW(builtin.wstr(), (folder + HString(u"bg.png")).wstr(), FALSE);
  {
    auto custom = Solid(600, 250, kBg);
    UINT count = 0, bytes = 0;
    // The first call reports how many encoders exist and how many bytes their descriptions need.
    // The buffer holds the ImageCodecInfo array and the strings it points to.
    GetImageEncodersSize(&count, &bytes);
    std::vector<char> buffer(bytes);
    auto* encoders = reinterpret_cast<ImageCodecInfo*>(buffer.data());
    GetImageEncoders(count, bytes, encoders);
    const ImageCodecInfo* png = nullptr;
    for (UINT i = 0; i < count; ++i)
      if (std::wstring(encoders[i].MimeType) == L"image/png") png = &encoders[i];
    ASSERT_TRUE(png);
    ASSERT_EQ(custom->Save((folder + HString(u"InstBgCustom.png")).wstr(), &png->Clsid, nullptr), Ok);
  }
  ProgressGraphics gr;
  LoadProgressImages(gr, folder);
  // The custom file wins over bg.png while it exists.
  EXPECT_EQ(gr.SizeOf(kImageBackground).width, 600);
  EXPECT_EQ(gr.SizeOf(kImageBackground).height, 250);
  // Once it is removed, a new load falls back to the built-in 480-wide bg.png.
  DeleteFileW((folder + HString(u"InstBgCustom.png")).wstr());
  ProgressGraphics builtin_only;
  LoadProgressImages(builtin_only, folder);
  EXPECT_EQ(builtin_only.SizeOf(kImageBackground).width, 480);
  // The folder can only be removed once both files are gone.
  DeleteFileW((folder + HString(u"bg.png")).wstr());
  RemoveDirectoryW(folder.wstr());
}

}  // namespace
