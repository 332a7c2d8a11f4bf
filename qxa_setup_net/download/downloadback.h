// DownLoadBack: the install worker's progress sink. Turns the engines' byte counts into a
// percentage and posts it to the progress window (install-status code 103), never sending,
// so that it may be called from any thread without waiting for the window.
#pragma once

#include <cstdint>
#include <functional>

#include "hfiledownloadcallback.h"

class DownLoadBack : public HProcess::HFileDownloadCallBack {
public:
    // Receives each percentage to post.
    using PostPercentage = std::function<void(int percentage)>;

    // Posts to this progress window (an HWND; on systems without one nothing is posted).
    explicit DownLoadBack(void* main_window);
    // Posts through post instead (tests, other front ends).
    explicit DownLoadBack(PostPercentage post);

    // Posts ProgressPercentage(done, total) when there is one. Returns 0.
    int OnProgress(int32_t done, int32_t total) override;

    // done * 100 / total in double precision, truncated toward zero; -1 (nothing to post)
    // unless both counts are above 0.
    static int ProgressPercentage(int32_t done, int32_t total);

private:
    PostPercentage m_post;
};
