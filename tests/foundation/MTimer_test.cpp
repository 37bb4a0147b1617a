/*
 * Checks a millisecond timer whose tick is 32 bits wide and therefore wraps. The first test feeds
 * in fixed ticks to pin the arithmetic, and the others use the real clock with generous upper
 * bounds to tolerate a loaded machine.
 */
#include "MTimer.h"

#include <gtest/gtest.h>

#include <cstdint>

using mutil::MTimer;

TEST(MTimer, ElapsedArithmeticWrapsIn32Bits)
{
    const struct {
        unsigned long start, now, elapsed;
    } cases[] = {
        {0, 0, 0},
        {100, 250, 150},
        {0xFFFFFF00ul, 0x10ul, 0x110ul},
        {0xFFFFFFFFul, 0, 1},
        {250, 100, 0xFFFFFF6Aul},  // no clamp in this form
        {0x1FFFFFFFFul, 0x100000002ul, 3},  // only the low 32 bits count
    };
    // Differences are taken modulo 2^32: from 0xFFFFFF00 to 0x10 is 0x110 ms, and from 250 back to
    // 100 is -150, which reads as 0xFFFFFF6A.
    for (const auto& c : cases) {
        MTimer t;
        EXPECT_EQ(c.start & 0xFFFFFFFFul, t.Start(c.start));
        EXPECT_EQ(c.start & 0xFFFFFFFFul, t.StartTime());
        EXPECT_EQ(c.elapsed, t.ElapsedTime(c.now)) << c.start << " " << c.now;
    }
}

TEST(MTimer, FreshTimerAndClock)
{
    MTimer t;
    EXPECT_EQ(0u, t.StartTime());
    unsigned long a = MTimer::CurrentTime();
    unsigned long b = MTimer::CurrentTime();
    EXPECT_LE(a, 0xFFFFFFFFul);
    // The cast keeps the difference small even if the tick wraps between the two readings.
    EXPECT_LT(static_cast<uint32_t>(b - a), 5000u);
}

TEST(MTimer, ElapsedNeverNegative)
{
    MTimer t;
    t.Start();
    EXPECT_LT(t.ElapsedTime(), 5000u);
    // A start in the future reads as 0, not as a huge number.
    t.Start(static_cast<uint32_t>(MTimer::CurrentTime() + 100000));
    EXPECT_EQ(0u, t.ElapsedTime());
}

TEST(MTimer, WaitTimeUntil)
{
    MTimer t;
    t.Start();
    unsigned long left = t.WaitTimeUntil(100000);
    EXPECT_LE(left, 100000u);
    EXPECT_GT(left, 90000u);
    MTimer::Sleep(150);
    EXPECT_EQ(0u, t.WaitTimeUntil(100));
    // Start far back, across the wrap of the tick.
    t.Start(static_cast<uint32_t>(MTimer::CurrentTime() - 0x80000000u + 1000));
    // The elapsed time is about 0x7FFFFC18, 1000 ms short of 2^31, and still has to count as past
    // rather than as a start in the future.
    EXPECT_EQ(0u, t.WaitTimeUntil(0));
}

TEST(MTimer, WaitSleepsOnlyForWhatIsLeft)
{
    MTimer t;
    t.Start();
    // The result is the time that was left when the call began, not what remains after the sleep.
    long left = t.Wait(200);
    EXPECT_GT(left, 0);
    EXPECT_LE(left, 200);
    EXPECT_GE(t.ElapsedTime(), 199u);

    // Already passed: the remainder comes back at once, zero or negative.
    t.Start(static_cast<uint32_t>(MTimer::CurrentTime() - 1000));
    MTimer clock;
    clock.Start();
    left = t.Wait(300);
    // The start lies 1000 ms back and the limit is 300, so about -700 is returned.
    EXPECT_LE(left, -700);
    EXPECT_GT(left, -5000);
    EXPECT_LT(clock.ElapsedTime(), 150u);
}

TEST(MTimer, Sleep)
{
    for (unsigned long ms : {0ul, 1ul, 100ul}) {
        MTimer t;
        t.Start();
        EXPECT_EQ(0, MTimer::Sleep(ms));
        EXPECT_GE(t.ElapsedTime(), ms);
        EXPECT_LT(t.ElapsedTime(), ms + 5000);
    }
}
