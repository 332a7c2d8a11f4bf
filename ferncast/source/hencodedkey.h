// The key of the encoded-value forms A and B: the narrow bytes of the caller's key
// text, at most 28; the product's default key (setting "DefaultDecryptionKey") when
// the text is empty.
#pragma once

#include <cstddef>
#include <string>

#include "hstring.h"

constexpr size_t kEncodedKeyMaxBytes = 28;

std::string HEncodedValueKey(const HString& keyText);
