// Read-only registry reader below HKEY_LOCAL_MACHINE.
//
// On POSIX builds there is no registry: Open fails (last error 2, "not found") and every
// read gives false and an empty or zero result.
#pragma once

#include <cstdint>

#include "hstring.h"

class HRegKey {
 public:
  // Access masks, with the system's values.
  static constexpr uint32_t kRead = 0x20019;        // KEY_READ
  static constexpr uint32_t kView64 = 0x0100;       // KEY_WOW64_64KEY
  // KEY_READ, plus the 64-bit view when this is 64-bit Windows (a 32-bit process under
  // WOW64 otherwise sees the redirected 32-bit view).
  static uint32_t ReadAccess64();

  HRegKey() = default;
  HRegKey(const HRegKey&) = delete;
  HRegKey& operator=(const HRegKey&) = delete;
  ~HRegKey() { Close(); }

  // Opens HKEY_LOCAL_MACHINE\sub_key; closes a key opened before. True on success.
  bool Open(const HString& sub_key, uint32_t access);
  // A string value (REG_SZ or REG_EXPAND_SZ, not expanded). False and an empty text when
  // the key is not open, the value is missing or of another type.
  bool ReadString(const HString& value_name, HString& out);
  // A 32-bit number (REG_DWORD). False (out 0) when missing or of another type.
  bool ReadDword(const HString& value_name, uint32_t& out);
  void Close();

  bool IsOpen() const { return mb_open_; }
  long LastError() const { return mi_last_error_; }     // system code of the last operation
  long LastQuery() const { return mi_last_query_; }     // result of the last value query

 private:
  long mi_last_error_ = 0;
  long mi_last_query_ = 0;
  void* mh_key_ = nullptr;
  bool mb_open_ = false;
};
