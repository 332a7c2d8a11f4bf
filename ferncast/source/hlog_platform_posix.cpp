// POSIX side of the log's system queries. There is no Windows folder here: "/etc/" stands
// in for it when the enable mark is looked for.
#include "hlog_platform.h"

#include <cerrno>
#include <ctime>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace hlog_platform {
namespace {
std::string Native(const HString& path) { return path.Replaced(u"\\", u"/").ToUtf8(); }
}  // namespace

HString WindowsFolder() { return HString(u"/etc/"); }

uint32_t CurrentThreadId() { return static_cast<uint32_t>(::syscall(SYS_gettid)); }

bool LocalTimeNow(HLogTime& out) {
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    if (::localtime_r(&now, &tm) == nullptr) return false;
    out = HLogTime{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
    return true;
}

bool PathExists(const HString& path) {
    struct stat st;
    return !path.IsEmpty() && ::stat(Native(path).c_str(), &st) == 0;
}

bool MakeFolder(const HString& path) {
    return ::mkdir(Native(path).c_str(), 0777) == 0 || errno == EEXIST;
}

bool RemoveFile(const HString& path) { return ::unlink(Native(path).c_str()) == 0; }

bool RenameFile(const HString& from, const HString& to) {
    return ::rename(Native(from).c_str(), Native(to).c_str()) == 0;
}

}  // namespace hlog_platform
