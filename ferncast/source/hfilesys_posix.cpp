// POSIX side of the file system layer: Windows-style paths mapped to native ones at this
// boundary, attributes mapped onto permission bits, folder listings through opendir.
#include "hfilesys.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace hfilesys {
namespace {

// "\\?\C:\x" or "\??\x" lose their prefix, "\" becomes "/", and the text becomes UTF-8.
std::string NativePath(const HString& path) {
    std::u16string s = path.str();
    // Both prefixes are four units long, so "\\?\C:\x" keeps "C:\x", which the loop below turns
    // into "C:/x".
    if (s.starts_with(u"\\\\?\\") || s.starts_with(u"\\??\\")) s.erase(0, 4);
    for (char16_t& c : s) {
        if (c == u'\\') c = u'/';
    }
    return HString(std::move(s)).ToUtf8();
}

int64_t BirthOrChange(const std::string& native, const struct stat& st) {
#if defined(STATX_BTIME)
    // AT_SYMLINK_NOFOLLOW matches the lstat in Describe, so a link reports its own birth time.
    // When statx fails or the file system leaves STATX_BTIME out of stx_mask, the change time from
    // st is used instead.
    struct statx sx {};
    if (statx(AT_FDCWD, native.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BTIME, &sx) == 0 &&
        (sx.stx_mask & STATX_BTIME) != 0) {
        return static_cast<int64_t>(sx.stx_btime.tv_sec);
    }
#endif
    return static_cast<int64_t>(st.st_ctime);
}

bool Describe(const std::string& native, Attributes& out, struct stat* keep = nullptr) {
    struct stat st {};
    // lstat describes a link itself, so tree walks see mb_link and do not follow it.
    if (lstat(native.c_str(), &st) != 0) return false;
    out = Attributes{};
    out.mb_link = S_ISLNK(st.st_mode);
    if (out.mb_link) {
        // A link to a folder counts as a folder, as a junction does on Windows.
        struct stat target {};
        // stat follows the link. A dangling link fails here and keeps mb_folder false.
        if (stat(native.c_str(), &target) == 0) out.mb_folder = S_ISDIR(target.st_mode);
    } else {
        out.mb_folder = S_ISDIR(st.st_mode);
    }
    // Only the owner's write bit counts. A 0466 file is read-only, while 0644 is not.
    out.mb_read_only = (st.st_mode & S_IWUSR) == 0;
    out.mi_size = (out.mb_folder || out.mb_link) ? 0 : static_cast<int64_t>(st.st_size);
    // ListFolder passes keep so that it can take the times from this same lstat without a second
    // call.
    if (keep) *keep = st;
    return true;
}

}  // namespace

bool GetAttributes(const HString& path, Attributes& out) { return Describe(NativePath(path), out); }

bool SetReadOnly(const HString& path, bool on) {
    std::string native = NativePath(path);
    struct stat st {};
    if (stat(native.c_str(), &st) != 0) return false;
    // 07777 keeps the permission, setuid, setgid and sticky bits and drops the file type bits,
    // which chmod does not take.
    mode_t mode = st.st_mode & 07777;
    // Setting removes write for owner, group and others, but clearing restores only the owner's
    // write. So 0666 becomes 0444 and then 0644, not 0666 again.
    mode = on ? (mode & ~static_cast<mode_t>(S_IWUSR | S_IWGRP | S_IWOTH)) : (mode | S_IWUSR);
    return chmod(native.c_str(), mode) == 0;
}

bool SetHidden(const HString& path, bool on) {
    // POSIX files have no hidden attribute: clearing it always holds, setting it never does.
    Attributes a;
    // The attribute lookup makes clearing fail for a path that does not exist.
    return !on && GetAttributes(path, a);
}

// 0777 is reduced by the process umask.
bool CreateFolder(const HString& path) { return mkdir(NativePath(path).c_str(), 0777) == 0; }

bool RemoveFolder(const HString& path) {
    std::string native = NativePath(path);
    struct stat st {};
    if (lstat(native.c_str(), &st) != 0) return false;
    // A link, even one to a folder, is unlinked itself, and its target stays untouched.
    if (S_ISLNK(st.st_mode)) return unlink(native.c_str()) == 0;
    return rmdir(native.c_str()) == 0;
}

bool RemoveFile(const HString& path) {
    std::string native = NativePath(path);
    struct stat st {};
    if (lstat(native.c_str(), &st) != 0) return false;
    if (S_ISDIR(st.st_mode)) {
        // errno is set so that callers that read it see why a folder was refused.
        errno = EISDIR;
        return false;
    }
    return unlink(native.c_str()) == 0;
}

bool Rename(const HString& from, const HString& to) {
    std::string a = NativePath(from), b = NativePath(to);
#if defined(RENAME_NOREPLACE)
    // RENAME_NOREPLACE makes the existence check and the move one step. EINVAL or ENOSYS mean the
    // system or file system lacks the flag, so the code falls through to the two-step path.
    if (renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS) return false;
#endif
    struct stat st {};
    // lstat counts a dangling link at the target as existing, so it is not replaced.
    if (lstat(b.c_str(), &st) == 0) {
        errno = EEXIST;
        return false;
    }
    return rename(a.c_str(), b.c_str()) == 0;
}

bool ExpandEnvironment(const HString& text, size_t max_units, HString& out) {
    const std::u16string& s = text.str();
    std::u16string r;
    size_t i = 0;
    while (i < s.size()) {
        if (s[i] != u'%') {
            r += s[i++];
            continue;
        }
        // For "%NOPE%HOME%", NOPE is unknown, so r gets "%NOPE" and i stops on the second "%".
        // That "%" then opens "%HOME%", which expands normally.
        size_t close = s.find(u'%', i + 1);
        if (close == std::u16string::npos) {
            // A "%" with no closing "%" is copied as it stands, together with the rest of the
            // text.
            r.append(s, i, std::u16string::npos);
            break;
        }
        std::u16string name = s.substr(i + 1, close - i - 1);
        // An empty name, as in "%%", is never looked up. Its "%" is kept, and the second "%" then
        // finds no partner, so "%%" stays "%%".
        const char* value = name.empty() ? nullptr : std::getenv(HString(name).ToUtf8().c_str());
        if (value) {
            r += HString::FromUtf8(value).str();
            i = close + 1;
        } else {
            // Left as written; the closing "%" may open the next reference.
            r += u'%';
            r += name;
            i = close;
        }
    }
    // The bound counts a terminator, as on Windows. A max_units of 10 allows at most 9 units of
    // result.
    if (r.size() + 1 > max_units) return false;
    out = HString(std::move(r));
    return true;
}

bool FreeBytes(const HString& path, uint64_t& out) {
    struct statvfs v {};
    if (statvfs(NativePath(path).c_str(), &v) != 0) return false;
    // f_bavail counts the blocks open to an unprivileged caller, and f_frsize is the unit those
    // blocks are counted in.
    out = static_cast<uint64_t>(v.f_bavail) * static_cast<uint64_t>(v.f_frsize);
    return true;
}

bool GetTimes(const HString& path, Times& out) {
    std::string native = NativePath(path);
    struct stat st {};
    // Unlike GetAttributes, this stat follows links, so a link reports its target's times.
    if (stat(native.c_str(), &st) != 0) return false;
    out.mi_last_write = st.st_mtime;
    out.mi_last_access = st.st_atime;
    out.mi_creation = BirthOrChange(native, st);
    return true;
}

int SetTimes(const HString& path, const Times& times) {
    std::string native = NativePath(path);
    struct stat st {};
    if (stat(native.c_str(), &st) != 0) return -1;
    // tv_nsec stays 0, so sub-second parts are cleared. The creation time in times is ignored, and
    // the stat only turns a missing path into -1.
    struct timespec ts[2] {};
    ts[0].tv_sec = static_cast<time_t>(times.mi_last_access);
    ts[1].tv_sec = static_cast<time_t>(times.mi_last_write);
    // Flags 0 make utimensat follow a link and change its target.
    return utimensat(AT_FDCWD, native.c_str(), ts, 0) == 0 ? 0 : -2;
}

bool ListFolder(const HString& folder, const HString& pattern, std::vector<FolderEntry>& out) {
    std::string native = NativePath(folder);
    DIR* dir = opendir(native.c_str());
    if (!dir) return false;
    // The separator lets each entry name be joined to form the full path that Describe needs.
    if (!native.empty() && native.back() != '/') native += '/';
    while (dirent* d = readdir(dir)) {
        if (std::strcmp(d->d_name, ".") == 0 || std::strcmp(d->d_name, "..") == 0) continue;
        FolderEntry e;
        e.mstr_name = HString::FromUtf8(d->d_name);
        // The pattern is tested on the name before any stat, so entries that do not match cost no
        // system call.
        if (!e.mstr_name.MatchWildcard(pattern)) continue;
        std::string full = native + d->d_name;
        struct stat st {};
        if (!Describe(full, e.attrs, &st)) continue;  // gone meanwhile
        e.mi_last_write = st.st_mtime;
        e.mi_creation = BirthOrChange(full, st);
        out.push_back(std::move(e));
    }
    closedir(dir);
    return true;
}

uint16_t SystemDefaultLanguage() { return 0x409; }

bool File::Open(const HString& path, Mode mode, unsigned share) {
    Close();
    // O_CLOEXEC keeps the descriptor from passing into child processes that this one starts.
    int flags = O_CLOEXEC;
    switch (mode) {
        case Mode::kRead: flags |= O_RDONLY; break;
        case Mode::kWriteExisting: flags |= O_WRONLY; break;
        case Mode::kCreateTruncate: flags |= O_WRONLY | O_CREAT | O_TRUNC; break;
        case Mode::kOpenAlways: flags |= O_WRONLY | O_CREAT; break;
    }
    std::string native = NativePath(path);
    // 0666 applies only when the file is created, and the process umask reduces it.
    int fd = ::open(native.c_str(), flags, 0666);
    if (fd < 0) {
        mi_last_error = static_cast<uint32_t>(errno);
        return false;
    }
    struct stat st {};
    // POSIX lets a folder be opened read-only, so folders are refused here. If fstat failed, st
    // stays zeroed, S_ISDIR is false and errno is reported.
    if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        mi_last_error = S_ISDIR(st.st_mode) ? EISDIR : static_cast<uint32_t>(errno);
        ::close(fd);
        return false;
    }
    // Sharing: a file opened without letting others write is locked, so that a second
    // writer of this program fails to open it as it would on Windows.
    if ((share & kShareWrite) == 0) {
        // Only a reader that shares reading takes a shared lock, so two such readers coexist.
        // Every other open that refuses shared writing takes an exclusive lock. LOCK_NB makes a
        // conflict fail at once instead of waiting. flock locks are advisory, so only other
        // lockers are kept out.
        int kind = (mode == Mode::kRead && (share & kShareRead)) ? LOCK_SH : LOCK_EX;
        if (flock(fd, kind | LOCK_NB) != 0) {
            mi_last_error = static_cast<uint32_t>(errno);
            ::close(fd);
            return false;
        }
    } else if (mode != Mode::kRead && flock(fd, LOCK_SH | LOCK_NB) != 0) {
        // A writer that shares writing still may not open over an exclusive holder. Readers
        // that let others write take no lock, so they never keep a writer out.
        mi_last_error = static_cast<uint32_t>(errno);
        ::close(fd);
        return false;
    }
    // The descriptor is stored only after every check has passed, so a failed Open leaves the File
    // closed.
    mi_handle = fd;
    return true;
}

void File::Close() {
    if (mi_handle >= 0) ::close(static_cast<int>(mi_handle));
    mi_handle = -1;
}

bool File::IsOpen() const { return mi_handle >= 0; }

int64_t File::Read(void* buffer, uint32_t length) {
    if (mi_handle < 0) return -1;
    for (;;) {
        // A read cut short by a signal before any data arrived is retried rather than reported.
        ssize_t n = ::read(static_cast<int>(mi_handle), buffer, length);
        if (n >= 0) return n;
        if (errno != EINTR) {
            mi_last_error = static_cast<uint32_t>(errno);
            return -1;
        }
    }
}

bool File::Write(const void* buffer, uint32_t length) {
    if (mi_handle < 0) return false;
    const char* p = static_cast<const char*>(buffer);
    uint32_t left = length;
    while (left > 0) {
        // write may take fewer bytes than asked, so the loop continues from where it stopped until
        // left reaches 0.
        ssize_t n = ::write(static_cast<int>(mi_handle), p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            mi_last_error = static_cast<uint32_t>(errno);
            return false;
        }
        p += n;
        left -= static_cast<uint32_t>(n);
    }
    return true;
}

bool File::Seek(int64_t offset) {
    if (mi_handle < 0) return false;
    // A negative offset moves to the end of the file whatever its value.
    off_t r = offset < 0 ? lseek(static_cast<int>(mi_handle), 0, SEEK_END)
                         : lseek(static_cast<int>(mi_handle), static_cast<off_t>(offset), SEEK_SET);
    if (r < 0) {
        mi_last_error = static_cast<uint32_t>(errno);
        return false;
    }
    return true;
}

bool File::SizeOf(int64_t& out) const {
    struct stat st {};
    if (mi_handle < 0 || fstat(static_cast<int>(mi_handle), &st) != 0) return false;
    out = st.st_size;
    return true;
}

bool File::SetEnd() {
    if (mi_handle < 0) return false;
    int fd = static_cast<int>(mi_handle);
    // The current position becomes the new length, which can shrink or grow the file.
    off_t pos = lseek(fd, 0, SEEK_CUR);
    if (pos < 0 || ftruncate(fd, pos) != 0) {
        mi_last_error = static_cast<uint32_t>(errno);
        return false;
    }
    if (pos > 0) {
        // Reserve the blocks as Windows does; file systems without the call keep a sparse file.
        int rc = posix_fallocate(fd, 0, pos);
        // posix_fallocate returns its error instead of setting errno, so rc is what gets recorded.
        // EOPNOTSUPP and EINVAL leave the already truncated file in place and still count as
        // success.
        if (rc != 0 && rc != EOPNOTSUPP && rc != EINVAL) {
            mi_last_error = static_cast<uint32_t>(rc);
            return false;
        }
    }
    return true;
}

}  // namespace hfilesys
