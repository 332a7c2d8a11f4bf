/*
 * Registry reader for systems without a registry. Open fails with code 2, and every read clears
 * its output and records 2 as both the last error and the last query result.
 */
#include "hregkey.h"

// No registry here: nothing opens, nothing reads.

uint32_t HRegKey::ReadAccess64() { return kRead; }

bool HRegKey::Open(const HString&, uint32_t) {
  Close();
  mi_last_error_ = 2;  // not found
  return false;
}

bool HRegKey::ReadString(const HString&, HString& out) {
  out.Clear();
  mi_last_query_ = mi_last_error_ = 2;
  return false;
}

bool HRegKey::ReadDword(const HString&, uint32_t& out) {
  out = 0;
  mi_last_query_ = mi_last_error_ = 2;
  return false;
}

void HRegKey::Close() {
  mh_key_ = nullptr;
  mb_open_ = false;
}
