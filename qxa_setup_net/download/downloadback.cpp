/*
 * Turns the engines' byte counts into a percentage and hands it to a posting function: either one
 * that posts to a window through download_platform, or one given by the caller. A result of -1
 * posts nothing.
 */
#include "qxa_setup_net/download/downloadback.h"

#include "qxa_setup_net/download/download_platform.h"

DownLoadBack::DownLoadBack(void* main_window)
    : m_post([main_window](int percentage) { download_platform::PostProgress(main_window, percentage); }) {}

DownLoadBack::DownLoadBack(PostPercentage post) : m_post(std::move(post)) {}

int DownLoadBack::ProgressPercentage(int32_t done, int32_t total) {
    if (done <= 0 || total <= 0) return -1;
    // done * 100 first: 29 of 100 is 29, where done / total * 100 would give 28.999...
    return static_cast<int>(static_cast<double>(done) * 100.0 / static_cast<double>(total));
}

int DownLoadBack::OnProgress(int32_t done, int32_t total) {
    const int percentage = ProgressPercentage(done, total);
    // An empty m_post, such as a default-constructed function passed in, skips the post; the sink
    // still returns 0.
    if (percentage >= 0 && m_post) m_post(percentage);
    return 0;
}
