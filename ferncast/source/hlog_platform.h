// The few system queries the log needs (hlog_platform_win.cpp / hlog_platform_posix.cpp).
// Paths are Windows-style; the POSIX side maps "\" to "/".
#pragma once

#include <cstdint>

#include "hlog.h"
#include "hstring.h"

namespace hlog_platform {
HString WindowsFolder();                  // with a trailing separator
uint32_t CurrentThreadId();               // numeric id of the calling thread
bool LocalTimeNow(HLogTime& out);         // false when the conversion to local time fails
bool PathExists(const HString& path);     // file or folder
bool MakeFolder(const HString& path);     // one level; true when it exists afterwards
bool RemoveFile(const HString& path);
bool RenameFile(const HString& from, const HString& to);
}  // namespace hlog_platform
