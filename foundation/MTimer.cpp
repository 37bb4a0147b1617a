/*
 * Measures and waits in 32-bit monotonic milliseconds. Differences are taken unsigned, which
 * carries them across the wrap, and mostly read back as signed so that a point already passed
 * comes out negative.
 */
#include "MTimer.h"

#include <ctime>

#include "MEvent.h"

namespace mutil {

unsigned long MTimer::CurrentTime()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    uint64_t ms = static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
    return static_cast<uint32_t>(ms);
}

unsigned long MTimer::Start()
{
    m_start = static_cast<uint32_t>(CurrentTime());
    return m_start;
}

unsigned long MTimer::Start(unsigned long tick)
{
    m_start = static_cast<uint32_t>(tick);
    return m_start;
}

unsigned long MTimer::ElapsedTime() const
{
    // With start 4294967290 and now 10 the difference is 16. From 2147483648 ms (about 24.8 days)
    // on, it reads as negative and gives 0.
    int32_t d = ElapsedSince(m_start);
    return d > 0 ? static_cast<unsigned long>(d) : 0;
}

int32_t MTimer::ElapsedSince(uint32_t start)
{
    return static_cast<int32_t>(static_cast<uint32_t>(CurrentTime()) - start);
}

unsigned long MTimer::ElapsedTime(unsigned long now) const
{
    return static_cast<uint32_t>(static_cast<uint32_t>(now) - m_start);
}

unsigned long MTimer::WaitTimeUntil(unsigned long ms) const
{
    // Start 1000, ms 500 and now 1200 leave 300; at now 1600 the result is -100 and becomes 0.
    int32_t d = static_cast<int32_t>(m_start + static_cast<uint32_t>(ms) - static_cast<uint32_t>(CurrentTime()));
    return d > 0 ? static_cast<unsigned long>(d) : 0;
}

long MTimer::Wait(unsigned long ms) const
{
    int32_t remaining =
        static_cast<int32_t>(m_start + static_cast<uint32_t>(ms) - static_cast<uint32_t>(CurrentTime()));
    if (remaining >= 1)
        Sleep(static_cast<unsigned long>(remaining));
    return remaining;
}

int MTimer::Sleep(unsigned long ms)
{
    // Nothing ever sets it, so every sleeper times out. Never destroyed:
    // a thread may still sleep on it while the process exits.
    static MEvent* const never = new MEvent();
    int r = never->Wait(ms);
    // A failed wait is reported as 0, just like the normal time-out.
    return r < 0 ? 0 : r;
}

} // namespace mutil
