// Hexadecimal text of bytes: upper-case digit pairs without separators ("%.2X" per byte).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Upper-case hex pairs of the bytes, as narrow text.
std::string HHexUpper(std::span<const uint8_t> data);
std::string HHexUpper(const void* data, size_t length);

// Bytes of a text of hex digit pairs (upper or lower case); nothing for an odd
// length or any other character.
std::optional<std::vector<uint8_t>> HHexParse(std::string_view text);
