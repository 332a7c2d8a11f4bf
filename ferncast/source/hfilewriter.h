// HFileWriter: a write-only file. Opens by creating/truncating or appending, writes large
// buffers in bounded chunks, and retries an open refused for "access denied" once after
// clearing a read-only attribute. Other processes may read the file while it is open
// (on Windows they may not write it; POSIX has no such sharing control).
//
// Paths are Windows-style HStrings; on POSIX every "\" becomes "/" and the text is passed
// to the system as UTF-8.
#pragma once

#include <cstdint>

#include "hstring.h"

class HFileWriter {
public:
    static constexpr int64_t kChunkBytes = 104857600;  // 100 MiB per system write

    HFileWriter() = default;
    explicit HFileWriter(const HString& path) : mstr_path(path) {}
    ~HFileWriter();                                   // closes
    HFileWriter(const HFileWriter&) = delete;
    HFileWriter& operator=(const HFileWriter&) = delete;

    void SetPath(const HString& path) { mstr_path = path; }  // used by the next Open
    const HString& Path() const { return mstr_path; }

    // append: open or create and move to the end; otherwise create or truncate.
    // Returns 0, -2 when the file cannot be opened, -4 when the move to the end fails.
    int Open(bool append);
    // One write of the whole block. Returns 0, or -2 (LastError() tells why); -1 when closed.
    int WriteBlock(const void* data, uint32_t length);
    // Writes in chunks of ChunkBytes() and a remainder, stopping at the first failing chunk
    // with its code. Returns 0; -1 for a null buffer, a length of 0 or less, or a closed file.
    int Write(const void* data, int64_t length);
    // Moves the write position; a negative offset moves to the end. Returns 0 or -4.
    int Seek(int64_t offset);
    // Current size of the open file in bytes, or -1.
    int64_t Size() const;
    void Close();                                     // closes; safe to call twice

    bool IsOpen() const { return mb_open; }
    uint64_t BytesWritten() const { return mi_bytes_written; }  // since construction
    uint32_t LastError() const { return mi_last_error; }        // last system error code
    int64_t ChunkBytes() const { return mi_chunk_bytes; }
    void SetChunkBytes(int64_t bytes) { mi_chunk_bytes = bytes > 0 ? bytes : kChunkBytes; }  // for tests

private:
    HString mstr_path;
    intptr_t mi_handle = -1;                          // HANDLE or file descriptor; -1 when closed
    uint64_t mi_bytes_written = 0;
    uint32_t mi_last_error = 0;
    bool mb_open = false;
    int64_t mi_chunk_bytes = kChunkBytes;
};
