// Starting child processes: one record describes the child (command line, window, wait,
// folder, account, output file), Run starts it and fills in what happened, Describe turns
// the record into one log line.
//
// The run-as password is handed to the system logon calls only. It is never logged, never
// written to a file, and Describe shows its length alone.
#pragma once

#include <cstdint>
#include <functional>

#include "hstring.h"

namespace HProcess {

// Called once right after a successful start with the live process handle (the only place
// where it can be used: Run closes it before returning), the process id and the context.
using StartedCallback = void (*)(void* h_process, int i_pid, void* context);

// Results of ProcessStart::Run.
constexpr int kProcessOk = 0;              // started, and finished when waited for
constexpr int kProcessStartFailed = -1;    // not started; mi_last_error holds the reason
constexpr int kProcessEmptyCommand = -100; // nothing left of the command line
constexpr int kProcessWaitTimedOut = -300; // started, still running after the time-out

constexpr int kExitCodeNotRead = -12345678;  // never waited for, timed out, or not started
constexpr int kExitCodeUnreadable = -12345;  // waited for, but the code could not be read

// Markers in the run-as user field that start the child with the caller's own token at a
// lowered integrity level instead of logging a user on (only with an empty password).
inline const HString kRunAsLowPriv = HString(u"--lowpriv--");
inline const HString kRunAsMediumPriv = HString(u"--mediumpriv--");

struct ProcessStart {
    HString mstr_command_line;                 // program and arguments
    int mi_show_mode = 5;                      // window show mode for the child (5 = show)
    int mi_timeout = 0;                        // seconds: 0 wait without limit, > 0 at most that
                                               // long, < 0 do not wait
    HString mstr_current_dir;                  // working folder of the child; empty = inherit
    void* mh_token = nullptr;                  // start as this token's user when set
    void* mp_callback_context = nullptr;       // handed to the started callback
    void* mh_process = nullptr;                // the child's handle (a mere number after Run)
    HString mstr_desktop;                      // window station and desktop, when set
    StartedCallback mp_started_callback = nullptr;  // called right after a successful start
    HString mstr_stdout_file;                  // the child's standard output goes here when set
    HString mstr_runas_user;                   // user name, or kRunAsLowPriv / kRunAsMediumPriv
    HString mstr_runas_password;               // only ever passed to the logon calls
    HString mstr_runas_domain;                 // empty means "." (this machine)
    int mi_exit_code = kExitCodeNotRead;       // the child's exit code
    int mi_pid = 0;                            // the child's process id
    int mi_result = 0;                         // result of the last Run
    int mi_last_error = 0;                     // system error code right after the start call
    uint32_t mi_start_tick = 0;                // millisecond ticks taken around Run
    uint32_t mi_end_tick = 0;

    // Starts the child as described, waits as mi_timeout says, and returns (and stores)
    // kProcessOk, kProcessWaitTimedOut, kProcessEmptyCommand or kProcessStartFailed.
    int Run();

    // One line for the log; shows the password's length, never the password.
    HString Describe() const;
};

// Command-line clean-up done first by Run (the result replaces the command line):
// strips the blank set from both ends; a quoted program name that names an existing file
// or folder inside current_dir gets that folder put in front of it inside the quotes; an
// unquoted drive path with a blank before ".exe" gets quoted up to and including ".exe".
// exists tells whether a path names a file or folder.
HString NormaliseCommandLine(const HString& command_line, const HString& current_dir,
                             const std::function<bool(const HString&)>& exists);

}  // namespace HProcess
