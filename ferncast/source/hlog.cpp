/*
 * Implements the log. Begin builds a line header unless the level or the gate refuses; Commit cuts
 * or terminates the line and hands it to WriteLine, which appends it in UTF-16LE to the current
 * file and rotates the three files once the size limit was reached. The gate's probes live in one
 * process-wide registry under its own mutex, read by every HLog, while each HLog's m_lock guards
 * its file names and serialises its writes. Path checks, folder creation, time and thread ids go
 * through hlog_platform.
 */
#include "hlog.h"

#include <cstdio>
#include <mutex>

#include "hfilewriter.h"
#include "hlog_platform.h"
#include "hsysinfo.h"

namespace {

struct GateRegistry {
    std::mutex mutex;
    HLogGateSources sources;
};

// Built on first use, never destroyed: the process log may ask it from static initialisation
// and during exit.
GateRegistry& Gate() {
    static GateRegistry* registry = new GateRegistry();
    return *registry;
}

HLogGateSources CurrentSources() {
    GateRegistry& g = Gate();
    std::lock_guard<std::mutex> hold(g.mutex);
    // Returns a copy, so callers invoke the probes after the registry mutex is released.
    return g.sources;
}

char16_t LevelLetter(int level) {
    static const char16_t letters[] = u"EWID";
    return letters[level - 1];
}

HString Ascii(const char* s) { return HString::FromBytes(s); }

// Creates a folder and its missing parents; "\" and "/" both separate. Errors are left to the
// caller's existence check.
void CreateFolderTree(const HString& path) {
    // Example: "C:/logs/app/" becomes "C:\logs\app"; the pieces are then added one at a time, "C:"
    // is skipped as a drive, and "C:\logs" and "C:\logs\app" are created when absent.
    HString p = path.Replaced(u"/", u"\\");
    if (p.EndsWith(u"\\") && p.Length() > 1) p.RemoveLast(1);
    // SplitAny yields empty pieces for a leading double backslash, which are skipped, so the
    // network or root prefix is put back explicitly here.
    const bool network = p.StartsWith(u"\\\\");
    const bool rooted = !network && p.StartsWith(u"\\");
    HString built = network ? HString(u"\\\\") : rooted ? HString(u"\\") : HString();
    bool first = true;
    for (const HString& piece : p.SplitAny(u"\\")) {
        if (piece.IsEmpty()) continue;
        if (!first) built += u'\\';
        built += piece;
        first = false;
        // ".", ".." and a bare drive are never created; they only serve as prefixes for the next
        // piece.
        if (built == u"." || built == u".." || (built.Length() == 2 && built[1] == u':')) continue;
        if (!hlog_platform::PathExists(built)) hlog_platform::MakeFolder(built);
    }
}

}  // namespace

HLog& HLog::Process() {
    static HLog* log = new HLog();
    return *log;
}

void HLog::SetGateSources(HLogGateSources sources) {
    {
        GateRegistry& g = Gate();
        std::lock_guard<std::mutex> hold(g.mutex);
        g.sources = std::move(sources);
    }
    // Called after the registry lock is released, since RefreshMark reads the sources again
    // through CurrentSources, which takes the same non-recursive mutex.
    Process().RefreshMark();
}

HLog::HLog() {
    RefreshMark();
    const HString exe = HSysInfo::GetModulePath();
    HLockGuard hold(m_lock);
    mstr_directory = exe.FolderWithSeparator();
    HString name = exe.FileName();
    // Example: "agent.exe" gives the base name "agent"; a name without a dot is used whole.
    const int dot = name.FindLast(u'.');
    mstr_base_name = dot < 0 ? name : name.Left(dot);
    RebuildFileNames();
}

void HLog::RefreshMark() {
    const HLogGateSources sources = CurrentSources();
    HString path;
    if (sources.install_base_root) {
        HString root = sources.install_base_root();
        if (!root.IsEmpty()) {
            HString publicDir = root.WithTrailingSeparator() + u"public\\";
            // The install root's public folder is used only when it exists; otherwise the mark is
            // looked for in the Windows folder.
            if (hlog_platform::PathExists(publicDir)) path = publicDir + kMarkName;
        }
    }
    if (path.IsEmpty()) path = hlog_platform::WindowsFolder().WithTrailingSeparator() + kMarkName;
    // Checked only here; GateOpen later reads the stored flag, so a mark created afterwards counts
    // only after another RefreshMark.
    const bool present = hlog_platform::PathExists(path);
    HLockGuard hold(m_lock);
    mstr_mark_path = path;
    mb_mark_present.store(present);
}

void HLog::ForceEnable() {
    mb_gate_active.store(false);
    RefreshMark();
}

bool HLog::GateOpen() const {
    // Open when ForceEnable ended the gate or the mark was present at the last RefreshMark;
    // otherwise the shared switch is asked on every call, and a missing probe or a result of -1 or
    // 0 keeps the gate closed.
    if (!mb_gate_active.load() || mb_mark_present.load()) return true;
    const HLogGateSources sources = CurrentSources();
    return sources.shared_log_switch && sources.shared_log_switch() > 0;
}

HString HLog::ShortSourceName(const HString& sourceFile) {
    HString name = sourceFile.FileName();
    // Example: "C:\src\hlog.cpp" gives "hlog.cpp" plus 12 blanks; a name of 20 or more characters
    // keeps its first 20.
    if (name.Length() < 20) {
        name.str().append(static_cast<size_t>(20 - name.Length()), u' ');
        return name;
    }
    return name.Left(20);
}

std::unique_ptr<HStringForLog> HLog::Begin(int level, const HString& sourceFile, int sourceLine) {
    auto line = std::make_unique<HStringForLog>(true);
    // With the default level of 3, debug lines (level 4) are refused here; a disabled builder is
    // still returned, so the caller's appends become no-ops.
    if (level < 1 || level > 4 || static_cast<uint32_t>(level) > mi_level.load() || !GateOpen()) {
        line->SetEnabled(false);
        return line;
    }
    HLogTime t;
    const bool haveTime = m_time_source ? m_time_source(t) : hlog_platform::LocalTimeNow(t);
    // A failed clock read prints as year 0000, month and day 01, time 00:00:00, instead of leaving
    // t unset.
    if (!haveTime) t = HLogTime{0, 1, 1, 0, 0, 0};
    const uint32_t thread = m_thread_id_source ? m_thread_id_source() : hlog_platform::CurrentThreadId();
    // The number is taken only for accepted lines, but Commit may still drop the line later, so
    // gaps in the written counters are possible.
    const long long number = static_cast<long long>(++mi_line_counter);

    char head[128];
    // The thread id is padded with zeros to five digits and the source line to four; larger values
    // print in full.
    std::snprintf(head, sizeof head, "[%lld][%04d-%02d-%02d][%02d:%02d:%02d][T%05u][", number, t.year, t.month,
                  t.day, t.hour, t.minute, t.second, static_cast<unsigned>(thread));
    char tail[32];
    std::snprintf(tail, sizeof tail, "][%04d][", sourceLine);
    line->Reserve(300);
    line->Append(Ascii(head)).Append(ShortSourceName(sourceFile)).Append(Ascii(tail));
    line->Append(LevelLetter(level)).Append(u']');
    return line;
}

void HLog::Commit(std::unique_ptr<HStringForLog> line) {
    if (!line || !line->IsEnabled()) return;
    const int maxLength = mi_max_line_length.load();
    // A line over the limit is cut to exactly maxLength characters, header included, and then gets
    // the cut marker, which carries its own CR LF. Example: with 2,048, a 3,000-character line
    // keeps 2,048 characters plus the marker.
    if (line->Length() > maxLength) {
        line->RemoveLast(line->Length() - maxLength);
        line->Append(kCutMarker);
    } else {
        line->Append(u"\r\n");
    }
    // Level and gate are checked again because either may have changed since Begin.
    if (mi_level.load() == 0 || !GateOpen()) return;
    if (mb_console_echo.load()) line->Print();
    WriteLine(*line);
}

void HLog::WriteLine(const HString& line) {
    // UTF-16LE whatever the machine's byte order.
    std::string bytes;
    bytes.reserve(static_cast<size_t>(line.Length()) * 2);
    for (char16_t u : line) {
        bytes.push_back(static_cast<char>(u & 0xFF));
        bytes.push_back(static_cast<char>(u >> 8));
    }
    // One holding covers open, write, close and the renames, so another thread's line cannot land
    // between a write and its rotation.
    HLockGuard hold(m_lock);
    HFileWriter file(mstr_current_file);
    if (file.Open(true) != 0) return;  // the line is lost
    const int64_t size = file.Size();
    // A new or emptied file starts with the FF FE byte-order mark before its first line.
    if (size == 0) file.Write("\xFF\xFE", 2);
    // The size is taken before this write, so the line that meets the limit still goes into _0 and
    // rotation follows: _2 is removed, _1 becomes _2, _0 becomes _1, and the next write creates a
    // fresh _0. An unknown (negative) size never rotates.
    const bool rotate = size >= 0 && size >= mi_max_file_size.load();
    file.Write(bytes.data(), static_cast<int64_t>(bytes.size()));
    file.Close();
    if (rotate) {
        hlog_platform::RemoveFile(mstr_oldest_file);
        hlog_platform::RenameFile(mstr_previous_file, mstr_oldest_file);
        hlog_platform::RenameFile(mstr_current_file, mstr_previous_file);
    }
}

int HLog::SetLocation(const HString& directory, const HString& baseName) {
    // Lengths count UTF-16 units; the folder is created before its existence is checked, so a
    // failed creation shows up as -1.
    if (directory.Length() < 1 || directory.Length() > 200) return -1;
    if (baseName.Length() < 1 || baseName.Length() > 60) return -1;
    CreateFolderTree(directory);
    if (!hlog_platform::PathExists(directory)) return -1;
    HLockGuard hold(m_lock);
    // The three dot forms all become ".\", so the file names stay relative to the working folder.
    if (directory == u"." || directory == u"./" || directory == u".\\")
        mstr_directory = u".\\";
    else
        mstr_directory = directory.WithTrailingSeparator();
    mstr_base_name = baseName;
    RebuildFileNames();
    return 0;
}

int HLog::SetMaxFileSize(int64_t bytes) {
    if (bytes < kMinMaxFileSize || bytes > kMaxMaxFileSize) return -1;
    mi_max_file_size.store(bytes);
    return 0;
}

void HLog::RebuildFileNames() {
    // Example: folder "C:\logs\" and base "agent" give C:\logs\agent_0.log, agent_1.log and
    // agent_2.log.
    const HString stem = mstr_directory + mstr_base_name;
    mstr_current_file = stem + u"_0.log";
    mstr_previous_file = stem + u"_1.log";
    mstr_oldest_file = stem + u"_2.log";
}

void HLog::SetTimeSource(std::function<bool(HLogTime&)> source) { m_time_source = std::move(source); }

void HLog::SetThreadIdSource(std::function<uint32_t()> source) { m_thread_id_source = std::move(source); }

HString HLog::MarkPath() const {
    HLockGuard hold(m_lock);
    return mstr_mark_path;
}

HString HLog::Directory() const {
    HLockGuard hold(m_lock);
    return mstr_directory;
}

HString HLog::BaseName() const {
    HLockGuard hold(m_lock);
    return mstr_base_name;
}

HString HLog::CurrentFile() const {
    HLockGuard hold(m_lock);
    return mstr_current_file;
}

HString HLog::PreviousFile() const {
    HLockGuard hold(m_lock);
    return mstr_previous_file;
}

HString HLog::OldestFile() const {
    HLockGuard hold(m_lock);
    return mstr_oldest_file;
}
