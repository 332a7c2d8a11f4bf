/*
 * Holds HFileWriter's platform-independent Write, which splits a buffer into WriteBlock calls;
 * open, block write, seek and close are per platform.
 */
#include "hfilewriter.h"

HFileWriter::~HFileWriter() { Close(); }

int HFileWriter::Write(const void* data, int64_t length) {
    if (data == nullptr || length <= 0 || !mb_open) return -1;
    const char* p = static_cast<const char*>(data);
    // A chunk must fit one 32-bit system write.
    const int64_t chunk = mi_chunk_bytes < 0xFFFFFFFFLL ? mi_chunk_bytes : kChunkBytes;
    while (length > 0) {
        const int64_t n = length < chunk ? length : chunk;
        const int rc = WriteBlock(p, static_cast<uint32_t>(n));
        // Chunks written before a failing one stay written and counted.
        if (rc != 0) return rc;
        p += n;
        length -= n;
    }
    return 0;
}
