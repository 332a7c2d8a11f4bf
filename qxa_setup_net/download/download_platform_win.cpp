/*
 * Windows system hooks: the URL's cache entry is deleted through WinINet, and progress is posted
 * to the window as the kStatusProgress install status.
 */
#include "qxa_setup_net/download/download_platform.h"

#include <windows.h>
#include <wininet.h>

#include "qxa_setup_net/install_status.h"

namespace download_platform {

bool DropUrlCacheEntry(const HString& url) {
    return DeleteUrlCacheEntryW(url.wstr()) != FALSE;
}

void PostProgress(void* main_window, int percentage) {
    if (!main_window) return;
    PostInstallStatus(static_cast<HWND>(main_window), kStatusProgress, percentage);
}

}  // namespace download_platform
