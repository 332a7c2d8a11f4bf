// Tests that need a second process start their own executable again with one child test
// selected: the child test reads its arguments from QXA_TEST_CHILD and ends the process with
// its answer as the exit code. Outside such a run the child tests skip.
#pragma once

#include <windows.h>

#include <string>

#include "hstring.h"

namespace test_child {

constexpr wchar_t kVariable[] = L"QXA_TEST_CHILD";

// The child's arguments, or empty when this is no child run.
inline std::wstring Arguments() {
  wchar_t buf[1024] = {};
  DWORD n = GetEnvironmentVariableW(kVariable, buf, 1024);
  return n > 0 && n < 1024 ? std::wstring(buf, n) : std::wstring();
}

inline std::wstring OwnPath() {
  wchar_t buf[MAX_PATH * 4] = {};
  DWORD n = GetModuleFileNameW(nullptr, buf, MAX_PATH * 4);
  return std::wstring(buf, n);
}

// Runs exe (this executable by default) with only `test` selected and the arguments in the
// child variable; returns its exit code, or -1 when it could not start or did not end in
// two minutes.
inline long Run(const std::wstring& test, const std::wstring& arguments,
                std::wstring exe = std::wstring()) {
  if (exe.empty()) exe = OwnPath();
  std::wstring command = L"\"" + exe + L"\" --gtest_filter=" + test;
  SetEnvironmentVariableW(kVariable, arguments.c_str());
  STARTUPINFOW si{};
  si.cb = sizeof(si);
  PROCESS_INFORMATION pi{};
  BOOL started = CreateProcessW(exe.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                nullptr, &si, &pi);
  SetEnvironmentVariableW(kVariable, nullptr);
  if (!started) return -1;
  DWORD code = static_cast<DWORD>(-1);
  if (WaitForSingleObject(pi.hProcess, 120000) == WAIT_OBJECT_0) GetExitCodeProcess(pi.hProcess, &code);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return static_cast<long>(code);
}

// Ends the child with its answer.
[[noreturn]] inline void Answer(unsigned code) {
  fflush(stdout);
  ExitProcess(code);
}

}  // namespace test_child
