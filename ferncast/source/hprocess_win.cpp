// Windows half of the process launcher: the four ways of starting a child, output
// redirection and the wait.
#include "hprocess.h"

#include <windows.h>
#include <sddl.h>
#include <userenv.h>

#include <vector>

namespace HProcess {

namespace {

// Serves as the exists test of NormaliseCommandLine. Folders count as existing, and any path whose
// attributes cannot be read counts as missing.
bool PathExists(const HString& path) {
    return GetFileAttributesW(path.wstr()) != INVALID_FILE_ATTRIBUTES;
}

// CreateProcess may write into the command line, so it gets its own copy.
std::vector<wchar_t> MutableCopy(const HString& text) {
    // The view ends before any terminator, so one is appended for the system call.
    std::vector<wchar_t> buffer(text.view().begin(), text.view().end());
    buffer.push_back(L'\0');
    return buffer;
}

// The output file: created when missing, kept when present (new output goes after what is
// already there), shared for reading, writing and deleting, inheritable by the child.
HANDLE OpenOutputFile(const HString& path) {
    SECURITY_ATTRIBUTES sa{};
    sa.nLength = sizeof(sa);
    // Made inheritable so the child can use it as standard output; Run turns on handle inheritance
    // whenever this file opens.
    sa.bInheritHandle = TRUE;
    HANDLE file = CreateFileW(path.wstr(), GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &sa,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
        // Moves to the end once, so the child's output follows what the file already holds;
        // OPEN_ALWAYS never truncates.
        SetFilePointer(file, 0, nullptr, FILE_END);
    }
    return file;
}

// Starts the command line with a copy of this process's token lowered to the given
// integrity level. Returns FALSE with the system's last error set when anything fails;
// *own_token_failed tells the caller that not even the own token could be opened.
BOOL StartAtIntegrity(const wchar_t* sid_text, wchar_t* command_line, BOOL inherit,
                      const wchar_t* current_dir, STARTUPINFOW* si, PROCESS_INFORMATION* pi,
                      bool* own_token_failed) {
    HANDLE own = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(),
                          TOKEN_DUPLICATE | TOKEN_ADJUST_DEFAULT | TOKEN_QUERY | TOKEN_ASSIGN_PRIMARY,
                          &own)) {
        *own_token_failed = true;
        return FALSE;
    }
    BOOL started = FALSE;
    HANDLE primary = nullptr;
    PSID sid = nullptr;
    // A process needs a primary token. Only the duplicate is lowered, so this process's own token
    // stays unchanged.
    if (DuplicateTokenEx(own, 0, nullptr, SecurityImpersonation, TokenPrimary, &primary) &&
        ConvertStringSidToSidW(sid_text, &sid)) {
        TOKEN_MANDATORY_LABEL label{};
        label.Label.Attributes = SE_GROUP_INTEGRITY;
        label.Label.Sid = sid;
        if (SetTokenInformation(primary, TokenIntegrityLevel, &label,
                                sizeof(label) + GetLengthSid(sid))) {
            started = CreateProcessAsUserW(primary, nullptr, command_line, nullptr, nullptr, inherit,
                                           0, nullptr, current_dir, si, pi);
        }
    }
    // Saved before the cleanup calls, which may overwrite it, and restored afterwards, so the
    // caller reads the error of the step that failed. When a later step fails, own_token_failed
    // stays false and Run takes its common failure path.
    DWORD error = GetLastError();
    if (sid) LocalFree(sid);
    if (primary) CloseHandle(primary);
    CloseHandle(own);
    SetLastError(error);
    return started;
}

}  // namespace

int ProcessStart::Run() {
    // The result is stored, so the log line shows the command that was actually started. An empty
    // command returns before the ticks, pid or exit code are touched.
    mstr_command_line = NormaliseCommandLine(mstr_command_line, mstr_current_dir, PathExists);
    if (mstr_command_line.IsEmpty()) {
        mi_result = kProcessEmptyCommand;
        return mi_result;
    }

    HANDLE output = INVALID_HANDLE_VALUE;
    if (!mstr_stdout_file.IsEmpty()) {
        output = OpenOutputFile(mstr_stdout_file);  // on failure the child writes where it would
    }

    STARTUPINFOW si{};
    si.cb = sizeof(si);
    si.dwFlags = STARTF_USESHOWWINDOW;
    si.wShowWindow = static_cast<WORD>(mi_show_mode);
    std::vector<wchar_t> desktop;
    if (!mstr_desktop.IsEmpty()) {
        desktop = MutableCopy(mstr_desktop);
        si.lpDesktop = desktop.data();
    }
    BOOL inherit = FALSE;
    // Redirection is all or nothing: input and error come from this process's own standard
    // handles. Without an output file the child inherits no handles.
    if (output != INVALID_HANDLE_VALUE) {
        si.dwFlags |= STARTF_USESTDHANDLES;
        si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
        si.hStdOutput = output;
        si.hStdError = GetStdHandle(STD_ERROR_HANDLE);
        inherit = TRUE;
    }

    // Reset so that, until this run ends, a rerun shows no stale duration.
    mi_start_tick = GetTickCount();
    mi_end_tick = 0;

    std::vector<wchar_t> command = MutableCopy(mstr_command_line);
    const wchar_t* current_dir = mstr_current_dir.IsEmpty() ? nullptr : mstr_current_dir.wstr();
    PROCESS_INFORMATION pi{};
    BOOL started = FALSE;

    // The branch order sets precedence. A token beats the run-as fields. A marker counts as one
    // only with an empty password; with a password it is logged on as a user of that name. The
    // plain start runs only when no user is named.
    if (mh_token != nullptr) {
        void* environment = nullptr;
        BOOL have_environment = CreateEnvironmentBlock(&environment, mh_token, FALSE);
        started = CreateProcessAsUserW(mh_token, nullptr, command.data(), nullptr, nullptr, inherit,
                                       have_environment ? CREATE_UNICODE_ENVIRONMENT : 0,
                                       have_environment ? environment : nullptr, current_dir, &si, &pi);
        // Captured right after the start call, before DestroyEnvironmentBlock can change it.
        mi_last_error = static_cast<int>(GetLastError());
        if (have_environment) DestroyEnvironmentBlock(environment);
    } else if (mstr_runas_password.IsEmpty() &&
               (mstr_runas_user == kRunAsLowPriv || mstr_runas_user == kRunAsMediumPriv)) {
        const wchar_t* level = mstr_runas_user == kRunAsLowPriv ? L"S-1-16-4096" : L"S-1-16-8192";
        bool own_token_failed = false;
        started = StartAtIntegrity(level, command.data(), inherit, current_dir, &si, &pi,
                                   &own_token_failed);
        mi_last_error = static_cast<int>(GetLastError());
        // Same outcome as the common failure path below; mi_last_error already holds the error
        // from opening the token.
        if (own_token_failed) {
            if (output != INVALID_HANDLE_VALUE) CloseHandle(output);
            mi_end_tick = GetTickCount();
            mi_result = kProcessStartFailed;
            return mi_result;
        }
    } else if (!mstr_runas_user.IsEmpty()) {
        // LogonUserW gets "." for an empty domain. Its token is used only to build the environment
        // block. A failed logon skips the start and records its error.
        HString domain = mstr_runas_domain.IsEmpty() ? HString(u".") : mstr_runas_domain;
        HANDLE user_token = nullptr;
        if (LogonUserW(mstr_runas_user.wstr(), domain.wstr(), mstr_runas_password.wstr(),
                       LOGON32_LOGON_INTERACTIVE, LOGON32_PROVIDER_DEFAULT, &user_token)) {
            void* environment = nullptr;
            BOOL have_environment = CreateEnvironmentBlock(&environment, user_token, TRUE);
            DWORD flags = CREATE_NEW_CONSOLE | (have_environment ? CREATE_UNICODE_ENVIRONMENT : 0);
            // The start call gets a null domain when the domain is "." in any case.
            const wchar_t* logon_domain = domain.EqualsNoCase(HString(u".")) ? nullptr : domain.wstr();
            started = CreateProcessWithLogonW(mstr_runas_user.wstr(), logon_domain,
                                              mstr_runas_password.wstr(), LOGON_WITH_PROFILE, nullptr,
                                              command.data(), flags,
                                              have_environment ? environment : nullptr, nullptr, &si, &pi);
            mi_last_error = static_cast<int>(GetLastError());
            if (have_environment) DestroyEnvironmentBlock(environment);
            CloseHandle(user_token);
        } else {
            mi_last_error = static_cast<int>(GetLastError());
        }
    } else {
        started = CreateProcessW(nullptr, command.data(), nullptr, nullptr, inherit, 0, nullptr,
                                 current_dir, &si, &pi);
        mi_last_error = static_cast<int>(GetLastError());
    }

    if (!started) {
        if (output != INVALID_HANDLE_VALUE) CloseHandle(output);
        mi_end_tick = GetTickCount();
        mi_result = kProcessStartFailed;
        return mi_result;
    }

    mi_pid = static_cast<int>(pi.dwProcessId);
    mh_process = pi.hProcess;
    // Runs only when both a callback and a context are set, and before any wait, so it sees a
    // child that has just started.
    if (mp_started_callback != nullptr && mp_callback_context != nullptr) {
        mp_started_callback(pi.hProcess, mi_pid, mp_callback_context);
    }

    bool timed_out = false;
    // Example: mi_timeout 2 waits 2000 ms and 0 waits without limit. A negative value skips the
    // wait, leaving mi_exit_code at kExitCodeNotRead.
    if (mi_timeout >= 0) {
        DWORD wait_ms = INFINITE;
        if (mi_timeout > 0) {
            // Seconds to milliseconds without overflow; a huge time-out is as good as none.
            uint64_t ms = static_cast<uint64_t>(mi_timeout) * 1000u;
            // Example: 2147483647 s is 2147483647000 ms, which is past the 32-bit range, so it is
            // capped one below INFINITE.
            wait_ms = ms >= INFINITE ? INFINITE - 1 : static_cast<DWORD>(ms);
        }
        timed_out = WaitForSingleObject(pi.hProcess, wait_ms) == WAIT_TIMEOUT;
        if (!timed_out) {
            DWORD code = 0;
            // The DWORD is reinterpreted as int, so a child that exits with -5 reads back as -5.
            mi_exit_code = GetExitCodeProcess(pi.hProcess, &code) ? static_cast<int>(code)
                                                                  : kExitCodeUnreadable;
        }
    }

    // A timed-out child keeps running; only this process's handles to it are closed, and after
    // that mh_process is just a number.
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
    if (output != INVALID_HANDLE_VALUE) CloseHandle(output);
    mi_end_tick = GetTickCount();
    // A child started without a wait and a child that finished in time both give kProcessOk.
    mi_result = timed_out ? kProcessWaitTimedOut : kProcessOk;
    return mi_result;
}

}  // namespace HProcess
