#include "MSynch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "MException.h"
#include "MTimer.h"

using mutil::MEvent;
using mutil::MTimer;

namespace {
const unsigned long kForever = static_cast<unsigned long>(-1);
}

TEST(MEvent, ManualReset)
{
    MEvent e;
    EXPECT_EQ(0, e.Wait(0));
    EXPECT_EQ(1, e.SetEvent());
    EXPECT_EQ(2, e.Wait(0));
    EXPECT_EQ(2, e.Wait(0));  // stays set
    EXPECT_EQ(2, e.Wait(kForever));
    EXPECT_EQ(1, e.ResetEvent());
    EXPECT_EQ(0, e.Wait(0));
    EXPECT_EQ(1, e.ResetEvent());  // resetting a reset event is fine
}

TEST(MEvent, TimeoutsOnUnsetEvent)
{
    MEvent e;
    for (unsigned long ms : {0ul, 1ul, 50ul, 200ul, 500ul}) {
        MTimer t;
        t.Start();
        EXPECT_EQ(0, e.Wait(ms)) << ms;
        unsigned long elapsed = t.ElapsedTime();
        EXPECT_GE(elapsed, ms) << ms;
        EXPECT_LT(elapsed, ms + 5000) << ms;
    }
}

TEST(MEvent, SetWakesEveryWaiterEvenWhenResetAtOnce)
{
    for (unsigned long ms : {kForever, 60000ul}) {
        MEvent e;
        MEvent started;
        std::atomic<int> waiting{0};
        std::vector<int> results(3, -5);
        std::vector<std::thread> threads;
        for (int i = 0; i < 3; ++i)
            threads.emplace_back([&, i] {
                ++waiting;
                results[i] = e.Wait(ms);
            });
        while (waiting.load() < 3)
            MTimer::Sleep(1);
        MTimer::Sleep(100);  // let them block in the wait
        e.SetEvent();
        e.ResetEvent();
        for (auto& t : threads)
            t.join();
        for (int r : results)
            EXPECT_EQ(2, r) << ms;
        EXPECT_EQ(0, e.Wait(0));
    }
}

TEST(MEvent, SetFromAnotherThreadEndsTimedWaitEarly)
{
    MEvent e;
    MTimer t;
    t.Start();
    std::thread setter([&] {
        MTimer::Sleep(100);
        e.SetEvent();
    });
    EXPECT_EQ(2, e.Wait(60000));
    EXPECT_LT(t.ElapsedTime(), 30000u);
    setter.join();
}

TEST(MEvent, ManyThreadsSettingAndWaiting)
{
    // Ping-pong between two events: every wake-up is a real one.
    MEvent ping, pong;
    const int rounds = 2000;
    std::atomic<int> seen{0};
    std::thread other([&] {
        for (int i = 0; i < rounds; ++i) {
            ASSERT_EQ(2, ping.Wait(60000));
            ping.ResetEvent();
            ++seen;
            pong.SetEvent();
        }
    });
    for (int i = 0; i < rounds; ++i) {
        ping.SetEvent();
        ASSERT_EQ(2, pong.Wait(60000));
        pong.ResetEvent();
    }
    other.join();
    EXPECT_EQ(rounds, seen.load());
}

TEST(MEvent, ClosedEventFailsQuietly)
{
    MEvent e;
    e.SetEvent();
    e.CloseHandle();
    EXPECT_EQ(-1, e.Wait(0));
    EXPECT_EQ(-1, e.Wait(100));
    EXPECT_EQ(0, e.SetEvent());
    EXPECT_NO_THROW(e.CloseHandle());  // a second close does nothing
}  // and the destructor after a close does not throw either
