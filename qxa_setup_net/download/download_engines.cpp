#include "qxa_setup_net/download/download_chain.h"
#include "qxa_setup_net/download/download_engines.h"
#include "qxa_setup_net/download/download_platform.h"

#include "hfile.h"

namespace {

// Slots of engines that this program does not carry yet fail with the engine's own code.
int KestoNotBuiltIn(const HString&, const HString&, HProcess::HFileDownloadCallBack*, int) {
    return kKestoNotAvailable;
}
int ThreadedHttpNotBuiltIn(const HString&, const HString&) { return kDownloadNoResult; }

}  // namespace

const DownloadEngineTable& DefaultDownloadEngines() {
    static const DownloadEngineTable table{
        KestoNotBuiltIn,
        ZDownloadWithIE,
        ThreadedHttpNotBuiltIn,
        CurlDownloadToFile,
        [](const HString& url) { download_platform::DropUrlCacheEntry(url); },
        [](const HString& path) { HFile::Delete(path); },
    };
    return table;
}
