// CDownloadFile: one HTTP GET as a readable stream, the transport under the threaded HTTP
// download. Implemented over WinHTTP (CWinHttpFile) and WinINet (CWininetFile).
#pragma once

#include <cstdint>

class CDownloadFile {
public:
    virtual ~CDownloadFile() = default;  // implementations call Close() first

    // Connects, sends a GET of url and checks the answer; true when the body can be read.
    // proxy is "host:port", or null for none.
    virtual bool Open(const wchar_t* url, const wchar_t* proxy) = 0;
    // Reads up to capacity bytes of the body into buffer. False on error; true with
    // bytes_read 0 at the end of the body.
    virtual bool Read(void* buffer, uint32_t capacity, uint32_t* bytes_read) = 0;
    // Releases every handle; safe to call more than once.
    virtual void Close() = 0;
    // The content length the server announced, 0 when none was announced.
    virtual int64_t GetSize() = 0;
};
