#include <curl/curl.h>

#include <string>

#include "hfilewriter.h"
#include "hlog.h"
#include "qxa_setup_net/download/download_engines.h"

namespace {

constexpr long kConnectTimeoutSeconds = 10;
constexpr long kTransferTimeoutSeconds = 3600;

// Appends one block to the file. Anything other than the full count makes libcurl abort
// the transfer with CURLE_WRITE_ERROR, so a failed write is never reported as written.
size_t WriteBlock(char* data, size_t size, size_t count, void* user) {
    auto* writer = static_cast<HFileWriter*>(user);
    if (!data || !writer || size == 0 || count == 0) return 0;
    const size_t bytes = size * count;
    if (writer->Write(data, static_cast<int64_t>(bytes)) != 0) return 0;
    return bytes;
}

// Frees the handle on every path. The library's global set-up runs once, first.
struct EasyHandle {
    static bool GlobalInit() {
        static const bool ok = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
        return ok;
    }
    CURL* h = GlobalInit() ? curl_easy_init() : nullptr;
    ~EasyHandle() {
        if (h) curl_easy_cleanup(h);
    }
};

}  // namespace

int CurlDownloadToFile(const HString& url, const HString& path) {
    EasyHandle easy;
    if (!easy.h) return -1;

    HFileWriter file(path);
    if (file.Open(false) != 0) {
        HLOG(3) << u"Create local file failed";
        return -1;
    }

    const std::string ansi_url = url.ToAnsi();
    curl_easy_setopt(easy.h, CURLOPT_URL, ansi_url.c_str());
    curl_easy_setopt(easy.h, CURLOPT_WRITEFUNCTION, &WriteBlock);
    curl_easy_setopt(easy.h, CURLOPT_WRITEDATA, &file);
    curl_easy_setopt(easy.h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy.h, CURLOPT_HEADER, 0L);
    curl_easy_setopt(easy.h, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds);
    curl_easy_setopt(easy.h, CURLOPT_TIMEOUT, kTransferTimeoutSeconds);
    curl_easy_setopt(easy.h, CURLOPT_FOLLOWLOCATION, 1L);
    // An error page (404, 500...) is not the package: fail the transfer instead of storing it.
    curl_easy_setopt(easy.h, CURLOPT_FAILONERROR, 1L);

    const CURLcode code = curl_easy_perform(easy.h);
    file.Close();
    return code == CURLE_OK ? 0 : -static_cast<int>(code);
}
