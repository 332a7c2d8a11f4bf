// The system services the download chain and the progress sink need, one file per system.
#pragma once

#include "hstring.h"

namespace download_platform {

// Removes url's entry from the system's internet cache (WinINet); false when there was
// none or it could not be removed. Nothing to do where there is no such cache.
bool DropUrlCacheEntry(const HString& url);

// Posts the install-status message with code 103 (download progress) and the percentage
// to the progress window (an HWND). Never waits. Nothing happens without a window.
void PostProgress(void* main_window, int percentage);

}  // namespace download_platform
