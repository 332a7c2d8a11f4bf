// Keeps a checked package unchanged until it has been started: while held, the file is open
// with read sharing only, so nobody can write, rename or delete it (reading and running it
// still work). Windows only (package_hold_win.cpp).
#pragma once

#include "hstring.h"

class PackageHold {
 public:
  PackageHold() = default;
  ~PackageHold() { Release(); }
  PackageHold(const PackageHold&) = delete;
  PackageHold& operator=(const PackageHold&) = delete;

  // Opens path for reading, sharing read access only. False when the file is missing or
  // someone has it open for writing or deleting (the system's error in LastError()).
  bool Acquire(const HString& path);
  // Closes the file; safe to call when nothing is held.
  void Release();
  bool Held() const { return mh_file != nullptr; }
  unsigned LastError() const { return mi_last_error; }

 private:
  void* mh_file = nullptr;
  unsigned mi_last_error = 0;
};
