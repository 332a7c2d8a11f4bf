/*
 * Integration tests that start real children through ProcessStart::Run. The test executable is its
 * own child. kChildDone is set during static initialisation, so ActAsChild runs before any test,
 * and it ends the process whenever the command line carries the child marker. ChildCommand
 * therefore only adds an action to the program's own path. Started receives the callback and keeps
 * its own duplicate handle, because Run closes its handle before returning. Its destructor ends
 * any child still running.
 */
#include "hprocess.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>

// This test program doubles as the child that the tests start: given "--qxa-child=<what>"
// it does that and exits before the tests are even set up.
//   exit:<n>    exits with code n
//   sleep:<ms>  sleeps, then exits with 0
//   print:<t>   writes t to standard output, then exits with 0
namespace {

int ActAsChild() {
    std::wstring line = GetCommandLineW();
    size_t at = line.find(L"--qxa-child=");
    if (at == std::wstring::npos) return 0;
    // The marker "--qxa-child=" has 12 characters, and the rest of the line is the action. rfind
    // at position 0 tests for a prefix.
    std::wstring what = line.substr(at + 12);
    // std::stol accepts a sign, so exit:-5 ends the process with the bit pattern of -5, and Run
    // reads that back as -5.
    if (what.rfind(L"exit:", 0) == 0) ExitProcess(static_cast<UINT>(std::stol(what.substr(5))));
    if (what.rfind(L"sleep:", 0) == 0) {
        Sleep(static_cast<DWORD>(std::stoul(what.substr(6))));
        ExitProcess(0);
    }
    if (what.rfind(L"print:", 0) == 0) {
        // Each wide character is cut to one byte, which keeps plain ASCII text intact. No line
        // break is added, so the file holds exactly the text.
        std::string text(what.begin() + 6, what.end());
        DWORD written = 0;
        WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), text.data(), static_cast<DWORD>(text.size()), &written,
                  nullptr);
        ExitProcess(0);
    }
    // An unknown action exits with 99, a code that no test expects.
    ExitProcess(99);
}
[[maybe_unused]] const int kChildDone = ActAsChild();

HString SelfPath() {
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    return HString(path);
}

HString ChildCommand(const char16_t* what) {
    return SelfPath().Quoted() + HString(u" --qxa-child=") + HString(what);
}

HString TempFolder() {
    wchar_t path[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, path);
    return HString(path).WithTrailingSeparator();
}

std::string ReadAll(const HString& path) {
    std::string bytes;
    // Opened with write sharing so the file can be read even while another handle holds it open. A
    // missing file gives an empty string.
    HANDLE file = CreateFileW(path.wstr(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return bytes;
    char chunk[1024];
    DWORD read = 0;
    while (ReadFile(file, chunk, sizeof(chunk), &read, nullptr) && read > 0) bytes.append(chunk, read);
    CloseHandle(file);
    return bytes;
}

// Keeps its own handle of the started child so that a test can look at it after Run.
struct Started {
    HANDLE h_process = nullptr;
    int i_pid = 0;
    int calls = 0;
    static void Record(void* h_process, int i_pid, void* context) {
        auto* self = static_cast<Started*>(context);
        ++self->calls;
        self->i_pid = i_pid;
        // Run closes pi.hProcess before returning, so the duplicate made here is what lets a test
        // look at the child afterwards.
        DuplicateHandle(GetCurrentProcess(), h_process, GetCurrentProcess(), &self->h_process, 0, FALSE,
                        DUPLICATE_SAME_ACCESS);
    }
    ~Started() {
        if (h_process) {
            // Ends the 60-second sleepers that the time-out and no-wait tests leave behind.
            TerminateProcess(h_process, 0);
            CloseHandle(h_process);
        }
    }
};

TEST(ProcessStartWin, ExitCodesOfAWaitedChild) {
    struct Case {
        const char16_t* what;
        int timeout;
        int exit_code;
    } cases[] = {{u"exit:0", 0, 0}, {u"exit:7", 0, 7}, {u"exit:1001", 60, 1001}, {u"exit:-5", 60, -5}};
    for (const Case& c : cases) {
        HProcess::ProcessStart p;
        p.mstr_command_line = ChildCommand(c.what);
        p.mi_timeout = c.timeout;
        EXPECT_EQ(p.Run(), HProcess::kProcessOk) << HString(c.what).ToUtf8();
        EXPECT_EQ(p.mi_result, HProcess::kProcessOk);
        EXPECT_EQ(p.mi_exit_code, c.exit_code) << HString(c.what).ToUtf8();
        EXPECT_GT(p.mi_pid, 0);
        EXPECT_NE(p.mi_end_tick, 0u);
        EXPECT_NE(p.Describe().Find(HString(u", return: 0, PID: ")), -1);
        EXPECT_NE(p.Describe().Find(HString(u" mill sec, that is ")), -1);
    }
}

TEST(ProcessStartWin, NothingToStart) {
    HProcess::ProcessStart blank;
    blank.mstr_command_line = HString(u"  \t\r\n");
    // Only blanks, so Run returns before starting anything and leaves the pid and exit code at
    // their defaults.
    EXPECT_EQ(blank.Run(), HProcess::kProcessEmptyCommand);
    EXPECT_EQ(blank.mi_pid, 0);
    EXPECT_EQ(blank.mi_exit_code, HProcess::kExitCodeNotRead);

    HProcess::ProcessStart missing;
    missing.mstr_command_line = HString(u"\"C:\\no\\such\\program.exe\" /S");
    // The quoted path does not exist, so normalising leaves it as it is and the start fails with a
    // system error. The end tick is still taken.
    EXPECT_EQ(missing.Run(), HProcess::kProcessStartFailed);
    EXPECT_NE(missing.mi_last_error, 0);
    EXPECT_EQ(missing.mi_pid, 0);
    EXPECT_EQ(missing.mi_exit_code, HProcess::kExitCodeNotRead);
    EXPECT_NE(missing.mi_end_tick, 0u);
}

TEST(ProcessStartWin, TimeOutLeavesTheChildRunning) {
    Started started;
    HProcess::ProcessStart p;
    p.mstr_command_line = ChildCommand(u"sleep:60000");
    p.mi_timeout = 2;
    p.mp_started_callback = &Started::Record;
    p.mp_callback_context = &started;
    EXPECT_EQ(p.Run(), HProcess::kProcessWaitTimedOut);
    EXPECT_EQ(p.mi_result, HProcess::kProcessWaitTimedOut);
    EXPECT_EQ(p.mi_exit_code, HProcess::kExitCodeNotRead);
    // 2 s is 2000 ms; the lower bound of 1900 leaves room for the tick counter's coarse steps.
    EXPECT_GE(p.mi_end_tick - p.mi_start_tick, 1900u);
    ASSERT_EQ(started.calls, 1);
    EXPECT_EQ(started.i_pid, p.mi_pid);
    ASSERT_NE(started.h_process, nullptr);
    // A zero wait that still times out shows the child outlived Run's time-out.
    EXPECT_EQ(WaitForSingleObject(started.h_process, 0), static_cast<DWORD>(WAIT_TIMEOUT));
}

TEST(ProcessStartWin, NoWaitReturnsAtOnce) {
    Started started;
    HProcess::ProcessStart p;
    p.mstr_command_line = ChildCommand(u"sleep:60000");
    p.mi_timeout = -1;
    p.mp_started_callback = &Started::Record;
    p.mp_callback_context = &started;
    EXPECT_EQ(p.Run(), HProcess::kProcessOk);
    EXPECT_EQ(p.mi_exit_code, HProcess::kExitCodeNotRead);
    ASSERT_NE(started.h_process, nullptr);
    EXPECT_EQ(WaitForSingleObject(started.h_process, 0), static_cast<DWORD>(WAIT_TIMEOUT));
}

TEST(ProcessStartWin, StandardOutputToAFile) {
    HString fresh = TempFolder() + HString(u"qxa_proc_out_new.txt");
    DeleteFileW(fresh.wstr());
    HProcess::ProcessStart p;
    p.mstr_command_line = ChildCommand(u"print:hello-redirect");
    p.mstr_stdout_file = fresh;
    EXPECT_EQ(p.Run(), HProcess::kProcessOk);
    EXPECT_EQ(ReadAll(fresh), "hello-redirect");

    // An existing file keeps what it held; the new output follows it.
    HProcess::ProcessStart again;
    again.mstr_command_line = ChildCommand(u"print:second");
    again.mstr_stdout_file = fresh;
    EXPECT_EQ(again.Run(), HProcess::kProcessOk);
    // The second run opens the same file and writes after the first run's text.
    EXPECT_EQ(ReadAll(fresh), "hello-redirectsecond");
    DeleteFileW(fresh.wstr());

    // An output file that cannot be opened does not stop the child.
    HProcess::ProcessStart unopenable;
    unopenable.mstr_command_line = ChildCommand(u"exit:3");
    unopenable.mstr_stdout_file = HString(u"C:\\no\\such\\folder\\out.txt");
    // The file fails to open, so the child starts without redirection, and its exit code is still
    // read.
    EXPECT_EQ(unopenable.Run(), HProcess::kProcessOk);
    EXPECT_EQ(unopenable.mi_exit_code, 3);
}

TEST(ProcessStartWin, CommandLineNormalisedBeforeTheStart) {
    // A program in a folder whose name has a blank, named without quotes.
    HString folder = TempFolder() + HString(u"qxa proc test");
    CreateDirectoryW(folder.wstr(), nullptr);
    HString copy = folder + HString(u"\\child.exe");
    ASSERT_TRUE(CopyFileW(SelfPath().wstr(), copy.wstr(), FALSE));

    HProcess::ProcessStart unquoted;
    // The leading blank and the trailing line break are stripped. Then the unquoted path, which
    // has a blank before .exe, is quoted up to and including .exe.
    unquoted.mstr_command_line = HString(u" ") + copy + HString(u" --qxa-child=exit:4\r\n");
    EXPECT_EQ(unquoted.Run(), HProcess::kProcessOk);
    EXPECT_EQ(unquoted.mi_exit_code, 4);
    EXPECT_EQ(unquoted.mstr_command_line.ToUtf8(), (copy.Quoted() + HString(u" --qxa-child=exit:4")).ToUtf8());

    // A quoted name relative to the working folder becomes a full path.
    HProcess::ProcessStart relative;
    relative.mstr_command_line = HString(u"\"child.exe\" --qxa-child=exit:5");
    // folder has no trailing separator; NormaliseCommandLine adds one before joining, as the
    // expected text shows.
    relative.mstr_current_dir = folder;
    EXPECT_EQ(relative.Run(), HProcess::kProcessOk);
    EXPECT_EQ(relative.mi_exit_code, 5);
    EXPECT_EQ(relative.mstr_command_line.ToUtf8(),
              (HString(u"\"") + folder + HString(u"\\child.exe\" --qxa-child=exit:5")).ToUtf8());

    DeleteFileW(copy.wstr());
    RemoveDirectoryW(folder.wstr());
}

TEST(ProcessStartWin, RunAsAccountKeepsThePasswordOutOfTheLine) {
    // A marker with a password is a user name: the logon path runs (this system may or may
    // not have such an account), and the line shows the password's length only.
    HProcess::ProcessStart p;
    p.mstr_command_line = ChildCommand(u"exit:0");
    p.mstr_runas_user = HProcess::kRunAsLowPriv;
    p.mstr_runas_password = HString(u"Tr0ub4dor&3");
    p.mstr_stdout_file = TempFolder() + HString(u"qxa_proc_runas.txt");
    // The result is not checked, because the account may not exist; only the log line and the
    // output file are.
    p.Run();
    std::string line = p.Describe().ToUtf8();
    EXPECT_EQ(line.find("Tr0ub4dor"), std::string::npos) << line;
    EXPECT_NE(line.find("str_runas_user:--lowpriv--, str_runas_password len: 11, "), std::string::npos);
    EXPECT_EQ(ReadAll(p.mstr_stdout_file).find("Tr0ub4dor"), std::string::npos);
    DeleteFileW(p.mstr_stdout_file.wstr());
}

TEST(ProcessStartWin, LoweredIntegrityStart) {
    for (const HString& marker : {HProcess::kRunAsLowPriv, HProcess::kRunAsMediumPriv}) {
        HProcess::ProcessStart p;
        p.mstr_command_line = ChildCommand(u"exit:6");
        p.mstr_runas_user = marker;
        // With an empty password both markers start the child from this process's own token at a
        // lowered level. The last error is printed to help when the start fails.
        EXPECT_EQ(p.Run(), HProcess::kProcessOk) << marker.ToUtf8() << " last error " << p.mi_last_error;
        EXPECT_EQ(p.mi_exit_code, 6);
    }
}

}  // namespace
