// The progress sink that every download engine reports to.
#pragma once

#include <atomic>
#include <cstdint>

namespace HProcess {

// An engine calls OnProgress whenever it has progress to show, possibly from a thread of
// its own; callers of OnProgress ignore its result.
class HFileDownloadCallBack {
public:
    HFileDownloadCallBack() = default;
    HFileDownloadCallBack(const HFileDownloadCallBack&) = delete;
    HFileDownloadCallBack& operator=(const HFileDownloadCallBack&) = delete;

    // done and total in bytes; total is 0 (or less) when the size is not known.
    virtual int OnProgress(int32_t done, int32_t total) = 0;
    virtual ~HFileDownloadCallBack() = default;

    // Set by whoever wants the transfer stopped. The URL-moniker engine aborts its transfer
    // when it finds this set; the other engines do not look at it.
    std::atomic<bool> mb_cancel_requested{false};
};

}  // namespace HProcess
