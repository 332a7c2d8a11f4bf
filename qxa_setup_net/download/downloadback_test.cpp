#include "qxa_setup_net/download/downloadback.h"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

namespace {

TEST(DownLoadBack, PostsThePercentageOnlyWhenBothCountsArePositive) {
    struct Case {
        int32_t done, total;
        std::vector<int> posted;
    };
    const Case cases[] = {
        {0, 1000, {}},          // nothing received yet
        {1000, 0, {}},          // no content length
        {-5, 100, {}},          // negative counts
        {5, -100, {}},
        {1, 3, {33}},           // truncated toward zero
        {2, 3, {66}},
        {29, 100, {29}},        // no floating-point loss below the exact value
        {1000, 1000, {100}},
        {INT32_MAX, INT32_MAX, {100}},
        {INT32_MAX - 1, INT32_MAX, {99}},
        {1, INT32_MAX, {0}},    // tiny share: still posted as 0
    };
    for (const Case& c : cases) {
        std::vector<int> posted;
        DownLoadBack sink([&posted](int p) { posted.push_back(p); });
        EXPECT_EQ(sink.OnProgress(c.done, c.total), 0);
        EXPECT_EQ(posted, c.posted) << c.done << " of " << c.total;
    }
}

TEST(DownLoadBack, StartsWithoutCancelRequest) {
    DownLoadBack sink([](int) {});
    EXPECT_FALSE(sink.mb_cancel_requested.load());
    DownLoadBack windowless(static_cast<void*>(nullptr));
    EXPECT_EQ(windowless.OnProgress(1, 2), 0);  // no window: nothing to post to, no fault
}

}  // namespace
