#pragma once

// A gate a thread of the code under test passes only once the test opens
// it; the test can wait until a thread has arrived at it. The gated models
// and services of the device tests hold one.
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace devicetest {

class Gate {
public:
    // Marks the gate reached and waits until it is open, at the most for
    // limit.
    void pass(std::chrono::milliseconds limit = std::chrono::milliseconds::max())
    {
        std::unique_lock<std::mutex> l(m_m);
        m_entered = true;
        m_cv.notify_all();
        if (limit == std::chrono::milliseconds::max())
            m_cv.wait(l, [this] { return m_open; });
        else
            m_cv.wait_for(l, limit, [this] { return m_open; });
    }
    // Whether a thread reached the gate within 20 s.
    bool waitEntered()
    {
        std::unique_lock<std::mutex> l(m_m);
        return m_cv.wait_for(l, std::chrono::milliseconds(20000), [this] { return m_entered; });
    }
    void open()
    {
        std::lock_guard<std::mutex> l(m_m);
        m_open = true;
        m_cv.notify_all();
    }

private:
    std::mutex m_m;
    std::condition_variable m_cv;
    bool m_entered = false;
    bool m_open = false;
};

} // namespace devicetest
