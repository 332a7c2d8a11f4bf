/* A stand-in agent setup package for the end-to-end runs: appends its command line (UTF-8,
 * one line) to the file named by QXA_PACKAGE_RECORD and exits with QXA_PACKAGE_EXIT (0 when
 * unset). "--stay SECONDS" keeps it running that long first, so that a copy named like the
 * agent can stand in for a running agent. */
#include <windows.h>
#include <stdlib.h>
#include <wchar.h>

int wmain(int argc, wchar_t** argv) {
  wchar_t record[1024];
  if (GetEnvironmentVariableW(L"QXA_PACKAGE_RECORD", record, 1024) > 0) {
    HANDLE file = CreateFileW(record, FILE_APPEND_DATA, FILE_SHARE_READ, NULL, OPEN_ALWAYS, 0, NULL);
    if (file != INVALID_HANDLE_VALUE) {
      const wchar_t* line = GetCommandLineW();
      int size = WideCharToMultiByte(CP_UTF8, 0, line, -1, NULL, 0, NULL, NULL);
      char* utf8 = (char*)malloc((size_t)size + 1);
      DWORD written = 0;
      if (utf8 && WideCharToMultiByte(CP_UTF8, 0, line, -1, utf8, size, NULL, NULL) > 0) {
        utf8[size - 1] = '\n';
        WriteFile(file, utf8, (DWORD)size, &written, NULL);
      }
      free(utf8);
      CloseHandle(file);
    }
  }
  for (int i = 1; i + 1 < argc; ++i) {
    if (wcscmp(argv[i], L"--stay") == 0) Sleep((DWORD)_wtoi(argv[i + 1]) * 1000);
  }
  wchar_t code[32];
  if (GetEnvironmentVariableW(L"QXA_PACKAGE_EXIT", code, 32) > 0) return _wtoi(code);
  return 0;
}
