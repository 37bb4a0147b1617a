#pragma once

#include <chrono>
#include <functional>
#include <thread>

namespace upostest {

// Polls done until it holds; false once timeoutMs passed without it.
inline bool waitUntil(const std::function<bool()>& done, int timeoutMs = 20000)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

} // namespace upostest
