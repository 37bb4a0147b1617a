#pragma once

#include <cstdint>

namespace mutil {

// Millisecond timer on the monotonic clock. Ticks are 32-bit and wrap
// after about 49.7 days; every difference is taken in 32-bit arithmetic.
class MTimer {
public:
    MTimer() = default;

    // Start tick = now; returns it.
    unsigned long Start();
    // Start tick = tick; returns it.
    unsigned long Start(unsigned long tick);
    unsigned long StartTime() const { return m_start; }
    // Now, in monotonic milliseconds (32 bits).
    static unsigned long CurrentTime();
    // now - start, 0 when the difference is negative.
    unsigned long ElapsedTime() const;
    // now - start with 32-bit wrap, no clamp.
    unsigned long ElapsedTime(unsigned long now) const;
    // Now minus a tick of CurrentTime, signed, across the wrap.
    static int32_t ElapsedSince(uint32_t start);
    // (start + ms) - now, 0 when negative.
    unsigned long WaitTimeUntil(unsigned long ms) const;
    // Sleeps until start + ms when that lies ahead; returns the remainder
    // measured before sleeping (negative or 0 when already passed).
    long Wait(unsigned long ms) const;
    // Blocks the caller for ms milliseconds ((unsigned long)-1: for ever);
    // returns 0.
    static int Sleep(unsigned long ms);

private:
    uint32_t m_start = 0;
};

} // namespace mutil
