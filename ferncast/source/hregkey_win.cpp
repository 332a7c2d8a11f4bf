/*
 * Reads string and DWORD values under HKEY_LOCAL_MACHINE through one key handle. Open replaces
 * that handle, and Close or the destructor releases it. Each read records the system code in
 * mi_last_query_ and copies it to mi_last_error_, except when no key is open.
 */
#include "hregkey.h"

#include <windows.h>

#include <vector>

#include "hsysinfo.h"

uint32_t HRegKey::ReadAccess64() {
  return HSysInfo::Is64BitWindows() ? (kRead | kView64) : kRead;
}

bool HRegKey::Open(const HString& sub_key, uint32_t access) {
  // A key opened before is closed even when this open fails.
  Close();
  HKEY key = nullptr;
  mi_last_error_ = RegOpenKeyExW(HKEY_LOCAL_MACHINE, sub_key.wstr(), 0, access, &key);
  if (mi_last_error_ != ERROR_SUCCESS) return false;
  mh_key_ = key;
  mb_open_ = true;
  return true;
}

bool HRegKey::ReadString(const HString& value_name, HString& out) {
  out.Clear();
  if (!mb_open_) return false;
  HKEY key = static_cast<HKEY>(mh_key_);
  // Ask for the size first; retry while the value grows between the two calls.
  for (int attempt = 0; attempt < 3; ++attempt) {
    DWORD type = 0, bytes = 0;
    // With no buffer, the call only reports the value's type and its size in bytes.
    mi_last_query_ = RegQueryValueExW(key, value_name.wstr(), nullptr, &type, nullptr, &bytes);
    if (mi_last_query_ != ERROR_SUCCESS) break;
    if (type != REG_SZ && type != REG_EXPAND_SZ) {
      mi_last_query_ = ERROR_INVALID_DATA;
      break;
    }
    // One spare unit: a stored string need not carry its terminating zero.
    std::vector<wchar_t> buf(bytes / sizeof(wchar_t) + 2, L'\0');
    DWORD got = static_cast<DWORD>((buf.size() - 1) * sizeof(wchar_t));
    mi_last_query_ = RegQueryValueExW(key, value_name.wstr(), nullptr, &type,
                                      reinterpret_cast<BYTE*>(buf.data()), &got);
    // The value grew after it was sized; after three such rounds the loop ends with
    // ERROR_MORE_DATA.
    if (mi_last_query_ == ERROR_MORE_DATA) continue;
    if (mi_last_query_ != ERROR_SUCCESS) break;
    size_t units = got / sizeof(wchar_t);
    while (units > 0 && buf[units - 1] == L'\0') --units;
    out = HString(buf.data(), units);
    mi_last_error_ = ERROR_SUCCESS;
    return true;
  }
  mi_last_error_ = mi_last_query_;
  return false;
}

bool HRegKey::ReadDword(const HString& value_name, uint32_t& out) {
  out = 0;
  if (!mb_open_) return false;
  DWORD type = 0, value = 0, bytes = sizeof(value);
  mi_last_query_ = RegQueryValueExW(static_cast<HKEY>(mh_key_), value_name.wstr(), nullptr, &type,
                                    reinterpret_cast<BYTE*>(&value), &bytes);
  // A value of another type, or a DWORD value whose size is not four bytes, counts as
  // ERROR_INVALID_DATA.
  if (mi_last_query_ == ERROR_SUCCESS && (type != REG_DWORD || bytes != sizeof(value))) {
    mi_last_query_ = ERROR_INVALID_DATA;
  }
  mi_last_error_ = mi_last_query_;
  if (mi_last_query_ != ERROR_SUCCESS) return false;
  out = value;
  return true;
}

void HRegKey::Close() {
  if (mb_open_) RegCloseKey(static_cast<HKEY>(mh_key_));
  mh_key_ = nullptr;
  mb_open_ = false;
}
