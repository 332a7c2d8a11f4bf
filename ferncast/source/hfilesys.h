// The thin system layer under the file helpers (hfilesys_win.cpp / hfilesys_posix.cpp).
//
// Every path handed in here is already normalised by the portable code: "\" separators,
// environment variables expanded, long-path prefixes ("\\?\", "\??\") where the caller wants
// them. The Windows side passes paths to the wide API as they are; the POSIX side drops a
// long-path prefix, maps "\" to "/" and encodes the path as UTF-8.
#pragma once

#include <cstdint>
#include <vector>

#include "hstring.h"

namespace hfilesys {

// What the system reports about one path. Links (symbolic links, junctions) are described
// themselves, not their targets, so that tree walks never leave the tree.
struct Attributes {
    bool mb_folder = false;     // a directory
    bool mb_read_only = false;  // the read-only attribute (POSIX: no owner write permission)
    bool mb_hidden = false;     // the hidden attribute (always false on POSIX)
    bool mb_link = false;       // a symbolic link or reparse point
    int64_t mi_size = 0;        // bytes; 0 for folders
};

// Gives false when the path does not exist or its attributes cannot be read.
bool GetAttributes(const HString& path, Attributes& out);
// Sets or clears one attribute; false when the change fails.
bool SetReadOnly(const HString& path, bool on);
bool SetHidden(const HString& path, bool on);

bool CreateFolder(const HString& path);   // one level; false when it fails or already exists
bool RemoveFolder(const HString& path);   // an empty folder, or a folder link itself
bool RemoveFile(const HString& path);     // a file or a file link; never a folder
bool Rename(const HString& from, const HString& to);  // fails when "to" exists

// Expands %NAME% references; false when the result would exceed max_units code units.
// Unknown names stay as they are written.
bool ExpandEnvironment(const HString& text, size_t max_units, HString& out);

// Free bytes for the caller on the volume that holds path; false when the query fails.
bool FreeBytes(const HString& path, uint64_t& out);

// Times in calendar seconds (seconds since 1970-01-01 UTC).
struct Times {
    int64_t mi_last_write = 0;
    int64_t mi_creation = 0;   // POSIX: birth time where the file system keeps one, else change time
    int64_t mi_last_access = 0;
};
bool GetTimes(const HString& path, Times& out);
// 0, -1 when the file cannot be opened, -2 when setting fails. POSIX cannot set a creation time.
int SetTimes(const HString& path, const Times& times);

// One entry of a folder listing.
struct FolderEntry {
    HString mstr_name;           // name within the folder
    Attributes attrs;
    int64_t mi_last_write = 0;   // calendar seconds
    int64_t mi_creation = 0;     // calendar seconds
};
// Lists the entries of folder whose names match the wildcard pattern ("*" for all), "." and
// ".." left out. False when the folder cannot be listed.
bool ListFolder(const HString& folder, const HString& pattern, std::vector<FolderEntry>& out);

// The system default language id (Windows: GetSystemDefaultLangID; POSIX: 0x409). Used to pick
// a resource's language; a stand-in until the system facts offer it.
uint16_t SystemDefaultLanguage();

// An open file. Not copyable; closes on destruction.
class File {
public:
    enum class Mode {
        kRead,            // existing file, read only
        kWriteExisting,   // existing file, write only
        kCreateTruncate,  // create or truncate, write only
        kOpenAlways,      // open or create, write only, position at the start
    };
    enum Share : unsigned { kShareNone = 0, kShareRead = 1, kShareWrite = 2, kShareDelete = 4 };

    File() = default;
    ~File() { Close(); }
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    bool Open(const HString& path, Mode mode, unsigned share);  // false: see LastError()
    void Close();
    bool IsOpen() const;
    // Reads up to length bytes; the count read (0 at the end), or -1 on failure.
    int64_t Read(void* buffer, uint32_t length);
    // Writes all length bytes; false on failure.
    bool Write(const void* buffer, uint32_t length);
    // Moves to offset from the start; a negative offset moves to the end.
    bool Seek(int64_t offset);
    bool SizeOf(int64_t& out) const;
    // Ends the file at the current position, reserving the space up to it where the system can.
    bool SetEnd();
    uint32_t LastError() const { return mi_last_error; }

private:
    intptr_t mi_handle = -1;  // Windows: the HANDLE (INVALID_HANDLE_VALUE is -1); POSIX: the fd
    uint32_t mi_last_error = 0;
};

}  // namespace hfilesys
