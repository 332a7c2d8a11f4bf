/*
 * Implements HFileWriter on POSIX. The Windows-style path is turned into UTF-8 with "/" separators
 * and opened write-only with open(2), and the descriptor is kept in mi_handle with mb_open marking
 * it valid. Open first closes any earlier descriptor. WriteBlock, Seek and Size refuse to work
 * while closed, and every system failure leaves errno in mi_last_error.
 */
#include "hfilewriter.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string PosixPath(const HString& path) { return path.Replaced(u"\\", u"/").ToUtf8(); }

int OpenFile(const std::string& path, bool append) {
    // O_CLOEXEC keeps the descriptor out of programs started with exec. For a new file, mode 0666
    // is reduced by the process umask.
    return ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | (append ? 0 : O_TRUNC), 0666);
}

}  // namespace

int HFileWriter::Open(bool append) {
    Close();
    const std::string path = PosixPath(mstr_path);
    int fd = OpenFile(path, append);
    // Only EACCES leads to the single retry.
    if (fd < 0 && errno == EACCES) {
        // Once: a file without the owner's write bit is this system's read-only attribute.
        struct stat st;
        // Adds the owner write bit and keeps the other permission bits; the 07777 mask drops the
        // file-type bits of st_mode. If the file was already writable, or stat or chmod fails,
        // errno is reset to EACCES so LastError reports the original refusal.
        if (::stat(path.c_str(), &st) == 0 && (st.st_mode & S_IWUSR) == 0 &&
            ::chmod(path.c_str(), (st.st_mode & 07777) | S_IWUSR) == 0)
            fd = OpenFile(path, append);
        else
            errno = EACCES;
    }
    if (fd < 0) {
        mi_last_error = static_cast<uint32_t>(errno);
        return -2;
    }
    mi_handle = fd;
    mb_open = true;
    // There is no O_APPEND, so after this move a later Seek can still place writes elsewhere. On
    // failure the writer is closed but keeps the lseek error.
    if (append && ::lseek(fd, 0, SEEK_END) < 0) {
        mi_last_error = static_cast<uint32_t>(errno);
        Close();
        return -4;
    }
    return 0;
}

int HFileWriter::WriteBlock(const void* data, uint32_t length) {
    if (!mb_open) return -1;
    const char* p = static_cast<const char*>(data);
    size_t left = length;
    while (left > 0) {
        ssize_t n = ::write(static_cast<int>(mi_handle), p, left);
        // A write interrupted by a signal before any transfer is simply repeated.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A write that returns 0 bytes would otherwise loop forever, so it is reported as EIO.
            mi_last_error = static_cast<uint32_t>(n < 0 ? errno : EIO);
            return -2;
        }
        p += n;
        left -= static_cast<size_t>(n);
        // Bytes are counted after each partial write, so a failure partway still leaves the
        // earlier bytes counted.
        mi_bytes_written += static_cast<uint64_t>(n);
    }
    return 0;
}

int HFileWriter::Seek(int64_t offset) {
    if (!mb_open) return -4;
    off_t r = offset < 0 ? ::lseek(static_cast<int>(mi_handle), 0, SEEK_END)
                         : ::lseek(static_cast<int>(mi_handle), static_cast<off_t>(offset), SEEK_SET);
    if (r < 0) {
        mi_last_error = static_cast<uint32_t>(errno);
        return -4;
    }
    return 0;
}

int64_t HFileWriter::Size() const {
    if (!mb_open) return -1;
    struct stat st;
    if (::fstat(static_cast<int>(mi_handle), &st) != 0) return -1;
    return static_cast<int64_t>(st.st_size);
}

void HFileWriter::Close() {
    // The descriptor is closed only while open, so a second Close, or the destructor after Close,
    // does nothing.
    if (mb_open) ::close(static_cast<int>(mi_handle));
    mi_handle = -1;
    mb_open = false;
}
