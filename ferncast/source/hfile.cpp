// File-system helpers over the system layer of hfilesys.h.
#include "hfile.h"

#include <chrono>
#include <ctime>
#include <new>
#include <random>

#include "hfilesys.h"
#include "hfilewriter.h"

namespace HFile {
namespace {

// Each Read or Write count must fit the uint32_t that the file layer takes, so larger transfers
// loop in pieces of this size.
constexpr int64_t kChunk = 100LL * 1024 * 1024;  // bytes moved by one system call at most

// Only a letter, a colon and a backslash count, so a drive-relative "C:x" or a bare "C:" gets no
// prefix.
bool IsDriveAbsolute(const HString& p) {
    return p.size() >= 3 && p[1] == u':' && p[2] == u'\\' &&
           ((p[0] >= u'A' && p[0] <= u'Z') || (p[0] >= u'a' && p[0] <= u'z'));
}

bool HasLongPrefix(const HString& p) { return p.StartsWith(HString(u"\\\\?\\")) || p.StartsWith(HString(u"\\??\\")); }

// Paths shorter than kLongPathLength, or already prefixed, come back unchanged. A drive path gets
// the prefix in front, and "\\server\share" loses its two leading backslashes behind prefix +
// "UNC\". Any other path, such as a relative one, stays as it is.
HString Prefixed(const HString& path, const char16_t* prefix) {
    if (path.Length() < kLongPathLength || HasLongPrefix(path)) return path;
    if (IsDriveAbsolute(path)) return HString(prefix) + path;
    if (path.StartsWith(HString(u"\\\\"))) return HString(prefix) + HString(u"UNC\\") + path.Mid(2);
    return path;
}

// Shared body of ClearHidden and ClearReadOnly. When the attributes cannot be read, an existing
// path gives -100 and a missing one -1. An attribute that is already clear returns 0 without a
// change.
int ClearAttribute(const HString& raw, bool hidden) {
    HString path = NormalizePath(raw);
    hfilesys::Attributes a;
    if (!hfilesys::GetAttributes(path, a)) return Exists(path) ? -100 : -1;
    if (!(hidden ? a.mb_hidden : a.mb_read_only)) return 0;
    bool ok = hidden ? hfilesys::SetHidden(path, false) : hfilesys::SetReadOnly(path, false);
    return ok ? 0 : -3;
}

// A failed piece returns -6, and the bytes before it stay written. Example: 250 MiB goes as 100,
// 100 and 50 MiB.
int WriteAll(hfilesys::File& file, const uint8_t* p, int64_t length) {
    while (length > 0) {
        uint32_t n = static_cast<uint32_t>(length > kChunk ? kChunk : length);
        if (!file.Write(p, n)) return -6;
        p += n;
        length -= n;
    }
    return 0;
}

}  // namespace

// Slashes turn before expansion, so any slash inside a variable's value is kept. Text with no "%"
// skips expansion, and a failed expansion returns the slash-converted text.
HString NormalizePath(const HString& path) {
    HString p = path;
    for (char16_t& c : p.str()) {
        if (c == u'/') c = u'\\';
    }
    if (p.Find(u'%') < 0) return p;
    HString expanded;
    if (!hfilesys::ExpandEnvironment(p, kMaxExpandedPath, expanded)) return p;
    return expanded;
}

HString WithDeletePrefix(const HString& path) { return Prefixed(path, u"\\??\\"); }
HString WithLongPathPrefix(const HString& path) { return Prefixed(path, u"\\\\?\\"); }

bool Exists(const HString& path, bool* is_folder) {
    hfilesys::Attributes a;
    bool ok = hfilesys::GetAttributes(NormalizePath(path), a);
    if (is_folder) *is_folder = ok && a.mb_folder;
    return ok;
}

int64_t GetSize(const HString& path) {
    hfilesys::Attributes a;
    if (!hfilesys::GetAttributes(NormalizePath(path), a)) return -1;
    return a.mi_size;
}

bool GetFreeBytes(const HString& path, uint64_t& out) { return hfilesys::FreeBytes(NormalizePath(path), out); }

// Builds the path one piece at a time and creates each prefix that does not exist. Empty pieces
// from doubled or trailing separators are skipped, and ".", "..", a bare drive and "\\server" are
// never created. Creation results are not checked, so a blocked level still yields 0.
int CreateFolderTree(const HString& raw) {
    HString path = NormalizePath(raw);
    if (path == HString(u"\\\\")) return -1;
    if (path.EndsWith(HString(u"\\"))) path.RemoveLast(1);
    const bool network = path.StartsWith(HString(u"\\\\"));
    // Catches "\\\", which is left as "\\" once its trailing separator is cut.
    if (network && path.Length() == 2) return -1;
    // A path rooted at "\" (the current drive's root; the file system root natively) keeps it.
    const bool rooted = !network && path.StartsWith(HString(u"\\"));
    HString built = network ? HString(u"\\\\") : rooted ? HString(u"\\") : HString();
    bool first = true;
    for (const HString& piece : path.SplitAny(HString(u"\\/"))) {
        if (piece.IsEmpty()) continue;
        if (!first) built += u'\\';
        built += piece;
        first = false;
        if (built == HString(u".") || built == HString(u"..")) continue;
        if (built.Length() == 2 && built[1] == u':') continue;
        // Searching from index 2 looks past the leading "\\". Until a separator follows the server
        // name, built is "\\server" and is skipped.
        if (network && built.Find(u'\\', 2) < 0) continue;  // "\\server" is no folder to create
        if (!Exists(built)) hfilesys::CreateFolder(WithLongPathPrefix(built));
    }
    return 0;
}

// kOpenAlways creates an empty file without truncating one. The File closes at the end of the
// block, and only the second Exists check decides between 0 and -2.
int EnsureFile(const HString& raw) {
    if (raw.IsEmpty()) return -1;
    HString path = NormalizePath(raw);
    if (Exists(path)) return 0;
    {
        hfilesys::File f;
        f.Open(path, hfilesys::File::Mode::kOpenAlways, hfilesys::File::kShareRead);
    }
    return Exists(path) ? 0 : -2;
}

int ClearReadOnly(const HString& path) { return ClearAttribute(path, false); }
int ClearHidden(const HString& path) { return ClearAttribute(path, true); }

bool Delete(const HString& path) { return hfilesys::RemoveFile(WithDeletePrefix(NormalizePath(path))); }

bool Move(const HString& from, const HString& to) {
    return hfilesys::Rename(WithLongPathPrefix(NormalizePath(from)), WithLongPathPrefix(NormalizePath(to)));
}

HString FreshName(const HString& path) {
    // Seeded once per process from the steady clock, masked to 31 bits and made odd, so the seed
    // is never zero.
    static std::minstd_rand random(static_cast<unsigned>(
        std::chrono::steady_clock::now().time_since_epoch().count() & 0x7fffffff) | 1u);
    const int64_t seconds = static_cast<int64_t>(std::time(nullptr));
    const int64_t tick = std::chrono::duration_cast<std::chrono::milliseconds>(
                             std::chrono::steady_clock::now().time_since_epoch())
                             .count() & 0xffffffff;
    // random() % 60000 is 0..59999, so number is 10..60009.
    const int64_t number = 10 + static_cast<int64_t>(random() % 60000);
    HString text = HString(seconds) + HString(u".") + HString(tick) + HString(u".") + HString(number) +
                   HString(u".RAND");
    // Only a "." of the file name counts: one in a folder name would move the file elsewhere.
    const int name_start = std::max(path.FindLast(u'\\'), path.FindLast(u'/')) + 1;
    // Example: in "C:\dir.v2\setup" the last "." is at 6 and the name starts at 10, so the text is
    // appended. For "setup.exe", Left(dot + 1) keeps "setup." and Mid(dot) adds ".exe".
    const int dot = path.FindLast(u'.');
    if (dot < name_start) return path + HString(u".") + text;
    return path.Left(dot + 1) + text + path.Mid(dot);
}

// Results of clearing the attributes are ignored; Delete decides. A path that already holds
// kRandMarker is not renamed again, so fresh names do not stack. A missing path fails both Delete
// and Move and gives -1.
int RobustDelete(const HString& raw) {
    HString path = NormalizePath(raw);
    ClearHidden(path);
    ClearReadOnly(path);
    if (Delete(path)) return 0;
    if (path.Contains(HString(kRandMarker))) return -2;
    return Move(path, FreshName(path)) ? 0 : -1;
}

// A missing path already counts as success. A real folder is emptied depth-first before its
// attributes are cleared and it is removed. A folder link is removed without being listed, so its
// target is untouched. Inner results are ignored, and only the final attribute check decides
// between 0 and -1.
int DeleteTree(const HString& raw) {
    HString path = NormalizePath(raw);
    hfilesys::Attributes a;
    if (!hfilesys::GetAttributes(path, a)) return 0;
    if (a.mb_folder && !a.mb_link) {
        std::vector<hfilesys::FolderEntry> entries;
        hfilesys::ListFolder(WithLongPathPrefix(path), HString(u"*"), entries);
        for (const auto& e : entries) DeleteTree(path + HString(u"\\") + e.mstr_name);
        ClearReadOnly(path);
        ClearHidden(path);
        hfilesys::RemoveFolder(WithLongPathPrefix(path));
    } else if (a.mb_folder) {
        hfilesys::RemoveFolder(WithLongPathPrefix(path));  // a folder link: the link only
    } else {
        ClearReadOnly(path);
        ClearHidden(path);
        Delete(path);
    }
    return hfilesys::GetAttributes(path, a) ? -1 : 0;
}

// The outputs are cleared first, so every failure leaves an empty buffer and a length of 0.
// Reading loops in kChunk pieces until size bytes arrive or a read returns 0 or less. Example: a
// 4-byte file gives length 4 and a 14-byte buffer.
int ReadWholeFile(const HString& raw, std::vector<uint8_t>& buffer, int64_t& length) {
    buffer.clear();
    length = 0;
    hfilesys::File f;
    if (!f.Open(NormalizePath(raw), hfilesys::File::Mode::kRead,
                hfilesys::File::kShareRead | hfilesys::File::kShareWrite)) {
        return -11;
    }
    int64_t size = 0;
    if (!f.SizeOf(size)) return -11;
    // Returns before allocation, so an empty file leaves the buffer empty.
    if (size == 0) return -13;
    try {
        // A size too large to allocate throws bad_alloc or length_error, and both become -14.
        buffer.assign(static_cast<size_t>(size) + 10, 0);
    } catch (const std::bad_alloc&) {
        return -14;
    } catch (const std::length_error&) {
        return -14;
    }
    int64_t done = 0;
    while (done < size) {
        int64_t want = size - done > kChunk ? kChunk : size - done;
        int64_t got = f.Read(buffer.data() + done, static_cast<uint32_t>(want));
        if (got <= 0) break;
        done += got;
    }
    // A short read drops the partial data and reports -11, the same code as an open failure.
    if (done < size) {
        buffer.clear();
        return -11;
    }
    length = size;
    return 0;
}

int ReadTextFile(const HString& path, HString& text) {
    text.Clear();
    std::vector<uint8_t> buffer;
    int64_t length = 0;
    int rc = ReadWholeFile(path, buffer, length);
    // An empty file is no error here: text stays cleared.
    if (rc == -13) return 0;
    if (rc != 0) return rc;
    text = HString::FromAnsi(std::string_view(reinterpret_cast<const char*>(buffer.data()), static_cast<size_t>(length)));
    return 0;
}

int WriteWholeFile(const HString& path, const void* buffer, int64_t length) {
    HFileWriter writer(NormalizePath(path));
    const int opened = writer.Open(false);
    if (opened != 0) return opened;
    // Open has already created or truncated the file, so a zero length never touches buffer.
    if (length == 0) return 0;  // an empty file
    return writer.Write(buffer, length);
}

int WriteAtOffset(const HString& path, const void* buffer, int64_t length, int64_t offset) {
    // Arguments are checked before the file is opened. kWriteExisting never creates the file.
    if (!buffer || length <= 0 || offset < 0) return -100;
    hfilesys::File f;
    if (!f.Open(NormalizePath(path), hfilesys::File::Mode::kWriteExisting,
                hfilesys::File::kShareRead | hfilesys::File::kShareWrite)) {
        return -3;
    }
    if (!f.Seek(offset)) return -4;
    return WriteAll(f, static_cast<const uint8_t*>(buffer), length);
}

int WriteAtOffset(const HString& path, const std::vector<uint8_t>& bytes, int64_t offset) {
    if (bytes.empty()) return -100;
    return WriteAtOffset(path, bytes.data(), static_cast<int64_t>(bytes.size()), offset);
}

int SetFileSize(const HString& path, int64_t size) {
    // Example: for a size of 3 MiB + 5, the file is truncated, the position is moved to that
    // offset, and the end is set there.
    if (size <= 0) return -100;
    hfilesys::File f;
    if (!f.Open(NormalizePath(path), hfilesys::File::Mode::kCreateTruncate, hfilesys::File::kShareNone)) return -9;
    if (!f.Seek(size)) return -5;
    return f.SetEnd() ? 0 : -3;
}

int GetFileTimes(const HString& path, FileTimes& out) {
    hfilesys::Times t;
    if (!hfilesys::GetTimes(NormalizePath(path), t)) return -1;
    out.mi_last_write = t.mi_last_write;
    out.mi_creation = t.mi_creation;
    out.mi_last_access = t.mi_last_access;
    return 0;
}

int SetFileTimes(const HString& path, const FileTimes& times) {
    hfilesys::Times t;
    t.mi_last_write = times.mi_last_write;
    t.mi_creation = times.mi_creation;
    t.mi_last_access = times.mi_last_access;
    return hfilesys::SetTimes(NormalizePath(path), t);
}

}  // namespace HFile
