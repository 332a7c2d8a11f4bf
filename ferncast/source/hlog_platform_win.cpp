// Windows side of the log's system queries.
#include "hlog_platform.h"

#include <windows.h>

#include <ctime>

namespace hlog_platform {

// Falls back to a fixed folder when the call fails (n == 0) or when the name needs more than
// MAX_PATH characters. Otherwise n is the length without the terminator, so HString(buf, n) takes
// exactly the folder name before the separator is added.
HString WindowsFolder() {
    wchar_t buf[MAX_PATH + 1];
    UINT n = GetWindowsDirectoryW(buf, MAX_PATH + 1);
    if (n == 0 || n > MAX_PATH) return HString(u"C:\\Windows\\");
    return HString(buf, n).WithTrailingSeparator();
}

uint32_t CurrentThreadId() { return GetCurrentThreadId(); }

bool LocalTimeNow(HLogTime& out) {
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    // localtime_s returns nonzero on failure, and out is then left as it was.
    if (localtime_s(&tm, &now) != 0) return false;
    // tm_year counts from 1900 and tm_mon from 0, hence the two offsets.
    out = HLogTime{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
    return true;
}

bool PathExists(const HString& path) {
    return !path.IsEmpty() && GetFileAttributesW(path.wstr()) != INVALID_FILE_ATTRIBUTES;
}

bool MakeFolder(const HString& path) {
    // ERROR_ALREADY_EXISTS still counts as success, as the header asks.
    return CreateDirectoryW(path.wstr(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS;
}

bool RemoveFile(const HString& path) { return DeleteFileW(path.wstr()) != 0; }

// Without a replace flag MoveFileW fails when the target already exists.
bool RenameFile(const HString& from, const HString& to) { return MoveFileW(from.wstr(), to.wstr()) != 0; }

}  // namespace hlog_platform
