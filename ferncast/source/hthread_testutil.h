// Helpers shared by the thread and lock tests.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace hthread_test {

// Polls `done` until it holds or `limit` passes; true when it held. The limit is only a guard
// against hanging a broken build, never a speed requirement.
inline bool WaitUntil(const std::function<bool()>& done,
                      std::chrono::milliseconds limit = std::chrono::milliseconds(10000))
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// A door that blocked threads pass once it is opened.
class Gate {
public:
    void Open()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            mb_open = true;
        }
        m_cv.notify_all();
    }
    // False when the door stayed shut for the whole guard time.
    bool Pass(std::chrono::milliseconds limit = std::chrono::milliseconds(10000))
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_cv.wait_for(lock, limit, [&] { return mb_open; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool mb_open = false;
};

// How long a test watches for something that must not happen.
constexpr std::chrono::milliseconds kQuietPeriod{100};

}  // namespace hthread_test
