/*
 * Turns a relative time-out into one fixed end on the monotonic clock. The end is computed once,
 * so a caller that wakes early and waits again does not lengthen its wait. An infinite deadline
 * never passes and keeps a zero end time, so Infinite() has to be checked before When() is used.
 */
#include "MSynchDeadline.h"

namespace mutil {

namespace {
const int64_t kNsPerSec = 1000000000LL;
}

int64_t MSynchDeadline::NowNs()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * kNsPerSec + ts.tv_nsec;
}

bool MSynchDeadline::InitCondition(pthread_cond_t* cond)
{
    pthread_condattr_t attr;
    if (pthread_condattr_init(&attr) != 0)
        return false;
    // A condition variable uses the real-time clock by default, and end times from When() would
    // then be compared with the wrong clock.
    const bool ok = pthread_condattr_setclock(&attr, CLOCK_MONOTONIC) == 0 && pthread_cond_init(cond, &attr) == 0;
    pthread_condattr_destroy(&attr);
    return ok;
}

MSynchDeadline::MSynchDeadline(unsigned long ms)
    : m_infinite(IsInfinite(ms)), m_endNs(0), m_when{0, 0}
{
    if (m_infinite)
        return;
    // Widened to 64 bits before multiplying, since even 5000 ms is 5000000000 ns and exceeds 32
    // bits.
    m_endNs = NowNs() + static_cast<int64_t>(static_cast<uint32_t>(ms)) * 1000000LL;
    m_when.tv_sec = static_cast<time_t>(m_endNs / kNsPerSec);
    m_when.tv_nsec = static_cast<long>(m_endNs % kNsPerSec);
}

bool MSynchDeadline::Passed() const
{
    return !m_infinite && NowNs() >= m_endNs;
}

int64_t MSynchDeadline::RemainingNs() const
{
    if (m_infinite)
        return INT64_MAX;
    int64_t left = m_endNs - NowNs();
    return left > 0 ? left : 0;
}

timespec MSynchDeadline::Remaining() const
{
    int64_t left = RemainingNs();
    timespec ts;
    ts.tv_sec = static_cast<time_t>(left / kNsPerSec);
    ts.tv_nsec = static_cast<long>(left % kNsPerSec);
    return ts;
}

} // namespace mutil
