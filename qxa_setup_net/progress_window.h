// The installer's progress window: a borderless, always-on-top layered window drawn with
// GDI+ and steered by the install-status message (install_status.h). Its state is the
// ProgressUiState in AppState (progress_window_state.h); only the UI thread touches it.
#pragma once

#include <windows.h>

#include "hstring.h"
#include "qxa_setup_net/progress_window_state.h"

// The window procedure of the "qxa_setup_net" class.
LRESULT CALLBACK ProgressWindowProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);

// Called once on the UI thread after the window handle is stored in AppState: extracts and
// loads the images, computes the layout, starts the animation timer, sizes and centres the
// window on the work area and draws it. Returns 0, or -1 when the background could not be
// loaded (the window then stays empty and is never drawn; everything else still works).
int ProgressWindowInit(HWND hwnd);

// Sets the title drawn on the window (cut to 255 characters) and redraws. Callable from any
// thread: the text is sent to the window's thread, which stores it.
void ProgressWindowSetTitle(HWND hwnd, const HString& title);

// Private message behind ProgressWindowSetTitle: lParam points to the HString (sent, never posted).
inline constexpr UINT kSetTitleMessage = WM_APP + 0x101;
