// The progress window's Windows side: initialisation, the window procedure and the push
// of each painted frame to the screen with per-pixel alpha.
#include "qxa_setup_net/progress_window.h"

#include <windowsx.h>

#include "hsysinfo.h"
#include "qxa_setup_net/app_state.h"
#include "qxa_setup_net/install_status.h"
#include "qxa_setup_net/progress_images.h"
#include "qxa_setup_net/progress_paint.h"

namespace {

// Reinterprets UTF-16 text as wchar_t, which on Windows is also a 16-bit UTF-16 unit, so the same
// buffer can go straight to the wide API.
const wchar_t* W(const char16_t* text) { return reinterpret_cast<const wchar_t*>(text); }

// Pushes one painted frame to the screen: the ARGB image is copied, premultiplied, into a
// top-down DIB section and handed to UpdateLayeredWindow with per-pixel alpha.
void Redraw(HWND hwnd, ProgressUiState& state) {
  // A zero layout width means there is nothing to draw; ProgressWindowInit reports the same case
  // as failure (-1).
  if (state.layout.width == 0) return;
  std::unique_ptr<Gdiplus::Bitmap> frame = RenderProgress(state);
  if (!frame) return;
  const int w = state.layout.width, h = state.layout.height;

  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof(info.bmiHeader);
  info.bmiHeader.biWidth = w;
  info.bmiHeader.biHeight = -h;  // top-down, like the GDI+ image
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  // bits receives a pointer to the DIB's own pixel memory, which the locked GDI+ data below writes
  // into.
  HBITMAP dib = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (dib && bits) {
    Gdiplus::BitmapData data = {};
    data.Width = static_cast<UINT>(w);
    data.Height = static_cast<UINT>(h);
    // Rows are packed at 4 bytes per pixel, so a 600-pixel-wide frame gives a 2400-byte stride,
    // matching the 32-bit DIB rows.
    data.Stride = w * 4;
    data.PixelFormat = PixelFormat32bppPARGB;
    data.Scan0 = bits;
    Gdiplus::Rect whole(0, 0, w, h);
    // With ImageLockModeUserInputBuf and read mode, GDI+ copies and converts the frame into the
    // caller's buffer, here the DIB itself, as premultiplied ARGB. UpdateLayeredWindow with
    // AC_SRC_ALPHA expects premultiplied pixels.
    if (frame->LockBits(&whole, Gdiplus::ImageLockModeRead | Gdiplus::ImageLockModeUserInputBuf,
                        PixelFormat32bppPARGB, &data) == Gdiplus::Ok) {
      // Unlocking right away is enough because the pixels already sit in the DIB.
      frame->UnlockBits(&data);
      HGDIOBJ old = SelectObject(memory, dib);
      POINT origin = {0, 0};
      // The client origin converted to screen coordinates keeps the window where it is while its
      // contents are replaced.
      ClientToScreen(hwnd, &origin);
      RECT client = {};
      GetClientRect(hwnd, &client);
      SIZE size = {client.right - client.left, client.bottom - client.top};
      POINT source = {0, 0};
      // A constant alpha of 255 leaves each pixel's own alpha as the only transparency.
      BLENDFUNCTION blend = {AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
      UpdateLayeredWindow(hwnd, screen, &origin, &size, memory, &source, 0, &blend, ULW_ALPHA);
      // The old bitmap is selected back so the DIB is no longer selected when it is deleted below.
      SelectObject(memory, old);
    }
  }
  // Cleanup runs on every path, including a failed DIB creation or lock.
  if (dib) DeleteObject(dib);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
}

// Any other request leaves the current cursor as it is.
void ShowCursorFor(CursorRequest request) {
  if (request == CursorRequest::kHand) SetCursor(LoadCursorW(nullptr, IDC_HAND));
  if (request == CursorRequest::kArrow) SetCursor(LoadCursorW(nullptr, IDC_ARROW));
}

// Carries out, in a fixed order, the platform effects the pointer handlers decided on: leave
// tracking, cursor, capture, redraw, close confirmation, then minimise.
void ApplyPointer(HWND hwnd, ProgressUiState& state, const PointerOutcome& out) {
  if (out.track_leave) {
    // TME_LEAVE tracking ends once WM_MOUSELEAVE is delivered, so it has to be armed again
    // whenever the outcome asks for it.
    TRACKMOUSEEVENT track = {sizeof(track), TME_LEAVE, hwnd, 0};
    TrackMouseEvent(&track);
  }
  ShowCursorFor(out.cursor);
  if (out.capture) SetCapture(hwnd);
  if (out.redraw) Redraw(hwnd, state);
  if (out.confirm_close) {
    const std::u16string text = CloseConfirmationText(state.chinese);
    if (MessageBoxW(hwnd, W(text.c_str()), W(kCloseConfirmationCaption), MB_YESNO | MB_ICONWARNING) == IDYES) {
      // The window procedure does not handle WM_CLOSE, so DefWindowProcW destroys the window and
      // WM_DESTROY ends the message loop.
      SendMessageW(hwnd, WM_CLOSE, 0, 0);
    }
  }
  if (out.minimise) ShowWindow(hwnd, SW_MINIMIZE);
}

// Handles the worker's status messages: ApplyInstallStatus updates the state, and this side starts
// or stops the animation timer and repaints as asked.
void OnInstallStatus(HWND hwnd, ProgressUiState& state, WPARAM code, LPARAM value) {
  const StatusOutcome out = ApplyInstallStatus(state, code, value);
  if (out.timer == TimerRequest::kStart) {
    // When SetTimer fails, timer_id is cleared so the state records that no animation timer is
    // running.
    if (!SetTimer(hwnd, kAnimationTimerId, kAnimationIntervalMs, nullptr)) state.timer_id = 0;
  } else if (out.timer == TimerRequest::kStop) {
    KillTimer(hwnd, kAnimationTimerId);
  }
  if (out.redraw) Redraw(hwnd, state);
}

void ReleaseGraphics(ProgressUiState& state) {
  delete state.graphics;  // GDI+ is still running: it is shut down after the message loop
  state.graphics = nullptr;
}

}  // namespace

// Runs in a fixed order: language, images extracted to the temp folder and loaded, layout from the
// image sizes, timer, position, first frame. Returns -1 when the layout width is 0 and 0
// otherwise.
int ProgressWindowInit(HWND hwnd) {
  ProgressUiState& state = App().ui;
  state.chinese = HSysInfo::IsUiLanguageChinese();

  const HString folder = HSysInfo::GetTempFolder();
  ExtractProgressImages(HSysInfo::GetModulePath(), folder);
  // The graphics object is created only once; a repeated call reuses it and reloads the images
  // into it.
  if (!state.graphics) state.graphics = new ProgressGraphics();
  LoadProgressImages(*state.graphics, folder);
  const ProgressGraphics& g = *state.graphics;
  state.layout = ComputeProgressLayout(g.SizeOf(kImageBackground), g.SizeOf(kImageClose), g.SizeOf(kImageMinimise));

  // timer_id is set only when the timer actually started.
  if (SetTimer(hwnd, kAnimationTimerId, kAnimationIntervalMs, nullptr)) state.timer_id = kAnimationTimerId;

  RECT work = {};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  const int w = state.layout.width, h = state.layout.height;
  // Centres the window in the work area: with a 1920×1040 work area and a 600×400 window, x = 660
  // and y = 320.
  const int x = ((work.right - work.left) - w) / 2;
  const int y = ((work.bottom - work.top) - h) / 2;
  // SWP_NOACTIVATE keeps the topmost window from taking focus from the user's current window.
  SetWindowPos(hwnd, HWND_TOPMOST, x, y, w, h, SWP_NOACTIVATE);

  // A layered window shows nothing until its first frame: give it one now rather than at
  // the first animation tick.
  Redraw(hwnd, state);
  return w == 0 ? -1 : 0;
}

void ProgressWindowSetTitle(HWND hwnd, const HString& title) {
  // SendMessageW waits until the window has handled the message, so the caller's title object is
  // still alive when the handler reads it through lparam. A null window is skipped.
  if (hwnd) SendMessageW(hwnd, kSetTitleMessage, 0, reinterpret_cast<LPARAM>(&title));
}

LRESULT CALLBACK ProgressWindowProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  ProgressUiState& state = App().ui;
  switch (message) {
    case kInstallStatusMessage:
      OnInstallStatus(hwnd, state, wparam, lparam);
      return 0;

    case kSetTitleMessage:
      if (lparam) {
        // The pointer stays valid only because ProgressWindowSetTitle sends the message
        // synchronously.
        SetProgressTitle(state, reinterpret_cast<const HString*>(lparam)->view());
        Redraw(hwnd, state);
      }
      return 0;

    case WM_TIMER:
      // ApplyAnimationTick reports whether the tick changed anything worth repainting.
      if (ApplyAnimationTick(state, wparam)) Redraw(hwnd, state);
      return 0;

    case WM_NCHITTEST: {
      // DefWindowProcW classifies the point first; only a client hit inside the caption strip
      // becomes HTCAPTION, which lets the user drag the borderless window by that strip.
      const LRESULT hit = DefWindowProcW(hwnd, message, wparam, lparam);
      if (hit == HTCLIENT) {
        POINT p = {GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
        ScreenToClient(hwnd, &p);
        if (IsCaptionStrip(p.x, p.y, state.layout.width)) return HTCAPTION;
      }
      return hit;
    }

    case WM_SETCURSOR:
      // Keeps the hand over a button instead of flickering back to the class arrow.
      if (LOWORD(lparam) == HTCLIENT && state.hand_cursor_shown) {
        SetCursor(LoadCursorW(nullptr, IDC_HAND));
        return TRUE;
      }
      break;

    case WM_MOUSEMOVE:
      ApplyPointer(hwnd, state, OnPointerMove(state, GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)));
      return 0;

    case WM_LBUTTONDOWN:
      ApplyPointer(hwnd, state, OnPointerDown(state));
      return 0;

    case WM_LBUTTONUP: {
      // Releases the capture taken on button-down before the release point is evaluated.
      if (GetCapture() == hwnd) ReleaseCapture();
      ApplyPointer(hwnd, state, OnPointerUp(state, GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)));
      return 0;
    }

    case WM_MOUSELEAVE:
      ApplyPointer(hwnd, state, OnPointerLeave(state));
      return 0;

    case WM_SYSKEYDOWN:
      if (wparam == VK_F4) return 0;  // Alt+F4 does not close the installer
      break;

    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd, &ps);
      // EndPaint still runs when BeginPaint returns no DC, so the update region is validated
      // either way.
      if (dc) {
        Gdiplus::Graphics g(dc);
        PaintProgress(g, state);
      }
      EndPaint(hwnd, &ps);
      return 0;
    }

    case WM_DESTROY:
      // The timer stops and the graphics are freed before PostQuitMessage ends the loop in
      // wWinMain, which shuts GDI+ down afterwards.
      KillTimer(hwnd, kAnimationTimerId);
      state.timer_id = 0;
      ReleaseGraphics(state);
      PostQuitMessage(0);
      return 0;

    default:
      break;
  }
  // Messages that break out of the switch, such as a WM_SETCURSOR outside a button or system keys
  // other than F4, get default handling.
  return DefWindowProcW(hwnd, message, wparam, lparam);
}
