#include "qxa_setup_net/download/download_chain.h"

#include "hlog.h"

namespace {

// One run of the chain for one URL: counts the engine calls, applies the acceptance check
// and decides after each call whether the chain goes on.
class ChainRun {
public:
    enum class Outcome { kAccepted, kGiveUp, kFailed };

    ChainRun(const HString& url, const HString& path, const DownloadAcceptCheck& accept)
        : mstr_url(url), mstr_path(path), m_accept(accept) {}

    // Books one engine call that returned result.
    Outcome After(int result) {
        ++mi_attempts;
        if (result == 0) {
            result = m_accept ? m_accept(mstr_path, mi_attempts) : 0;
            if (result == 0) {
                mi_last = 0;
                HLOG(3) << u"download " << mstr_url << u" to " << mstr_path << u" OK.";
                return Outcome::kAccepted;
            }
        }
        mi_last = result;
        return mi_attempts >= kMaxChainAttempts ? Outcome::kGiveUp : Outcome::kFailed;
    }

    int Last() const { return mi_last; }
    int Attempts() const { return mi_attempts; }

private:
    const HString& mstr_url;
    const HString& mstr_path;
    const DownloadAcceptCheck& m_accept;
    int mi_attempts = 0;
    int mi_last = kDownloadNoResult;
};

int RunPasses(const DownloadEngineTable& engines, const HString& url, const HString& path, int mode,
              int port, HProcess::HFileDownloadCallBack* sink, ChainRun& run) {
    using Outcome = ChainRun::Outcome;
    const bool kesto_first = mode == 1 || mode == 3;
    for (;;) {
        engines.delete_cache_entry(url);
        engines.delete_target(path);

        Outcome outcome;
        if (kesto_first) {
            outcome = run.After(engines.kesto(url, path, sink, port));
            if (outcome != Outcome::kFailed) return run.Last();
            if (run.Last() == kKestoWaitForRepeaters || mode == 3) continue;
        }

        HLOG(3) << u"KestoDownload Failed,Try ZDownloadWithIE!" << url << u" to " << path << u",ret "
                << HString(run.Last());
        outcome = run.After(engines.url_moniker(url, path, sink));
        if (outcome != Outcome::kFailed) return run.Last();

        HLOG(3) << u"ZDownloadWithIE Failed,Try WinHttp!" << url << u" to " << path;
        engines.delete_target(path);
        outcome = run.After(engines.threaded_http(url, path));
        if (outcome != Outcome::kFailed) return run.Last();

        HLOG(3) << u"WinHttp Failed,Try WinINet!" << url << u" to " << path;
        engines.delete_target(path);
        outcome = run.After(engines.threaded_http(url, path));
        if (outcome != Outcome::kFailed) return run.Last();

        if (mode == 2) {
            outcome = run.After(engines.kesto(url, path, sink, kKestoFixedPort));
            if (outcome != Outcome::kFailed) return run.Last();
            HLOG(3) << u"KestoDownload Failed,Try ZDownloadWithIE!" << url << u" to " << path << u",ret "
                    << HString(run.Last());
        }

        outcome = run.After(engines.curl(url, path));
        if (outcome != Outcome::kFailed) return run.Last();
    }
}

}  // namespace

int RunDownloadChain(const DownloadEngineTable& engines, const HString& url, const HString& path,
                     int kesto_mode, int kesto_port, HProcess::HFileDownloadCallBack* sink,
                     const DownloadAcceptCheck& accept, int* attempts_out) {
    ChainRun run(url, path, accept);
    const int port = kesto_port > 0 ? kesto_port : kKestoFixedPort;
    const int result = RunPasses(engines, url, path, kesto_mode, port, sink, run);
    if (attempts_out) *attempts_out = run.Attempts();
    return result;
}

int RunDownloadChain(const HString& url, const HString& path, int kesto_mode, int kesto_port,
                     HProcess::HFileDownloadCallBack* sink, const DownloadAcceptCheck& accept,
                     int* attempts_out) {
    return RunDownloadChain(DefaultDownloadEngines(), url, path, kesto_mode, kesto_port, sink, accept,
                            attempts_out);
}
