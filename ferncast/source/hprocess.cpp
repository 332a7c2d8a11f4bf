// Portable half of the process launcher: command-line clean-up and the log line.
#include "hprocess.h"

namespace HProcess {

namespace {

// Upper-case hexadecimal of a handle or pointer value, without leading zeros.
HString HexOf(const void* value) {
    static const char16_t kDigits[] = u"0123456789ABCDEF";
    uintptr_t v = reinterpret_cast<uintptr_t>(value);
    std::u16string digits;
    do {
        digits.insert(digits.begin(), kDigits[v & 0xF]);
        v >>= 4;
    } while (v != 0);
    return HString(std::move(digits));
}

}  // namespace

HString NormaliseCommandLine(const HString& command_line, const HString& current_dir,
                             const std::function<bool(const HString&)>& exists) {
    HString cmd = command_line.Stripped();
    if (cmd.Length() > 2 && cmd[0] == u'"') {
        // A quoted program name relative to the working folder becomes a full path. Without a
        // working folder there is nothing to put in front ("\" + name would be a path on the
        // current drive's root, not what the caller meant).
        int close = cmd.Find(u'"', 1);
        if (close > 0 && !current_dir.IsEmpty()) {
            HString dir = current_dir.WithTrailingSeparator();
            HString program = cmd.Mid(1, close - 1);
            if (exists(dir + program)) {
                cmd = HString(u"\"") + dir + cmd.Mid(1);
            }
        }
    } else if (cmd.Length() > 1 && cmd[1] == u':') {
        // An unquoted drive path with a blank inside the program path gets quoted.
        int exe = cmd.FindNoCase(HString(u".exe"));
        int blank = cmd.Find(u' ');
        if (exe > 0 && blank >= 0 && blank < exe) {
            int after = exe + 4;
            cmd = HString(u"\"") + cmd.Left(after) + HString(u"\"") + cmd.Mid(after);
        }
    }
    return cmd;
}

HString ProcessStart::Describe() const {
    HString line(u"New Process ");
    line += mstr_command_line;
    line += u", SW:";
    line += HString(mi_show_mode);
    line += u", Timeout:";
    line += HString(mi_timeout);
    line += u", hToken: 0x";
    line += HexOf(mh_token);
    line += u", np_callback: 0x";
    line += HexOf(reinterpret_cast<const void*>(mp_started_callback));
    line += u", class_this: 0x";
    line += HexOf(mp_callback_context);
    line += u", str_stdout_file:";
    line += mstr_stdout_file;
    line += u", str_runas_user:";
    line += mstr_runas_user;
    line += u", str_runas_password len: ";
    line += HString(mstr_runas_password.Length());
    line += u", hProcess: 0x";
    line += HexOf(mh_process);
    line += u", Current Dir:";
    line += mstr_current_dir;
    line += u", return: ";
    line += HString(mi_result);
    line += u", PID: ";
    line += HString(mi_pid);
    line += u", exit code: ";
    line += HString(mi_exit_code);
    line += u", last error code: ";
    line += HString(mi_last_error);
    if (mi_end_tick != 0) {
        // Unsigned difference: right across a wrap of the 32-bit tick count too.
        uint32_t took = mi_end_tick - mi_start_tick;
        line += u", take time ";
        line += HString(took);
        line += u" mill sec, that is ";
        line += HString(took / 1000);
        line += u" sec";
    }
    return line;
}

}  // namespace HProcess
