// File-system helpers: path normalisation, tests, folder trees, deletion and renaming that
// cope with long paths and read-only or hidden files, whole-file reads and writes, writes at
// an offset, reserving a file's size and file times.
//
// Every function normalises its paths first (see NormalizePath). Failures come back as the
// result codes documented beside each function; nothing throws.
#pragma once

#include <cstdint>
#include <vector>

#include "hstring.h"

namespace HFile {

// Longest expansion of environment variables in a path, in code units (terminator included).
inline constexpr size_t kMaxExpandedPath = 1024;
// Paths of this many units or more get a long-path prefix before deletion or renaming.
inline constexpr int kLongPathLength = 260;
// The marker that a robust delete puts into the fresh name of a file it could not delete.
inline constexpr char16_t kRandMarker[] = u".RAND.";

// Every "/" becomes "\"; then %NAME% references are expanded (at most kMaxExpandedPath units;
// when the expansion fails or is longer, the unexpanded text is used).
HString NormalizePath(const HString& path);

// "\??\" + path (delete) or "\\?\" + path (move) for a path of kLongPathLength units or more
// that carries neither prefix; a network path "\\server\share" becomes prefix + "UNC\server\share".
// Relative paths cannot take a prefix and stay as they are.
HString WithDeletePrefix(const HString& path);
HString WithLongPathPrefix(const HString& path);

// True when the system reports attributes for the path; is_folder from the folder attribute.
bool Exists(const HString& path, bool* is_folder = nullptr);
// Size in bytes from the file's attributes, or -1.
int64_t GetSize(const HString& path);
// Free bytes for the caller on the volume that holds path; false when the query fails.
bool GetFreeBytes(const HString& path, uint64_t& out);

// Creates every missing level of a folder path. 0, or -1 for the path "\\" alone. Creation
// errors are ignored: the caller checks that the folder exists.
int CreateFolderTree(const HString& path);
// -1 empty path, 0 when the path exists or an empty file could be created there, else -2.
int EnsureFile(const HString& path);
// 0 when the attribute is clear afterwards, -1 no such path, -100 attributes unreadable,
// -3 attributes cannot be changed.
int ClearReadOnly(const HString& path);
int ClearHidden(const HString& path);

// Deletes a file (never a folder). True on success.
bool Delete(const HString& path);
// Renames a file or folder; fails when "to" exists. True on success.
bool Move(const HString& from, const HString& to);
// Clears hidden and read-only, deletes; when that fails, renames the file to a fresh name in
// its folder (see FreshName) so that the original name is free. 0 deleted or renamed away,
// -2 deletion failed and the name already carries ".RAND.", -1 the rename failed too.
int RobustDelete(const HString& path);
// The fresh name RobustDelete uses: "<time>.<tick>.<random 10..60009>.RAND" put after the
// last "." of the file name ("setup.exe" -> "setup.<text>.exe"), or "." + text appended
// when the file name has no ".".
HString FreshName(const HString& path);
// Deletes a folder with everything below it (links are removed, never followed), or a file.
// 0 when nothing is left at the path, -1 otherwise.
int DeleteTree(const HString& path);

// Whole-file read: 0 and buffer holding length bytes of data followed by 10 zero bytes;
// -11 cannot open or fewer bytes than the size could be read, -13 empty file, -14 no memory.
int ReadWholeFile(const HString& path, std::vector<uint8_t>& buffer, int64_t& length);
// Reads the whole file and converts it from the ANSI code page. 0 (an empty file gives an
// empty text), or the codes of ReadWholeFile.
int ReadTextFile(const HString& path, HString& text);
// Creates or truncates the file and writes the bytes: 0, or the writer's code.
int WriteWholeFile(const HString& path, const void* buffer, int64_t length);

// Writes into an existing file at offset: 0; -100 empty buffer or negative offset; -3 cannot
// open; -4 cannot move to the offset; -6 the write failed.
int WriteAtOffset(const HString& path, const void* buffer, int64_t length, int64_t offset);
int WriteAtOffset(const HString& path, const std::vector<uint8_t>& bytes, int64_t offset);

// Creates or truncates the file (not shared) and ends it at size, reserving the space:
// 0; -100 size 0 or negative; -9 cannot create; -5 cannot move; -3 cannot set the end.
int SetFileSize(const HString& path, int64_t size);

// File times in calendar seconds.
struct FileTimes {
    int64_t mi_last_write = 0;
    int64_t mi_creation = 0;
    int64_t mi_last_access = 0;
};
// 0 or -1.
int GetFileTimes(const HString& path, FileTimes& out);
// For an existing file: 0, -1 cannot open, -2 setting fails. POSIX keeps its own creation time.
int SetFileTimes(const HString& path, const FileTimes& times);

}  // namespace HFile
