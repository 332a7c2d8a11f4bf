// The log: HLog owns three rotating UTF-16LE files; HStringForLog builds one line.
//
// A call site is one expression that records its own source file and line:
//     HLOG(3) << u"start, mode " << HString(mode);                  // the process log
//     HLOG_TO(myLog, 1) << u"open failed, code " << HString(code);   // any other HLog
// Levels: 1 error, 2 warning, 3 information, 4 debug. The line is committed at the end of the
// full expression. Values are turned into text with the HString constructors.
//
// Line format: "[counter][yyyy-mm-dd][hh:mm:ss][Tthread][source name 20][line][E|W|I|D]text",
// cut to 2,048 characters plus "...(cut by log sys)" when longer, then CR LF.
//
// Gate: until ForceEnable(), a line is written only while the enable mark
// ("QXFernCastLogMark") exists or the installed agent's shared debug-log switch is on. Both
// come from outside this module through SetGateSources(); without them the mark is looked
// for in the Windows folder (on POSIX, "/etc/") and the switch counts as "region not open".
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

#include "hlock.h"
#include "hstring.h"

// One line under construction. Appends are ignored while it is disabled.
class HStringForLog : public HString {
public:
    explicit HStringForLog(bool enabled = true) : mb_enabled(enabled) {}
    HStringForLog& operator<<(const HString& text) {   // appends while enabled; chainable
        if (mb_enabled) Append(text);
        return *this;
    }
    bool IsEnabled() const { return mb_enabled; }
    void SetEnabled(bool enabled) { mb_enabled = enabled; }

private:
    bool mb_enabled;
};

// Local calendar time to the second, as printed in the line header.
struct HLogTime {
    int year = 0, month = 1, day = 1, hour = 0, minute = 0, second = 0;
};

// The gate's two outside probes, shared by every HLog of the process.
struct HLogGateSources {
    // Agent install base root with a trailing separator, or empty when unknown.
    std::function<HString()> install_base_root;
    // The agent's shared debug-log switch byte: -1 when the shared region cannot be opened,
    // otherwise the byte's value (non-zero opens the gate).
    std::function<int()> shared_log_switch;
};

class HLog {
public:
    static constexpr int64_t kDefaultMaxFileSize = 5000000;
    static constexpr int64_t kMinMaxFileSize = 1000;
    static constexpr int64_t kMaxMaxFileSize = 20000000000LL;
    static constexpr int kDefaultMaxLineLength = 2048;
    static constexpr const char16_t* kMarkName = u"QXFernCastLogMark";
    static constexpr const char16_t* kCutMarker = u"...(cut by log sys)\r\n";

    HLog();  // files next to the executable: <folder>\<exe stem>_0.log, _1.log, _2.log
    HLog(const HLog&) = delete;
    HLog& operator=(const HLog&) = delete;
    ~HLog() = default;

    // The process log: built on first use (also from static initialisation), never destroyed,
    // so lines from late static destructors are safe.
    static HLog& Process();

    // Replaces the gate's probes for every HLog and re-checks the process log's mark.
    static void SetGateSources(HLogGateSources sources);

    // Starts a line. The builder is disabled (and empty) when the level is outside 1..4 or
    // above Level(), or when the gate refuses; otherwise it holds the header.
    std::unique_ptr<HStringForLog> Begin(int level, const HString& sourceFile, int sourceLine);
    // Ends the line, writes it when enabled (and the gate still agrees), destroys the builder.
    void Commit(std::unique_ptr<HStringForLog> line);

    // Folder (1..200 characters, created with its parents) and base name (1..60).
    // Returns 0, or -1 leaving the old files in force.
    int SetLocation(const HString& directory, const HString& baseName);
    // Accepts 1,000 to 20,000,000,000 bytes; returns 0, or -1 keeping the old value.
    int SetMaxFileSize(int64_t bytes);
    // Ends the gate for the life of this object.
    void ForceEnable();
    // Computes the mark path again and whether the mark exists now.
    void RefreshMark();

    void SetLevel(uint32_t level) { mi_level.store(level); }     // 0 writes nothing
    uint32_t Level() const { return mi_level.load(); }
    void SetConsoleEcho(bool on) { mb_console_echo.store(on); }  // also print lines on stdout
    bool ConsoleEcho() const { return mb_console_echo.load(); }
    void SetMaxLineLength(int chars) { mi_max_line_length.store(chars > 0 ? chars : kDefaultMaxLineLength); }
    int MaxLineLength() const { return mi_max_line_length.load(); }
    int64_t MaxFileSize() const { return mi_max_file_size.load(); }
    int64_t LineCounter() const { return mi_line_counter.load(); }  // number of the last accepted line
    bool GateActive() const { return mb_gate_active.load(); }
    bool MarkPresent() const { return mb_mark_present.load(); }
    HString MarkPath() const;
    HString Directory() const;
    HString BaseName() const;
    HString CurrentFile() const;   // directory + base + "_0.log"
    HString PreviousFile() const;  // "_1.log"
    HString OldestFile() const;    // "_2.log"

    // Test seams: replace the clock and the thread id used in headers (empty = the system's).
    void SetTimeSource(std::function<bool(HLogTime&)> source);
    void SetThreadIdSource(std::function<uint32_t()> source);

    // "file.cpp" of a full source path, padded with blanks or cut to exactly 20 characters.
    static HString ShortSourceName(const HString& sourceFile);

private:
    bool GateOpen() const;
    void RebuildFileNames();       // under m_lock
    void WriteLine(const HString& line);

    std::atomic<uint32_t> mi_level{3};
    std::atomic<int64_t> mi_max_file_size{kDefaultMaxFileSize};
    std::atomic<int> mi_max_line_length{kDefaultMaxLineLength};
    std::atomic<bool> mb_console_echo{false};
    std::atomic<int64_t> mi_line_counter{0};
    std::atomic<bool> mb_gate_active{true};
    std::atomic<bool> mb_mark_present{false};
    mutable HLock m_lock;          // guards the names below and every file write
    HString mstr_mark_path;
    HString mstr_directory;
    HString mstr_base_name;
    HString mstr_current_file;
    HString mstr_previous_file;
    HString mstr_oldest_file;
    std::function<bool(HLogTime&)> m_time_source;
    std::function<uint32_t()> m_thread_id_source;
};

// One log line as a temporary: begins in its constructor, commits in its destructor, so
// "HLOG(3) << a << b;" is begin, appends and commit in one expression.
class HLogLine {
public:
    HLogLine(HLog& log, int level, const char16_t* sourceFile, int sourceLine)
        : m_log(log), m_line(log.Begin(level, HString(sourceFile), sourceLine)) {}
    ~HLogLine() { m_log.Commit(std::move(m_line)); }
    HLogLine(const HLogLine&) = delete;
    HLogLine& operator=(const HLogLine&) = delete;
    HLogLine& operator<<(const HString& text) {
        *m_line << text;
        return *this;
    }

private:
    HLog& m_log;
    std::unique_ptr<HStringForLog> m_line;
};

#define HLOG_TO(log, level) ::HLogLine((log), (level), u"" __FILE__, __LINE__)
#define HLOG(level) HLOG_TO(::HLog::Process(), (level))
