// The installer's entry point: switches, process log, single instance, GDI+, the layered
// progress window, the install worker and the message loop.
#include <windows.h>
#include <objidl.h>  // PROPID for GDI+, left out by WIN32_LEAN_AND_MEAN
#include <gdiplus.h>
#include <process.h>

#include <clocale>

#include "hlog.h"
#include "hstring.h"
#include "hnamedobject.h"
#include "qxa_setup_net/app_state.h"
#include "qxa_setup_net/progress_window.h"
#include "qxa_setup_net/resources/resource_ids.h"
#include "qxa_setup_net/startup_switches.h"
#include "qxa_setup_net/thread_install.h"

namespace {

constexpr wchar_t kWindowClass[] = L"qxa_setup_net";
constexpr wchar_t kSingleInstanceName[] = L"{7FE79C4A-F3C4-4d02-95F8-1A33F23ED672}";
constexpr int64_t kProcessLogMaxFileSize = 10485760;  // 10 MiB

// Only the system folder may supply DLLs: a library planted beside the installer (a
// Downloads folder) must never be loaded. Resolved at run time because the call is
// missing on systems without KB2533623; without it there is nothing to restrict with.
void RestrictDllSearchToSystemFolder() {
  using SetDefaultDllDirectoriesFn = BOOL(WINAPI*)(DWORD);
  HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
  auto fn = kernel ? reinterpret_cast<SetDefaultDllDirectoriesFn>(
                         reinterpret_cast<void*>(GetProcAddress(kernel, "SetDefaultDllDirectories")))
                   : nullptr;
  if (fn) fn(LOAD_LIBRARY_SEARCH_SYSTEM32);
  SetDllDirectoryW(L"");  // also drops the current folder from the legacy search order
}

HString ProgramPath() {
  wchar_t buffer[MAX_PATH * 4] = {};
  const DWORD n = GetModuleFileNameW(nullptr, buffer, static_cast<DWORD>(std::size(buffer)));
  return HString(reinterpret_cast<const char16_t*>(buffer), n);
}

// The process log lives in "Log" at the root of the system drive, named after the program.
void ConfigureProcessLog() {
  wchar_t windows_dir[MAX_PATH] = {};
  GetWindowsDirectoryW(windows_dir, MAX_PATH);
  const HString drive = HString(reinterpret_cast<const char16_t*>(windows_dir)).Left(2);
  HLog& log = HLog::Process();
  log.SetLocation(drive + u"\\Log", ProgramPath().FileName().Stem());  // result deliberately unchecked
  log.ForceEnable();
  log.SetMaxFileSize(kProcessLogMaxFileSize);
}

unsigned __stdcall WorkerMain(void*) {
  App().worker->RunInstall();
  return 0;
}

bool RegisterWindowClass(HINSTANCE instance) {
  WNDCLASSEXW wc = {};
  wc.cbSize = sizeof(wc);
  wc.style = CS_HREDRAW | CS_VREDRAW;
  wc.lpfnWndProc = ProgressWindowProc;
  wc.hInstance = instance;
  wc.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(IDI_PROGRAM_ICON));
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.hbrBackground = CreateSolidBrush(RGB(0, 114, 188));
  wc.lpszClassName = kWindowClass;
  return RegisterClassExW(&wc) != 0;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR command_line, int show_command) {
  RestrictDllSearchToSystemFolder();
  setlocale(LC_ALL, "");

  const HString command(reinterpret_cast<const char16_t*>(command_line ? command_line : L""));
  const StartupSwitches switches = ParseStartupSwitches(command);
  AppState& app = App();
  app.quiet_mode = switches.quiet ? 1 : 0;
  app.absent_only_mode = switches.absent_only ? 1 : 0;

  ConfigureProcessLog();
  HLOG(3) << u"start...";

  if (!TakeSingleInstance(HString(reinterpret_cast<const char16_t*>(kSingleInstanceName)))) {
    HLOG(3) << u"take_owner failed...";
    return 0;
  }

  Gdiplus::GdiplusStartupInput gdiplus_input;
  ULONG_PTR gdiplus_token = 0;
  Gdiplus::GdiplusStartup(&gdiplus_token, &gdiplus_input, nullptr);

  RegisterWindowClass(instance);
  HWND window = CreateWindowExW(WS_EX_LAYERED | WS_EX_TOPMOST, kWindowClass, kWindowClass,
                                WS_POPUP | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, CW_USEDEFAULT,
                                CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr,
                                instance, nullptr);
  if (!window) {
    Gdiplus::GdiplusShutdown(gdiplus_token);
    return 0;
  }
  if (app.quiet_mode) {
    ShowWindow(window, SW_HIDE);
  } else {
    ShowWindow(window, show_command);
    UpdateWindow(window);
  }
  app.main_window = window;
  ProgressWindowInit(window);

  // The worker starts only once the window handle is stored (its first act is a message
  // to the window) and the single-instance object is held. Nobody waits for it: the
  // process ends with the message loop, wherever the worker is.
  if (!app.worker) app.worker = new ThreadInstall();
  app.worker->mstr_command_line = command;
  const uintptr_t thread = _beginthreadex(nullptr, 0, WorkerMain, nullptr, 0, nullptr);
  if (thread) {
    CloseHandle(reinterpret_cast<HANDLE>(thread));
  } else {
    // Without a worker nothing would ever close the window.
    HLOG(1) << u"start worker failed,err=" << HString(static_cast<uint32_t>(GetLastError()));
    PostMessageW(window, WM_CLOSE, 0, 0);
  }

  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }

  Gdiplus::GdiplusShutdown(gdiplus_token);
  return app.ui.failure_flag ? 1001 : 0;
}
