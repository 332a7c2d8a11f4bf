#include "qxa_setup_net/download/download_platform.h"

namespace download_platform {

bool DropUrlCacheEntry(const HString&) { return false; }  // no system internet cache

void PostProgress(void*, int) {}  // no progress window

}  // namespace download_platform
