/*
 * Unit tests for the portable launcher code that start no real processes. One table drives
 * NormaliseCommandLine with FakeExists in place of the file system. Three tests check Describe:
 * the whole log line, that the password never appears, and when and how the duration is shown.
 */
#include "hprocess.h"

#include <gtest/gtest.h>

#include <set>

namespace {

struct NormaliseCase {
    const char16_t* name;
    const char16_t* input;
    const char16_t* current_dir;
    const char16_t* expected;
};

// The folder D:\pkg holds "setup.exe" and the folder "tools".
bool FakeExists(const HString& path) {
    // Only an exact, case-sensitive match of the whole path counts, so a row passes only when the
    // folder and name are joined exactly as expected.
    static const std::set<std::u16string> kExisting = {u"D:\\pkg\\setup.exe", u"D:\\pkg\\tools"};
    return kExisting.count(path.str()) != 0;
}

TEST(NormaliseCommandLine, Table) {
    // Example row: "tools" x with D:\pkg finds the closing quote at index 6, checks D:\pkg\tools,
    // which exists, and gives "D:\pkg\tools" x. The row "a is only two characters long, and its
    // second character is no colon, so it stays as it is.
    const NormaliseCase cases[] = {
        {u"blanks only become empty", u" \t\r\n ", u"D:\\pkg", u""},
        {u"ends stripped", u"\t notepad.exe a.txt\r\n", u"", u"notepad.exe a.txt"},
        {u"unquoted path with blank gets quoted", u"C:\\Program Files\\App\\setup.exe /S", u"",
         u"\"C:\\Program Files\\App\\setup.exe\" /S"},
        {u".exe found ignoring case", u"C:\\Program Files\\App\\Setup.EXE", u"",
         u"\"C:\\Program Files\\App\\Setup.EXE\""},
        {u"no blank before .exe stays", u"C:\\App\\setup.exe /S /v", u"", u"C:\\App\\setup.exe /S /v"},
        {u"no .exe stays", u"C:\\Program Files\\App\\setup.msi /q", u"",
         u"C:\\Program Files\\App\\setup.msi /q"},
        {u"quoted existing file expanded", u"\"setup.exe\" /S", u"D:\\pkg",
         u"\"D:\\pkg\\setup.exe\" /S"},
        {u"working folder with separator", u"\"setup.exe\"", u"D:\\pkg\\", u"\"D:\\pkg\\setup.exe\""},
        {u"quoted existing folder expanded", u"\"tools\" x", u"D:\\pkg", u"\"D:\\pkg\\tools\" x"},
        {u"quoted missing file unchanged", u"\"other.exe\" /S", u"D:\\pkg", u"\"other.exe\" /S"},
        {u"quoted without working folder unchanged", u"\"setup.exe\" /S", u"", u"\"setup.exe\" /S"},
        {u"unclosed quote unchanged", u"\"setup.exe /S", u"D:\\pkg", u"\"setup.exe /S"},
        {u"short quoted text unchanged", u"\"a", u"D:\\pkg", u"\"a"},
    };
    for (const NormaliseCase& c : cases) {
        HString got = HProcess::NormaliseCommandLine(HString(c.input), HString(c.current_dir), FakeExists);
        EXPECT_EQ(got.ToUtf8(), HString(c.expected).ToUtf8()) << HString(c.name).ToUtf8();
    }
}

// The password has 10 characters, which is the length the whole-line test expects.
HProcess::ProcessStart FilledRecord() {
    HProcess::ProcessStart p;
    p.mstr_command_line = HString(u"\"C:\\pkg\\setup.exe\" /S");
    p.mi_timeout = -1;
    p.mstr_current_dir = HString(u"C:\\pkg");
    p.mh_token = reinterpret_cast<void*>(static_cast<uintptr_t>(0x1A4));
    p.mh_process = reinterpret_cast<void*>(static_cast<uintptr_t>(0x2B0));
    p.mstr_stdout_file = HString(u"C:\\out.txt");
    p.mstr_runas_user = HString(u"installer");
    p.mstr_runas_password = HString(u"Pa55-w0rd!");
    p.mi_pid = 4312;
    p.mi_last_error = 5;
    return p;
}

TEST(ProcessStartDescribe, WholeLineWithDuration) {
    HProcess::ProcessStart p = FilledRecord();
    p.mi_start_tick = 1000;
    p.mi_end_tick = 3500;
    // 3500 - 1000 = 2500 ms, and 2500 / 1000 = 2 seconds by integer division. The callback and its
    // context are null, so both print as 0x0.
    EXPECT_EQ(p.Describe().ToUtf8(),
              "New Process \"C:\\pkg\\setup.exe\" /S, SW:5, Timeout:-1, hToken: 0x1A4, np_callback: 0x0, "
              "class_this: 0x0, str_stdout_file:C:\\out.txt, str_runas_user:installer, "
              "str_runas_password len: 10, hProcess: 0x2B0, Current Dir:C:\\pkg, return: 0, PID: 4312, "
              "exit code: -12345678, last error code: 5, take time 2500 mill sec, that is 2 sec");
}

TEST(ProcessStartDescribe, NeverShowsThePassword) {
    HProcess::ProcessStart p = FilledRecord();
    for (const char16_t* password : {u"Pa55-w0rd!", u"installer", u"x"}) {
        p.mstr_runas_password = HString(password);
        std::string line = p.Describe().ToUtf8();
        // The password may equal other field text (the user name): count its occurrences
        // against a line built with a different password of the same length.
        HProcess::ProcessStart other = p;
        // A password of the same length, made of a character that no field holds, so any
        // difference between the two lines could only come from the password's own text.
        other.mstr_runas_password = HString(std::u16string(p.mstr_runas_password.size(), u'\x1'));
        EXPECT_EQ(line, other.Describe().ToUtf8());
    }
}

TEST(ProcessStartDescribe, DurationOnlyAfterRunAndAcrossTickWrap) {
    HProcess::ProcessStart p;
    p.mi_start_tick = 5000;
    // mi_end_tick is still 0, so no duration is shown.
    EXPECT_EQ(p.Describe().Find(HString(u"take time")), -1);
    p.mi_start_tick = 0xFFFFFF00u;
    p.mi_end_tick = 0x00000100u;
    // The unsigned subtraction wraps: 0x100 - 0xFFFFFF00 = 0x200 = 512 ms, which is 0 whole
    // seconds.
    EXPECT_TRUE(p.Describe().EndsWith(HString(u", take time 512 mill sec, that is 0 sec")));
}

}  // namespace
