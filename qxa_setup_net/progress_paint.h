// Drawing of the progress window with GDI+: its images and fonts, and the painting of one
// frame into a 32-bit ARGB image. Windows only (progress_paint_win.cpp); the window
// procedure pushes the result to the screen.
#pragma once

#include <windows.h>
#include <objidl.h>  // PROPID, which WIN32_LEAN_AND_MEAN leaves out and GDI+ needs
#include <gdiplus.h>

#include <memory>

#include "hstring.h"
#include "qxa_setup_net/progress_images.h"
#include "qxa_setup_net/progress_window_state.h"

// Images and fonts of the window. Any image may be missing; it is then not drawn.
struct ProgressGraphics {
  std::unique_ptr<Gdiplus::Bitmap> images[kProgressImageCount];
  std::unique_ptr<Gdiplus::FontFamily> font_family;  // made on the first paint
  std::unique_ptr<Gdiplus::Font> title_font;         // 14 px bold
  std::unique_ptr<Gdiplus::Font> status_font;        // 16 px bold

  Gdiplus::Bitmap* Image(ProgressImageIndex i) const { return images[i].get(); }
  ImageSize SizeOf(ProgressImageIndex i) const;      // {0, 0} when missing
};

// Loads the images from the folder (with a trailing separator): the background from
// "InstBgCustom.png" when that file exists, else from "bg.png". A file that does not load
// leaves its image missing.
void LoadProgressImages(ProgressGraphics& graphics, const HString& folder);
// Loads one PNG file; null when it does not load.
std::unique_ptr<Gdiplus::Bitmap> LoadPngFile(const HString& path);

// The first family of "宋体", "Tahoma" and, when neither exists, one that does, so that
// text is always drawn. Null only when the system has no font family at all.
std::unique_ptr<Gdiplus::FontFamily> PickProgressFontFamily();

// Paints one frame of the window (layout size) with the state's graphics; creates the
// fonts on first use. Nothing is drawn while the layout has no size or there are no graphics.
void PaintProgress(Gdiplus::Graphics& g, ProgressUiState& state);
// A new layout-sized 32-bit ARGB image with one frame painted; null while nothing can be drawn.
std::unique_ptr<Gdiplus::Bitmap> RenderProgress(ProgressUiState& state);
