/*
 * Uses the key text's code-page bytes, or its UTF-8 bytes when that conversion yields nothing, or
 * the DefaultDecryptionKey setting for empty text; any of these is then cut to 28 bytes.
 */
#include "hencodedkey.h"

#include "hproductsettings.h"

std::string HEncodedValueKey(const HString& keyText) {
  std::string key;
  if (keyText.IsEmpty()) {
    key = HProductSettings::Instance().Text("DefaultDecryptionKey");
  } else {
    key = keyText.ToAnsi();
    if (key.empty()) key = keyText.ToUtf8();  // not representable in the code page
  }
  if (key.size() > kEncodedKeyMaxBytes) key.resize(kEncodedKeyMaxBytes);
  return key;
}
