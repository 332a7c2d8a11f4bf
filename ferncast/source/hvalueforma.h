// Encoded values, form A: "HB-", a base64url body without "=" padding, then one digit
// "0", "1" or "2" telling how many padding characters were left out. The bytes are the
// UTF-8 text (one- to three-byte sequences) enciphered with RC4.
#pragma once

#include <string_view>

#include "hstring.h"

// Decodes with the key text (empty: the product's default key). Empty for anything
// that is not a valid form A value.
HString HDecodeFormA(const HString& text, const HString& keyText);
// The same with the key bytes given.
HString HDecodeFormAWithKey(const HString& text, std::string_view keyBytes);

// Encodes text; the inverse of HDecodeFormA (tools and tests). Characters outside the
// basic plane travel as two three-byte sequences, one per surrogate.
HString HEncodeFormA(const HString& text, const HString& keyText);
HString HEncodeFormAWithKey(const HString& text, std::string_view keyBytes);
