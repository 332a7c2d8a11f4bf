// The installer's one process-wide record: modes, the progress window and the worker.
// Written by start-up before the worker starts; afterwards the worker only reads the
// modes and the window handle, and the UI thread alone touches the window state.
#pragma once

#include <windows.h>

#include "qxa_setup_net/progress_window_state.h"

class ThreadInstall;

struct AppState {
  int quiet_mode = 0;         // a quiet switch is present: no prompts, hidden window, silent package
  int absent_only_mode = 0;   // "/v": install only when no agent is present
  HWND main_window = nullptr; // target of every install-status message and of the worker's WM_CLOSE
  ThreadInstall* worker = nullptr;  // created once, never destroyed before the process ends
  ProgressUiState ui;         // progress values, failure flag, buttons, images, layout (UI thread only)
};

// The single instance, alive for the whole process.
AppState& App();
