// Windows side of the file system layer: the wide file API; long absolute paths get "\\?\".
#include "hfilesys.h"

#include <windows.h>

#include <string>

namespace hfilesys {
namespace {

// The path as handed to the wide API: an absolute path of MAX_PATH units or more that has no
// long-path prefix gets "\\?\" (or "\\?\UNC\" for a network path), so that no operation is
// held to MAX_PATH.
std::wstring Api(const HString& path) {
    std::wstring w(path.wstr());
    // Short paths and paths that already carry a prefix pass through unchanged.
    if (w.size() < MAX_PATH || w.rfind(L"\\\\?\\", 0) == 0 || w.rfind(L"\\??\\", 0) == 0) return w;
    // For example, a drive path of 300 units becomes "\\?\C:\...".
    if (w.size() >= 3 && w[1] == L':' && w[2] == L'\\') return L"\\\\?\\" + w;
    // "\\server\share\..." becomes "\\?\UNC\server\share\...". A long relative path gets no
    // prefix, because the prefix needs an absolute path.
    if (w.rfind(L"\\\\", 0) == 0) return L"\\\\?\\UNC\\" + w.substr(2);
    return w;
}

constexpr int64_t kEpochDifference = 116444736000000000LL;  // 1601-01-01 to 1970-01-01 in 100 ns

int64_t ToSeconds(const FILETIME& ft) {
    ULARGE_INTEGER u;
    u.LowPart = ft.dwLowDateTime;
    u.HighPart = ft.dwHighDateTime;
    // The 100 ns count is moved to 1970 and divided into seconds, cutting off any fraction. For
    // example, kEpochDifference + 25000000 gives 2.
    return (static_cast<int64_t>(u.QuadPart) - kEpochDifference) / 10000000LL;
}

FILETIME FromSeconds(int64_t seconds) {
    ULARGE_INTEGER u;
    // Whole seconds are scaled back to 100 ns units and moved to 1601, so the sub-second part of
    // the stored time becomes 0.
    u.QuadPart = static_cast<ULONGLONG>(seconds * 10000000LL + kEpochDifference);
    FILETIME ft;
    ft.dwLowDateTime = u.LowPart;
    ft.dwHighDateTime = u.HighPart;
    return ft;
}

void Fill(DWORD attrs, DWORD size_high, DWORD size_low, Attributes& out) {
    out = Attributes{};
    out.mb_folder = (attrs & FILE_ATTRIBUTE_DIRECTORY) != 0;
    out.mb_read_only = (attrs & FILE_ATTRIBUTE_READONLY) != 0;
    out.mb_hidden = (attrs & FILE_ATTRIBUTE_HIDDEN) != 0;
    out.mb_link = (attrs & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    // The two 32-bit halves are joined into one size. Unlike POSIX, a file link keeps the size
    // that the system reports.
    out.mi_size = out.mb_folder ? 0 : static_cast<int64_t>((static_cast<uint64_t>(size_high) << 32) | size_low);
}

bool ChangeAttribute(const HString& path, DWORD bit, bool on) {
    DWORD attrs = GetFileAttributesW(Api(path).c_str());
    if (attrs == INVALID_FILE_ATTRIBUTES) return false;
    DWORD wanted = on ? (attrs | bit) : (attrs & ~bit);
    // A bit already in the wanted state needs no system call.
    if (wanted == attrs) return true;
    // A file whose only attribute is being cleared, such as read-only alone, gets
    // FILE_ATTRIBUTE_NORMAL rather than 0.
    if (wanted == 0) wanted = FILE_ATTRIBUTE_NORMAL;
    return SetFileAttributesW(Api(path).c_str(), wanted) != 0;
}

HANDLE AsHandle(intptr_t h) { return reinterpret_cast<HANDLE>(h); }


}  // namespace

bool GetAttributes(const HString& path, Attributes& out) {
    WIN32_FILE_ATTRIBUTE_DATA d;
    if (!GetFileAttributesExW(Api(path).c_str(), GetFileExInfoStandard, &d)) return false;
    Fill(d.dwFileAttributes, d.nFileSizeHigh, d.nFileSizeLow, out);
    return true;
}

bool SetReadOnly(const HString& path, bool on) { return ChangeAttribute(path, FILE_ATTRIBUTE_READONLY, on); }
bool SetHidden(const HString& path, bool on) { return ChangeAttribute(path, FILE_ATTRIBUTE_HIDDEN, on); }

bool CreateFolder(const HString& path) { return CreateDirectoryW(Api(path).c_str(), nullptr) != 0; }
bool RemoveFolder(const HString& path) { return RemoveDirectoryW(Api(path).c_str()) != 0; }

bool RemoveFile(const HString& path) {
    DWORD attrs = GetFileAttributesW(Api(path).c_str());
    // A folder is refused with ERROR_ACCESS_DENIED, so callers reading GetLastError see a reason.
    // When the attributes cannot be read, DeleteFileW decides.
    if (attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        SetLastError(ERROR_ACCESS_DENIED);
        return false;
    }
    return DeleteFileW(Api(path).c_str()) != 0;
}

// Without MOVEFILE_REPLACE_EXISTING, MoveFileW fails when "to" already exists, which keeps the
// rule in the header.
bool Rename(const HString& from, const HString& to) { return MoveFileW(Api(from).c_str(), Api(to).c_str()) != 0; }

bool ExpandEnvironment(const HString& text, size_t max_units, HString& out) {
    std::u16string buffer(max_units, u'\0');
    // The buffer holds max_units units, terminator included.
    DWORD n = ExpandEnvironmentStringsW(text.wstr(), reinterpret_cast<wchar_t*>(buffer.data()),
                                        static_cast<DWORD>(max_units));
    // A result that does not fit returns the size it would need. For example, max_units 10 accepts
    // 9 expanded units, while a needed 11 fails.
    if (n == 0 || n > max_units) return false;
    buffer.resize(n - 1);  // the count includes the terminator
    out = HString(std::move(buffer));
    return true;
}

bool FreeBytes(const HString& path, uint64_t& out) {
    ULARGE_INTEGER avail;
    if (!GetDiskFreeSpaceExW(Api(path).c_str(), &avail, nullptr, nullptr)) return false;
    out = avail.QuadPart;
    return true;
}

bool GetTimes(const HString& path, Times& out) {
    WIN32_FILE_ATTRIBUTE_DATA d;
    if (!GetFileAttributesExW(Api(path).c_str(), GetFileExInfoStandard, &d)) return false;
    out.mi_last_write = ToSeconds(d.ftLastWriteTime);
    out.mi_creation = ToSeconds(d.ftCreationTime);
    out.mi_last_access = ToSeconds(d.ftLastAccessTime);
    return true;
}

int SetTimes(const HString& path, const Times& times) {
    // FILE_FLAG_BACKUP_SEMANTICS lets a folder be opened as well as a file. FILE_WRITE_ATTRIBUTES
    // is the access that SetFileTime needs.
    HANDLE h = CreateFileW(Api(path).c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return -1;
    // All three times are written, creation included, each in whole seconds.
    FILETIME c = FromSeconds(times.mi_creation), a = FromSeconds(times.mi_last_access),
             w = FromSeconds(times.mi_last_write);
    BOOL ok = SetFileTime(h, &c, &a, &w);
    CloseHandle(h);
    return ok ? 0 : -2;
}

bool ListFolder(const HString& folder, const HString& pattern, std::vector<FolderEntry>& out) {
    HString spec = folder;
    spec.EnsureTrailingSeparator();
    // The spec is the folder, one separator and the pattern, so FindFirstFileW does the wildcard
    // matching.
    spec += pattern;
    WIN32_FIND_DATAW d;
    HANDLE h = FindFirstFileW(Api(spec).c_str(), &d);
    if (h == INVALID_HANDLE_VALUE) {
        // An empty match inside an existing folder is not a failure.
        return GetLastError() == ERROR_FILE_NOT_FOUND;
    }
    do {
        HString name(d.cFileName);
        // In a do-while loop, continue jumps to the FindNextFileW test, so skipped entries still
        // move the search on.
        if (name == HString(u".") || name == HString(u"..")) continue;
        FolderEntry e;
        e.mstr_name = name;
        Fill(d.dwFileAttributes, d.nFileSizeHigh, d.nFileSizeLow, e.attrs);
        e.mi_last_write = ToSeconds(d.ftLastWriteTime);
        e.mi_creation = ToSeconds(d.ftCreationTime);
        out.push_back(std::move(e));
    } while (FindNextFileW(h, &d));
    FindClose(h);
    return true;
}

uint16_t SystemDefaultLanguage() { return GetSystemDefaultLangID(); }

bool File::Open(const HString& path, Mode mode, unsigned share) {
    Close();
    // The defaults suit the write modes. kRead replaces the access, and the create modes replace
    // the disposition.
    DWORD access = GENERIC_WRITE, disposition = OPEN_EXISTING;
    switch (mode) {
        case Mode::kRead: access = GENERIC_READ; break;
        case Mode::kWriteExisting: break;
        case Mode::kCreateTruncate: disposition = CREATE_ALWAYS; break;
        case Mode::kOpenAlways: disposition = OPEN_ALWAYS; break;
    }
    DWORD s = 0;
    if (share & kShareRead) s |= FILE_SHARE_READ;
    if (share & kShareWrite) s |= FILE_SHARE_WRITE;
    if (share & kShareDelete) s |= FILE_SHARE_DELETE;
    // FILE_ATTRIBUTE_NORMAL matters only when the call creates the file. kOpenAlways leaves the
    // pointer at the start even for an existing file.
    HANDLE h = CreateFileW(Api(path).c_str(), access, s, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        mi_last_error = GetLastError();
        return false;
    }
    mi_handle = reinterpret_cast<intptr_t>(h);
    return true;
}

void File::Close() {
    if (IsOpen()) CloseHandle(AsHandle(mi_handle));
    mi_handle = -1;
}

// A handle of 0 is treated as no handle, as is -1.
bool File::IsOpen() const { return mi_handle != -1 && mi_handle != 0; }

int64_t File::Read(void* buffer, uint32_t length) {
    DWORD got = 0;
    if (!IsOpen()) return -1;
    if (!ReadFile(AsHandle(mi_handle), buffer, length, &got, nullptr)) {
        mi_last_error = GetLastError();
        return -1;
    }
    return got;
}

bool File::Write(const void* buffer, uint32_t length) {
    if (!IsOpen()) return false;
    const char* p = static_cast<const char*>(buffer);
    while (length > 0) {
        DWORD done = 0;
        // A write that reports success but takes 0 bytes is treated as a failure, so the loop
        // cannot spin forever.
        if (!WriteFile(AsHandle(mi_handle), p, length, &done, nullptr) || done == 0) {
            mi_last_error = GetLastError();
            return false;
        }
        p += done;
        length -= done;
    }
    return true;
}

bool File::Seek(int64_t offset) {
    if (!IsOpen()) return false;
    LARGE_INTEGER d;
    // A negative offset becomes a distance of 0 from FILE_END, which matches the POSIX side.
    d.QuadPart = offset < 0 ? 0 : offset;
    if (!SetFilePointerEx(AsHandle(mi_handle), d, nullptr, offset < 0 ? FILE_END : FILE_BEGIN)) {
        mi_last_error = GetLastError();
        return false;
    }
    return true;
}

bool File::SizeOf(int64_t& out) const {
    LARGE_INTEGER size;
    if (!IsOpen() || !GetFileSizeEx(AsHandle(mi_handle), &size)) return false;
    out = size.QuadPart;
    return true;
}

bool File::SetEnd() {
    if (!IsOpen()) return false;
    // SetEndOfFile ends the file at the current file pointer, so callers seek before calling it.
    if (!SetEndOfFile(AsHandle(mi_handle))) {
        mi_last_error = GetLastError();
        return false;
    }
    return true;
}

}  // namespace hfilesys
