#include "qxa_setup_net/download/download_engines.h"

// No URL moniker on this system: the engine's "cannot be loaded" result.
int ZDownloadWithIE(const HString&, const HString&, HProcess::HFileDownloadCallBack*) { return -100; }
