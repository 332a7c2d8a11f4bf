// The download engines built into this program, each callable on its own.
#pragma once

#include "hfiledownloadcallback.h"
#include "hstring.h"

// Downloads url into path through the system's URL-moniker function (URLDownloadToFileW,
// bound at run time from the system folder's "URLMon.dll"). Progress goes to sink (may be
// null); a set cancel flag aborts the transfer at its next progress notification.
// Returns the function's HRESULT (0 on success), or -100 when the library or the function
// cannot be loaded (always -100 where the system has no URL moniker).
int ZDownloadWithIE(const HString& url, const HString& path, HProcess::HFileDownloadCallBack* sink);

// Downloads url into path with libcurl (redirects followed, 10 s to connect, 3,600 s for
// the whole transfer, TLS verified against the system's trusted certificates). An HTTP
// error status fails the transfer, and so does a failed write to the file.
// Returns 0; -1 when no transfer handle or no local file can be created; otherwise the
// negated libcurl result (-22 HTTP error status, -23 write failure, -7 no connection...).
// The file stays in place whatever the result.
int CurlDownloadToFile(const HString& url, const HString& path);
