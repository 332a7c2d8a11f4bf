// Encoded values, form B: a body of characters from the product's 32-character
// alphabet (setting "FormBAlphabet"), optionally ending in one digit "1" to "4" (the
// number of filler bits), then the 32-character MD5 text of the body. The bytes are
// the UTF-16LE text enciphered with RC4.
#pragma once

#include <string_view>

#include "hstring.h"

// Decodes with the key text (empty: the product's default key). Empty when the check
// fails or the text is not valid.
HString HDecodeFormB(const HString& text, const HString& keyText);
// The same with key bytes and alphabet given (an alphabet that is not 32 distinct
// characters, or contains "1" to "4", decodes nothing).
HString HDecodeFormBWith(const HString& text, std::string_view keyBytes, std::string_view alphabet);

// Encodes text; the inverse of HDecodeFormB (tools and tests).
HString HEncodeFormB(const HString& text, const HString& keyText);
HString HEncodeFormBWith(const HString& text, std::string_view keyBytes, std::string_view alphabet);
