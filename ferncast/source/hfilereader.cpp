/*
 * Wraps one hfilesys::File for reading. Open must succeed before Read, ReadLarge or Seek do
 * anything. ReadLarge splits a large request into Read calls that each pass a 32-bit count.
 * mb_open, mi_bytes_read and mi_last_error are kept across calls: Open resets the count, and each
 * failure records the system error.
 */
#include "hfilereader.h"

#include "hfile.h"

int HFileReader::Open() {
    if (mstr_path.IsEmpty() || mb_open) return -1;
    if (!m_file.Open(HFile::NormalizePath(mstr_path), hfilesys::File::Mode::kRead, mi_share)) {
        mi_last_error = m_file.LastError();
        return -2;
    }
    if (!m_file.SizeOf(mi_size)) {
        mi_last_error = m_file.LastError();
        m_file.Close();
        return -3;
    }
    mi_bytes_read = 0;
    mb_open = true;
    return 0;
}

int64_t HFileReader::Read(void* buffer, uint32_t length) {
    if (!mb_open || (!buffer && length > 0)) return -2;
    int64_t n = m_file.Read(buffer, length);
    if (n < 0) {
        mi_last_error = m_file.LastError();
        return -2;
    }
    mi_bytes_read += n;
    return n;
}

int64_t HFileReader::ReadLarge(void* buffer, int64_t length) {
    if (!buffer || length < 0 || !mb_open) return -1;
    // A mi_chunk of zero, below zero or above kChunk falls back to kChunk. For example, mi_chunk
    // 4096 and length 10000 give reads of 4096, 4096 and 1808 bytes.
    const int64_t chunk = mi_chunk > 0 && mi_chunk <= kChunk ? mi_chunk : kChunk;
    uint8_t* p = static_cast<uint8_t*>(buffer);
    int64_t total = 0;
    while (total < length) {
        int64_t want = length - total > chunk ? chunk : length - total;
        int64_t n = Read(p + total, static_cast<uint32_t>(want));
        if (n < 0) return -2;
        total += n;
        // A short read means the end of the file, so the loop stops rather than asking again for
        // the bytes still missing.
        if (n < want) break;
    }
    return total;
}

int HFileReader::Seek(int64_t offset) {
    if (!mb_open || !m_file.Seek(offset)) {
        mi_last_error = m_file.LastError();
        return -4;
    }
    return 0;
}

void HFileReader::Close() {
    m_file.Close();
    mb_open = false;
}
