#pragma once

#include <pthread.h>

#include <cstdint>
#include <ctime>

namespace mutil {

// A wait's end on the monotonic clock, so that a change of the time of day
// neither stretches nor cuts a wait. Time-outs are 32-bit millisecond
// counts; the all-ones value means no limit.
class MSynchDeadline {
public:
    explicit MSynchDeadline(unsigned long ms);

    static bool IsInfinite(unsigned long ms) { return static_cast<uint32_t>(ms) == 0xFFFFFFFFu; }
    static int64_t NowNs();
    // Initialises a condition variable whose timed waits take When(); false
    // when that fails.
    static bool InitCondition(pthread_cond_t* cond);

    bool Infinite() const { return m_infinite; }
    // Absolute CLOCK_MONOTONIC time, for condition variables on that clock.
    const timespec& When() const { return m_when; }
    bool Passed() const;
    // Time left, never negative; meaningless when Infinite().
    timespec Remaining() const;
    int64_t RemainingNs() const;

private:
    bool m_infinite;
    int64_t m_endNs;
    timespec m_when;
};

} // namespace mutil
