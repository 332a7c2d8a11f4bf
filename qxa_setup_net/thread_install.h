// The install worker: one object for the whole process, driven on the worker thread.
#pragma once

#include "hstring.h"

class ThreadInstall {
 public:
  virtual ~ThreadInstall() = default;

  // The worker thread's body. Every path ends with WM_CLOSE sent to the progress window.
  void RunInstall();

  HString mstr_command_line;  // the installer's own command line, verbatim
};
