// HFileReader: a read-only file object that moves large data in bounded chunks.
#pragma once

#include <cstdint>

#include "hfilesys.h"
#include "hstring.h"

class HFileReader {
public:
    // Largest count handed to one system read.
    static constexpr int64_t kChunk = 100LL * 1024 * 1024;

    HFileReader() = default;
    explicit HFileReader(const HString& path) : mstr_path(path) {}
    ~HFileReader() { Close(); }
    HFileReader(const HFileReader&) = delete;
    HFileReader& operator=(const HFileReader&) = delete;

    // Opens mstr_path (normalised) with the share mode mi_share and records the size.
    // 0; -1 empty path or already open; -2 cannot open; -3 the size cannot be read.
    int Open();
    // Reads up to length bytes at the current position: the count read (0 at the end), or -2.
    int64_t Read(void* buffer, uint32_t length);
    // Reads up to length bytes in chunks of at most mi_chunk, stopping at the first short
    // read: the total read, -1 for a null buffer, a negative length or a closed file, -2 when
    // a read fails.
    int64_t ReadLarge(void* buffer, int64_t length);
    // Moves to offset; a negative offset moves to the end. 0 or -4.
    int Seek(int64_t offset);
    void Close();

    bool IsOpen() const { return mb_open; }
    int64_t Size() const { return mi_size; }

    HString mstr_path;                       // the file
    int64_t mi_size = 0;                     // size taken at open
    int64_t mi_bytes_read = 0;               // bytes read since open
    uint32_t mi_last_error = 0;              // system error of the last failure
    unsigned mi_share = hfilesys::File::kShareRead | hfilesys::File::kShareWrite;  // others may read and write
    int64_t mi_chunk = kChunk;               // chunk bound of ReadLarge (tests lower it)
    bool mb_open = false;

private:
    hfilesys::File m_file;
};
