// The fallback chain that fetches one package URL into a local file: passes of engine
// calls (Kesto, URL moniker, threaded HTTP twice, Kesto on the fixed port, libcurl) with
// at most kMaxChainAttempts engine calls per URL. After every engine call that returns 0
// the caller's acceptance check runs; a rejected file counts as a failed call.
//
// Which engine sits in which slot is data (DownloadEngineTable): the chain never names an
// engine, so an engine is plugged in by filling its slot in DefaultDownloadEngines().
#pragma once

#include <cstdint>
#include <functional>

#include "hfiledownloadcallback.h"
#include "hstring.h"

// Engine calls per URL before the chain gives up on it.
inline constexpr int kMaxChainAttempts = 7;
// The Kesto port of the mode-2 attempt, and the default Kesto server port.
inline constexpr int kKestoFixedPort = 39188;
// The Kesto server asked to wait for repeaters: the chain tries Kesto again at once.
inline constexpr int kKestoWaitForRepeaters = -1003;
// The last result before any engine ran; also the threaded HTTP engine's failure code.
inline constexpr int kDownloadNoResult = -100;
// What the Kesto slot returns while no Kesto engine is built in: "server not reachable".
inline constexpr int kKestoNotAvailable = -1000;

// The engines and the two pass preparations the chain uses. Every slot must be filled.
struct DownloadEngineTable {
    // KestoDownload(url, path, sink, Kesto server port).
    std::function<int(const HString& url, const HString& path, HProcess::HFileDownloadCallBack* sink,
                      int port)> kesto;
    // ZDownloadWithIE(url, path, sink).
    std::function<int(const HString& url, const HString& path, HProcess::HFileDownloadCallBack* sink)>
        url_moniker;
    // HttpExDownload(url, path): the threaded HTTP download over WinHTTP or WinINet.
    std::function<int(const HString& url, const HString& path)> threaded_http;
    // CurlDownloadToFile(url, path).
    std::function<int(const HString& url, const HString& path)> curl;
    // Start of every pass: drop the URL from the system's internet cache...
    std::function<void(const HString& url)> delete_cache_entry;
    // ...and delete the target file (also before each threaded HTTP call).
    std::function<void(const HString& path)> delete_target;
};

// The installer's engines. Slots of engines not built into this program fail with the
// engine's own code (Kesto: kKestoNotAvailable; threaded HTTP: kDownloadNoResult).
const DownloadEngineTable& DefaultDownloadEngines();

// Acceptance check of a downloaded file: path and the attempt count so far (1..7);
// returns 0 to accept it, any other code rejects it (the code becomes the last result).
// An empty function accepts every file at once.
using DownloadAcceptCheck = std::function<int(const HString& path, int attempts)>;

// Runs the chain for one URL. kesto_mode is the customisation's UseKestoDwn (1 or 3 start
// each pass with Kesto on kesto_port, 3 uses nothing else; 2 adds Kesto on port 39188
// before libcurl); kesto_port 0 or less means 39188. sink goes to the Kesto and
// URL-moniker engines and may be null.
// Returns 0 when a file was downloaded and accepted (logged "download <url> to <path> OK."),
// otherwise the last engine or acceptance result. attempts_out, when given, receives the
// number of engine calls made.
int RunDownloadChain(const DownloadEngineTable& engines, const HString& url, const HString& path,
                     int kesto_mode, int kesto_port, HProcess::HFileDownloadCallBack* sink,
                     const DownloadAcceptCheck& accept, int* attempts_out = nullptr);

// The same with DefaultDownloadEngines().
int RunDownloadChain(const HString& url, const HString& path, int kesto_mode, int kesto_port,
                     HProcess::HFileDownloadCallBack* sink, const DownloadAcceptCheck& accept,
                     int* attempts_out = nullptr);
