// HZIP2 container: "HZIP" "2", the original length (64-bit big-endian), the 5 LZMA
// property bytes, then a raw LZMA stream (LZMA1, with or without an end marker).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

// Result codes.
constexpr int kHZip2Ok = 0;
constexpr int kHZip2ErrEmpty = -1;        // no input
constexpr int kHZip2ErrNoMemory = -2;     // compress: no memory
constexpr int kHZip2ErrZeroLength = -2;   // decompress: stated length 0
constexpr int kHZip2ErrHeader = -3;       // not "HZIP" "2", or shorter than the 18-byte header
constexpr int kHZip2ErrTooLarge = -4;     // length above kHZip2MaxLength
constexpr int kHZip2ErrData = -5;         // corrupt stream, or it ends before the stated length
constexpr int kHZip2ErrCodec = -6;        // other failure of the LZMA library

constexpr size_t kHZip2HeaderSize = 18;
// Largest original length either side accepts (RPC sections and file chunks are far
// smaller); a header stating more is refused before anything is allocated.
constexpr uint64_t kHZip2MaxLength = uint64_t(1) << 30;

// Packs data into a new container in out. Returns 0 or a code above.
int HZip2Compress(std::span<const uint8_t> data, std::vector<uint8_t>& out);
// Unpacks a container into out (exactly the stated length). Memory grows with what the
// stream really produces and never beyond the stated length. Returns 0 or a code above.
int HZip2Decompress(std::span<const uint8_t> container, std::vector<uint8_t>& out);
