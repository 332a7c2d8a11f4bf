// The install-status message that the worker and the download engines use to steer the
// progress window. wParam is one of the codes below, lParam its value.
#pragma once

#include <windows.h>

constexpr UINT kInstallStatusMessage = WM_USER + 1234;  // 0x08D2

enum InstallStatusCode : WPARAM {
  kStatusAnimation = 100,        // value 1 starts the animation timer, 2 stops it
  kStatusFailure = 101,          // sets the failure flag (exit code 1001)
  kStatusProgressCeiling = 102,  // value: percentage up to which the bar animates
  kStatusProgress = 103,         // value: percentage reached
  kStatusRetryNotice = 104,      // value: attempt number shown in the retry text
};

// Sent synchronously: the worker waits while the UI thread applies it.
inline void SendInstallStatus(HWND window, InstallStatusCode code, LPARAM value) {
  SendMessageW(window, kInstallStatusMessage, code, value);
}

// Posted: download engines report progress from their own threads without waiting.
inline void PostInstallStatus(HWND window, InstallStatusCode code, LPARAM value) {
  PostMessageW(window, kInstallStatusMessage, code, value);
}
