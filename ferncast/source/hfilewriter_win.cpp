/*
 * Implements HFileWriter on Windows. The path gets "\" separators and expanded environment
 * variables, and is opened for writing with CreateFileW while sharing read access only. The HANDLE
 * is kept cast to intptr_t in mi_handle. Open closes any earlier handle and retries once on
 * ERROR_ACCESS_DENIED. WriteBlock, Seek and Size refuse to work while closed, and failures leave
 * GetLastError in mi_last_error.
 */
#include "hfilewriter.h"

#include <windows.h>

namespace {

// "/" becomes "\" and environment variables are expanded (at most 1,024 characters; the
// unexpanded text is used when expansion fails).
HString SystemPath(const HString& path) {
    HString p = path.Replaced(u"/", u"\\");
    wchar_t buf[1024];
    DWORD n = ExpandEnvironmentStringsW(p.wstr(), buf, 1024);
    // n counts the terminator. A return of 0 means failure and one above 1024 means the buffer was
    // too small; in both cases the unexpanded text is kept.
    if (n > 0 && n <= 1024) return HString(buf);
    return p;
}

HANDLE OpenFile(const HString& path, bool append, DWORD attributes) {
    return CreateFileW(path.wstr(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                       append ? OPEN_ALWAYS : CREATE_ALWAYS, attributes, nullptr);
}

HANDLE H(intptr_t h) { return reinterpret_cast<HANDLE>(h); }

}  // namespace

int HFileWriter::Open(bool append) {
    Close();
    const HString path = SystemPath(mstr_path);
    HANDLE h = OpenFile(path, append, FILE_ATTRIBUTE_NORMAL);
    if (h == INVALID_HANDLE_VALUE && GetLastError() == ERROR_ACCESS_DENIED) {
        // Once: a read-only (or hidden/system) file refuses a plain open; clear read-only and
        // open again with the file's own attributes.
        DWORD attrs = GetFileAttributesW(path.wstr());
        // Plain FILE_ATTRIBUTE_NORMAL leaves nothing to change, so the denial stands. The last
        // error is reset because GetFileAttributesW may have replaced it.
        if (attrs != INVALID_FILE_ATTRIBUTES && attrs != FILE_ATTRIBUTE_NORMAL) {
            if (attrs & FILE_ATTRIBUTE_READONLY) {
                attrs &= ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY);
                // Clearing READONLY can leave 0, which is passed as FILE_ATTRIBUTE_NORMAL instead.
                // For example, READONLY|HIDDEN (0x3) becomes HIDDEN (0x2), and the retry opens
                // with the file's own HIDDEN attribute.
                SetFileAttributesW(path.wstr(), attrs == 0 ? FILE_ATTRIBUTE_NORMAL : attrs);
            }
            h = OpenFile(path, append, attrs == 0 ? FILE_ATTRIBUTE_NORMAL : attrs);
        } else {
            SetLastError(ERROR_ACCESS_DENIED);
        }
    }
    if (h == INVALID_HANDLE_VALUE) {
        mi_last_error = GetLastError();
        return -2;
    }
    mi_handle = reinterpret_cast<intptr_t>(h);
    mb_open = true;
    if (append) {
        LARGE_INTEGER zero{};
        // If the move to the end fails, the handle is closed so the writer is never left open at
        // the start of the file.
        if (!SetFilePointerEx(h, zero, nullptr, FILE_END)) {
            mi_last_error = GetLastError();
            Close();
            return -4;
        }
    }
    return 0;
}

int HFileWriter::WriteBlock(const void* data, uint32_t length) {
    if (!mb_open) return -1;
    DWORD written = 0;
    if (!WriteFile(H(mi_handle), data, length, &written, nullptr) || written != length) {
        mi_last_error = GetLastError();
        // A short or failed write still adds whatever WriteFile reports as written.
        mi_bytes_written += written;
        return -2;
    }
    mi_bytes_written += written;
    return 0;
}

int HFileWriter::Seek(int64_t offset) {
    if (!mb_open) return -4;
    LARGE_INTEGER to;
    // A negative offset becomes a distance of 0 from FILE_END, which is the end itself.
    to.QuadPart = offset < 0 ? 0 : offset;
    if (!SetFilePointerEx(H(mi_handle), to, nullptr, offset < 0 ? FILE_END : FILE_BEGIN)) {
        mi_last_error = GetLastError();
        return -4;
    }
    return 0;
}

int64_t HFileWriter::Size() const {
    if (!mb_open) return -1;
    LARGE_INTEGER size;
    if (!GetFileSizeEx(H(mi_handle), &size)) return -1;
    return size.QuadPart;
}

void HFileWriter::Close() {
    if (mb_open) CloseHandle(H(mi_handle));
    mi_handle = -1;
    mb_open = false;
}
