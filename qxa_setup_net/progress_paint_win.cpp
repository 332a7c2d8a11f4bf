/*
 * Draws the progress window with GDI+ into a transparent 32-bit ARGB bitmap. LoadProgressImages
 * fills a ProgressGraphics from the files ExtractProgressImages writes. ProgressUiState carries
 * those graphics and a layout computed from their sizes, and both must be set before anything
 * draws. RenderProgress clears a layout-sized bitmap, and PaintProgress stacks the layers back to
 * front: shadow, background, title, buttons, track, fill, status. Fonts are chosen on the first
 * paint and kept in the graphics.
 */
#include "qxa_setup_net/progress_paint.h"

#include <vector>

using namespace Gdiplus;

namespace {

// The background sits 5 pixels in from the left and 3 down, inside the shadow band that
// ComputeProgressLayout adds around it.
constexpr int kBackgroundX = 5;
constexpr int kBackgroundY = 3;
constexpr REAL kTitleFontPixels = 14;
constexpr REAL kStatusFontPixels = 16;
// The halo is black with alpha 0x32, so its strokes darken only faintly; the text fill is opaque
// white.
constexpr ARGB kTextHalo = 0x32000000;
constexpr ARGB kTextFill = 0xFFFFFFFF;

// char16_t and wchar_t are both 16-bit UTF-16 on Windows, so text passes without conversion.
const wchar_t* W(const char16_t* text) { return reinterpret_cast<const wchar_t*>(text); }

Rect ToRect(const ProgressRect& r) { return Rect(r.left, r.top, r.Width(), r.Height()); }

bool FileExists(const HString& path) {
  const DWORD attributes = GetFileAttributesW(path.wstr());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Draws the source part of an image stretched into the target. The edge pixels are
// mirrored outwards so that stretching a 1-pixel strip gives a clean band without
// fading ends.
void DrawPart(Graphics& g, Image* image, const ProgressRect& target, int sx, int sy, int sw, int sh,
              const ImageAttributes& attributes) {
  // Null images, empty targets and empty source parts are skipped, so missing images and zero-size
  // layout rectangles draw nothing.
  if (!image || target.IsEmpty() || sw <= 0 || sh <= 0) return;
  g.DrawImage(image, ToRect(target), sx, sy, sw, sh, UnitPixel, &attributes);
}

void DrawWhole(Graphics& g, Bitmap* image, const ProgressRect& target, const ImageAttributes& attributes) {
  if (!image) return;
  DrawPart(g, image, target, 0, 0, static_cast<int>(image->GetWidth()),
           static_cast<int>(image->GetHeight()), attributes);
}

// A button's frame (0 normal, 1 hover, 2 pressed) out of its three side-by-side frames.
void DrawButton(Graphics& g, Bitmap* image, const ProgressRect& target, int frame,
                const ImageAttributes& attributes) {
  if (!image) return;
  const int frame_width = static_cast<int>(image->GetWidth()) / 3;
  DrawPart(g, image, target, frame * frame_width, 0, frame_width, static_cast<int>(image->GetHeight()),
           attributes);
}

// Text as an outlined path: a soft dark halo (two strokes) under a white fill.
void DrawOutlinedText(Graphics& g, const std::u16string& text, const FontFamily& family, const Font& font,
                      const ProgressRect& box, StringAlignment line_alignment) {
  if (text.empty()) return;
  StringFormat format;  // AddString refuses a null format
  format.SetAlignment(StringAlignmentNear);
  format.SetLineAlignment(line_alignment);
  GraphicsPath path;
  const RectF layout(static_cast<REAL>(box.left), static_cast<REAL>(box.top), static_cast<REAL>(box.Width()),
                     static_cast<REAL>(box.Height()));
  // The glyphs become an outline in the box, with the font's style and pixel size, so they can be
  // stroked and then filled.
  path.AddString(W(text.c_str()), static_cast<INT>(text.size()), &family, font.GetStyle(), font.GetSize(),
                 layout, &format);
  // Strokes of width 1 and 2 overlap to a darker band near the glyph edges. The fill that follows
  // covers the inner side, leaving a halo outside.
  for (REAL width : {REAL(1), REAL(2)}) {
    Pen pen(Color(kTextHalo), width);
    pen.SetLineJoin(LineJoinRound);
    g.DrawPath(&pen, &path);
  }
  SolidBrush fill{Color(kTextFill)};
  g.FillPath(&fill, &path);
}

void EnsureFonts(ProgressGraphics& graphics) {
  // A set font_family marks the fonts as made. When no family is found it stays null, the next
  // paint tries again, and PaintProgress skips the text.
  if (graphics.font_family) return;
  graphics.font_family = PickProgressFontFamily();
  if (!graphics.font_family) return;
  graphics.title_font = std::make_unique<Font>(graphics.font_family.get(), kTitleFontPixels, FontStyleBold, UnitPixel);
  graphics.status_font = std::make_unique<Font>(graphics.font_family.get(), kStatusFontPixels, FontStyleBold, UnitPixel);
}

std::unique_ptr<FontFamily> TryFamily(const wchar_t* name) {
  auto family = std::make_unique<FontFamily>(name);
  // A family that fails to construct or is not installed gives null, so the caller moves on to the
  // next name.
  if (family->GetLastStatus() != Ok || !family->IsAvailable()) return nullptr;
  return family;
}

}  // namespace

ImageSize ProgressGraphics::SizeOf(ProgressImageIndex i) const {
  const Bitmap* image = images[i].get();
  if (!image) return {};
  // GetWidth and GetHeight are not const in GDI+, hence the casts.
  return {static_cast<int>(const_cast<Bitmap*>(image)->GetWidth()),
          static_cast<int>(const_cast<Bitmap*>(image)->GetHeight())};
}

std::unique_ptr<Bitmap> LoadPngFile(const HString& path) {
  if (!FileExists(path)) return nullptr;
  auto image = std::make_unique<Bitmap>(path.wstr());
  // A zero-sized image is dropped too, so a loaded image never reports {0, 0`}` and a layout check
  // on the background's width still means "missing".
  if (image->GetLastStatus() != Ok || image->GetWidth() == 0 || image->GetHeight() == 0) return nullptr;
  return image;
}

void LoadProgressImages(ProgressGraphics& graphics, const HString& folder) {
  for (const ProgressImageFile& f : kProgressImageFiles) {
    HString path = folder + HString(f.file_name);
    if (f.index == kImageBackground) {
      const HString custom = folder + HString(kCustomBackgroundFile);
      // The custom file is looked for on every call, so once it is deleted the next load uses
      // bg.png.
      if (FileExists(custom)) path = custom;
    }
    graphics.images[f.index] = LoadPngFile(path);
  }
}

std::unique_ptr<FontFamily> PickProgressFontFamily() {
  for (const wchar_t* name : {L"\u5B8B\u4F53" /* 宋体 */, L"Tahoma"}) {
    if (auto family = TryFamily(name)) return family;
  }
  // Neither is installed: any family that can be bold, else any family at all.
  InstalledFontCollection installed;
  const INT count = installed.GetFamilyCount();
  if (count > 0) {
    std::vector<FontFamily> families(static_cast<size_t>(count));
    INT found = 0;
    installed.GetFamilies(count, families.data(), &found);
    for (INT i = 0; i < found; ++i) {
      if (families[i].IsStyleAvailable(FontStyleBold)) return std::unique_ptr<FontFamily>(families[i].Clone());
    }
    if (found > 0) return std::unique_ptr<FontFamily>(families[0].Clone());
  }
  const FontFamily* generic = FontFamily::GenericSansSerif();
  if (generic && generic->GetLastStatus() == Ok && generic->IsAvailable()) {
    return std::unique_ptr<FontFamily>(generic->Clone());
  }
  return nullptr;
}

void PaintProgress(Graphics& g, ProgressUiState& state) {
  const ProgressLayout& l = state.layout;
  // A layout width of 0 means no background was loaded; without graphics there is nothing to draw
  // with.
  if (l.width == 0 || !state.graphics) return;
  ProgressGraphics& gr = *state.graphics;
  EnsureFonts(gr);

  g.SetSmoothingMode(SmoothingModeAntiAlias);
  g.SetPixelOffsetMode(PixelOffsetModeHalf);  // image pieces meet on whole pixels
  ImageAttributes mirrored;
  mirrored.SetWrapMode(WrapModeTileFlipXY);

  // Shadow: nine-slice over the whole window, tiled at its borders.
  if (Bitmap* shadow = gr.Image(kImageShadow)) {
    ImageAttributes tiled;
    tiled.SetWrapMode(WrapModeTile, Color(255, 0, 0, 0));
    const ProgressRect whole{0, 0, l.width, l.height};
    // For the 210 x 143 shadow and a 490 x 190 window, this gives columns 5, 482 and 3 wide and
    // rows 5, 178 and 7 high.
    for (const SlicePiece& p : ComputeNineSlice(gr.SizeOf(kImageShadow), whole, kShadowMargins)) {
      DrawPart(g, shadow, p.target, p.source.left, p.source.top, p.source.Width(), p.source.Height(), tiled);
    }
  }

  if (Bitmap* background = gr.Image(kImageBackground)) {
    const ImageSize size = gr.SizeOf(kImageBackground);
    // Drawn at its own size, the background covers all but the shadow band: for 480 x 180 it spans
    // x 5 to 484 and y 3 to 182.
    DrawWhole(g, background, {kBackgroundX, kBackgroundY, kBackgroundX + size.width, kBackgroundY + size.height},
              mirrored);
  }

  if (gr.font_family && gr.title_font) {
    DrawOutlinedText(g, state.title, *gr.font_family, *gr.title_font, l.title, StringAlignmentCenter);
  }

  DrawButton(g, gr.Image(kImageClose), l.close_button, ButtonFrame(state.close_pressed, state.close_hover), mirrored);
  DrawButton(g, gr.Image(kImageMinimise), l.minimise_button,
             ButtonFrame(state.minimise_pressed, state.minimise_hover), mirrored);

  DrawWhole(g, gr.Image(kImageTrackLeft), l.track_left, mirrored);
  DrawWhole(g, gr.Image(kImageTrackMiddle), l.track_middle, mirrored);
  DrawWhole(g, gr.Image(kImageTrackRight), l.track_right, mirrored);

  // The fill goes on top of the track, and at 0 % or less none is drawn.
  if (state.current > 0) {
    const FillPieces fill = ComputeFillPieces(l, state.current);
    DrawWhole(g, gr.Image(kImageFillLeft), fill.left, mirrored);
    DrawWhole(g, gr.Image(kImageFillMiddle), fill.middle, mirrored);
    DrawWhole(g, gr.Image(kImageFillRight), fill.right, mirrored);
  }

  if (gr.font_family && gr.status_font) {
    DrawOutlinedText(g, ProgressStatusText(state), *gr.font_family, *gr.status_font, l.status, StringAlignmentFar);
  }
}

std::unique_ptr<Bitmap> RenderProgress(ProgressUiState& state) {
  if (state.layout.width == 0 || !state.graphics) return nullptr;
  auto bitmap = std::make_unique<Bitmap>(state.layout.width, state.layout.height, PixelFormat32bppARGB);
  if (bitmap->GetLastStatus() != Ok) return nullptr;
  {
    Graphics g(bitmap.get());
    // The bitmap is cleared to fully transparent, so any part no image covers, such as a missing
    // shadow, stays see-through.
    g.Clear(Color(0, 0, 0, 0));
    PaintProgress(g, state);
  }
  return bitmap;
}
