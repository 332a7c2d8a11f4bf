// MD5 digests as text: upper-case hex pairs, 32 characters.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "hstring.h"

// Upper-case hex text of the MD5 of a memory block.
HString HMd5Text(std::span<const uint8_t> data);
// MD5 text of a string's UTF-16LE code units (two bytes each, no terminator), salted as
// salt + text + salt when a salt is given.
HString HMd5Text(const HString& text, const HString& salt = HString());

// Size of the chunks in which HMd5File reads.
constexpr size_t kMd5FileChunk = 122880;

// MD5 text of a file's content into digest. Returns 0; -3 when the file cannot be
// opened; -4 when reading fails; -5 when the file is empty. digest is set only on 0.
int HMd5File(const HString& path, HString& digest);
