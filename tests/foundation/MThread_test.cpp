/*
 * Drives a thread wrapper through starting, stopping, waking, restarting and destruction, using an
 * owner whose member functions serve as thread bodies. Each body records what it saw in the
 * owner's fields, and the test thread reads them while the body runs or after it has ended. The
 * central rules are that one object never runs two bodies at once, that Stop reports 1 when no
 * body is left and 0 when it gave up, and that destruction waits for a running body. Several tests
 * depend on real time, and one takes over 30 seconds.
 */
#include "MThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <pthread.h>
#include <stdexcept>
#include <thread>
#include <vector>

#include "MOposException.h"
#include "MTrace.h"
#include "MTimer.h"
#include "TempDir.h"
#include "ThreadCount.h"

#include <dirent.h>
#include <fstream>
#include <sstream>

using mutil::MEvent;
using mutil::MThread;
using mutil::MThreadSupport;
using mutil::MTimer;

namespace {

// The largest unsigned long stands for a wait without time-out.
const unsigned long kForever = static_cast<unsigned long>(-1);

// Waits (generously) until cond() holds.
template <class F>
bool eventually(F cond, unsigned long ms = 20000)
{
    MTimer t;
    t.Start();
    // The condition is tested before the clock, so one that already holds succeeds even with a
    // zero limit.
    while (!cond()) {
        if (t.ElapsedTime() > ms)
            return false;
        MTimer::Sleep(1);
    }
    return true;
}

// An owner whose bodies do what the test asks; the thread is its last member.
class Worker {
public:
    Worker() : thread(1) {}

    // The usual body: sleep on the wake event, count the wake-ups, leave on stop.
    unsigned long Loop(void*)
    {
        // runs counts entries over the owner's lifetime, while active counts bodies inside right
        // now. If a second body entered before the first left, active would reach 2 and overlap
        // would stay set.
        ++runs;
        ++active;
        if (active.load() > 1)
            overlap = true;
        while (!thread.IsStopping()) {
            // A stop request also ends the wait, so the flag is checked again and a stop is not
            // counted as a wake-up.
            if (thread.WaitEvent(kForever) && !thread.IsStopping()) {
                ++wakeups;
                // Without the reset, an event that stays signalled would be counted again on the
                // next pass.
                thread.ResetEvent();
            }
        }
        --active;
        return 42;
    }

    // Ignores the stop request until released (or for ms milliseconds).
    unsigned long Stubborn(void* ms)
    {
        // The pointer argument carries a plain number of milliseconds, not an address.
        ++runs;
        MTimer t;
        t.Start();
        while (!released.load() && t.ElapsedTime() < reinterpret_cast<uintptr_t>(ms))
            MTimer::Sleep(1);
        return 7;
    }

    // Ignores the stop request for ms milliseconds, then writes to its owner.
    unsigned long StubbornWriter(void* ms)
    {
        ++runs;
        MTimer::Sleep(reinterpret_cast<uintptr_t>(ms));
        // The write comes after the sleep, so it would hit freed memory if the owner were
        // destroyed without waiting for the body.
        wakeups = 99;
        return 8;
    }

    unsigned long StopsItself(void*)
    {
        MTimer t;
        t.Start();
        // The long time-out makes a self-wait visible: a Stop that waited for its own thread would
        // take 30 seconds, and selfStopMs would show it.
        selfStop = thread.Stop(30000);
        selfStopMs = t.ElapsedTime();
        selfStart = thread.Start(this, &Worker::Loop, nullptr, 1);
        sawStopping = thread.IsStopping();
        return 1;
    }

    unsigned long ChecksEvent(void*)
    {
        // With a zero time-out this sees the event only if it was set before the body got here.
        eventSeen = thread.WaitEvent(0);
        return 0;
    }

    unsigned long ReadsPolicy(void*)
    {
        sched_param p;
        pthread_getschedparam(pthread_self(), &policy, &p);
        priority = p.sched_priority;
        return 0;
    }

    // Thrown as a pointer, unlike the next two, so a handler for std::exception objects would not
    // match it.
    unsigned long ThrowsOpos(void*) { throw new mutil::MOposException(111); }
    unsigned long ThrowsStd(void*) { throw std::runtime_error("boom"); }
    unsigned long ThrowsInt(void*) { throw 5; }

    // Destroys its own owner from the body, as a host callback might.
    unsigned long DeletesOwner(void* done)
    {
        // From here on no member may be touched. The flag lives in the test, which is why it is
        // passed in as the argument.
        delete this;
        static_cast<std::atomic<bool>*>(done)->store(true);
        return 0;
    }

    // These fields are atomic because the test thread polls them while a body runs. The start
    // value -5 is neither 0 nor 1, so a call that never happened cannot pass for a result.
    std::atomic<int> runs{0};
    std::atomic<bool> released{false};
    std::atomic<int> active{0};
    std::atomic<bool> overlap{false};
    std::atomic<int> wakeups{0};
    std::atomic<int> selfStop{-5};
    std::atomic<int> selfStart{-5};
    std::atomic<unsigned long> selfStopMs{0};
    std::atomic<int> sawStopping{0};
    std::atomic<bool> eventSeen{false};
    // Plain integers are enough here, since the test reads them after Stop has confirmed the end
    // of the body.
    int policy = -1;
    int priority = -1;
    // Members are destroyed in reverse order, so being last means this one goes first. Its
    // destructor waits for the body while the fields above still exist. A field declared after it
    // would be gone too early.
    MThread<Worker> thread;
};

} // namespace

TEST(MThread, StopWithoutStart)
{
    Worker w;
    EXPECT_FALSE(w.thread.IsRunning());
    EXPECT_EQ(1, w.thread.Stop(5000));
    EXPECT_EQ(1, w.thread.Stop(0));
    EXPECT_EQ(1, w.thread.Priority());
}

TEST(MThread, StopWakesAWaitingBody)
{
    Worker w;
    ASSERT_EQ(1, w.thread.Start(&w, &Worker::Loop, nullptr, 1));
    EXPECT_TRUE(w.thread.IsRunning());
    ASSERT_TRUE(eventually([&] { return w.runs.load() == 1; }));
    w.thread.SetEvent();
    // The wake-up has to be counted before Stop is called, because the body ignores a wake-up once
    // it sees the stop request.
    ASSERT_TRUE(eventually([&] { return w.wakeups.load() == 1; }));
    EXPECT_EQ(1, w.thread.Stop(5000));
    EXPECT_FALSE(w.thread.IsRunning());
    // The stop flag stays set after the body has ended, until the next Start clears it.
    EXPECT_TRUE(w.thread.IsStopping());
    EXPECT_EQ(42u, w.thread.ExitCode());
}

TEST(MThread, StopTimesOutOnStubbornBody)
{
    Worker w;
    // Held until the test has seen the stop give up.
    ASSERT_EQ(1, w.thread.Start(&w, &Worker::Stubborn, reinterpret_cast<void*>(60000), 1));
    MTimer t;
    t.Start();
    EXPECT_EQ(0, w.thread.Stop(100));
    EXPECT_GE(t.ElapsedTime(), 100u);
    // On its own time-out, long before the body would have ended.
    EXPECT_LT(t.ElapsedTime(), 60000u);
    EXPECT_TRUE(w.thread.IsRunning());
    w.released = true;
    EXPECT_TRUE(eventually([&] { return !w.thread.IsRunning(); }));
    EXPECT_EQ(7u, w.thread.ExitCode());
    // Once the body has ended, even a zero time-out reports success.
    EXPECT_EQ(1, w.thread.Stop(0));
}

TEST(MThread, NoSecondBodyAndNoFreeUnderAStuckOne)
{
    // The body outlasts Start's own 30000 ms stop.
    Worker* w = new Worker();
    // 32000 ms outlasts the 30000 ms that Start allows the old body, so Start returns 0 with about
    // two seconds of the body left for the destructor to wait out.
    ASSERT_EQ(1, w->thread.Start(w, &Worker::StubbornWriter, reinterpret_cast<void*>(32000), 1));
    MTimer t;
    t.Start();
    EXPECT_EQ(0, w->thread.Start(w, &Worker::Loop, nullptr, 1));
    EXPECT_GE(t.ElapsedTime(), 30000u);
    EXPECT_EQ(1, w->runs.load());
    EXPECT_TRUE(w->thread.IsRunning());
    // The destructor waits for the body, which still writes to its owner.
    delete w;
    // The timer began slightly after the body, so the bound is 100 ms below the body's 32000.
    EXPECT_GE(t.ElapsedTime(), 31900u);
}

TEST(MThread, StartStopsTheRunningBodyFirst)
{
    Worker w;
    for (int i = 1; i <= 50; ++i) {
        ASSERT_EQ(1, w.thread.Start(&w, &Worker::Loop, nullptr, 1));
        EXPECT_FALSE(w.thread.IsStopping());  // cleared for the new body
    }
    EXPECT_EQ(1, w.thread.Stop(5000));
    // Each body ran although the next Start may have asked it to stop before it was entered.
    // Opening the gate commits the body to run, in contrast to a stop at a closed gate.
    EXPECT_EQ(50, w.runs.load());
    EXPECT_FALSE(w.overlap.load());
}

TEST(MThread, RestartRunsTheBodyOncePerStart)
{
    Worker w;
    for (int i = 1; i <= 50; ++i) {
        ASSERT_EQ(1, w.thread.Start(&w, &Worker::Loop, nullptr, 1));
        ASSERT_EQ(1, w.thread.Stop(5000));
        ASSERT_FALSE(w.thread.IsRunning());
    }
    EXPECT_EQ(50, w.runs.load());
}

TEST(MThread, StopFromTheBodyDoesNotWaitForItself)
{
    Worker w;
    ASSERT_EQ(1, w.thread.Start(&w, &Worker::StopsItself, nullptr, 1));
    ASSERT_TRUE(eventually([&] { return !w.thread.IsRunning(); }));
    // Stop cannot succeed while its own caller is the running body, so it returns 0 without
    // waiting.
    EXPECT_EQ(0, w.selfStop.load());
    EXPECT_LT(w.selfStopMs.load(), 5000u);
    EXPECT_EQ(0, w.selfStart.load());  // no second body beside the first
    EXPECT_EQ(1, w.sawStopping.load());
    // The outer body does not touch runs, so 0 confirms that the nested Start launched nothing.
    EXPECT_EQ(0, w.runs.load());
}

TEST(MThread, WakeBeforeTheBodyWaitsIsKept)
{
    Worker w;
    // Gate closed: the body cannot start before resume().
    ASSERT_EQ(1, w.thread.Start(&w, &Worker::ChecksEvent, nullptr, 0));
    // The event is set while the gate is closed, so the body finds it only if nothing clears it
    // between Start and entry.
    w.thread.SetEvent();
    w.thread.resume();
    ASSERT_TRUE(eventually([&] { return !w.thread.IsRunning(); }));
    EXPECT_TRUE(w.eventSeen.load());
}

TEST(MThread, StopAtTheClosedGateSkipsTheBody)
{
    Worker w;
    ASSERT_EQ(1, w.thread.Start(&w, &Worker::Loop, nullptr, 0));
    // Gives a thread that ignored the gate time to show itself in runs.
    MTimer::Sleep(50);
    EXPECT_EQ(0, w.runs.load());
    EXPECT_EQ(1, w.thread.Stop(5000));
    EXPECT_EQ(0, w.runs.load());
}

TEST(MThread, ThrowingBodiesEndNormally)
{
    using Body = unsigned long (Worker::*)(void*);
    const Body bodies[] = {&Worker::ThrowsOpos, &Worker::ThrowsStd, &Worker::ThrowsInt};
    Worker w;
    for (Body body : bodies) {
        // The failure counter is static and shared by all thread objects, so the test compares
        // against a snapshot rather than an absolute number.
        unsigned long before = MThreadSupport::FailureCount();
        ASSERT_EQ(1, w.thread.Start(&w, body, nullptr, 1));
        EXPECT_EQ(1, w.thread.Stop(10000));
        EXPECT_FALSE(w.thread.IsRunning());
        EXPECT_EQ(before + 1, MThreadSupport::FailureCount());
        EXPECT_EQ(0u, w.thread.ExitCode());
    }
    // The thread object is still good for a normal body.
    ASSERT_EQ(1, w.thread.Start(&w, &Worker::Loop, nullptr, 1));
    EXPECT_EQ(1, w.thread.Stop(5000));
}

TEST(MThread, ThrowingBodyIsTracedWithItsText)
{
    upostest::TempDir dir("mthread");
    mutil::MClassRef<mutil::MTrace> tracer(new mutil::MTrace(0, L"Printerlog/"));
    ASSERT_EQ(0, tracer->LoadDll(std::string(UPOS_TEST_LIB_DIR) + "/libQuennel.so"));
    ASSERT_TRUE(tracer->IsModuleLoaded());
    tracer->SetLevel(mutil::TLevel::ALL);
    std::wstring base;
    for (char c : dir.file("threads"))
        base += static_cast<wchar_t>(c);
    tracer->Open(base.c_str());
    {
        // The inner scope destroys the worker, and with it its thread, before the tracer is
        // closed.
        Worker w;
        w.thread.SetTracer(tracer);
        ASSERT_EQ(1, w.thread.Start(&w, &Worker::ThrowsOpos, nullptr, 1));
        EXPECT_EQ(1, w.thread.Stop(10000));
        ASSERT_EQ(1, w.thread.Start(&w, &Worker::ThrowsInt, nullptr, 1));
        EXPECT_EQ(1, w.thread.Stop(10000));
    }
    tracer->Close();

    std::string all;
    DIR* d = opendir(dir.path().c_str());
    ASSERT_NE(nullptr, d);
    // Each directory entry is read, so the check does not depend on the name the tracer gave its
    // file.
    while (dirent* e = readdir(d)) {
        std::ifstream in(dir.file(e->d_name));
        std::stringstream text;
        text << in.rdbuf();
        all += text.str();
    }
    closedir(d);
    EXPECT_NE(std::string::npos,
              all.find("MThread.Run*Body ended by an exception  |Exception| [JPOS_E_FAILURE (111/0)] MOposException"))
        << all;
    EXPECT_NE(std::string::npos, all.find("MThread.Run*Body ended by an unknown exception")) << all;
}

TEST(MThread, InheritsTheStartersScheduling)
{
    Worker w;
    int policy;
    sched_param p;
    pthread_getschedparam(pthread_self(), &policy, &p);
    ASSERT_EQ(1, w.thread.Start(&w, &Worker::ReadsPolicy, nullptr, 1));
    ASSERT_EQ(1, w.thread.Stop(5000));
    // A new thread takes over the starter's policy and priority rather than getting defaults.
    EXPECT_EQ(policy, w.policy);
    EXPECT_EQ(p.sched_priority, w.priority);
}

TEST(MThread, BodyMayDestroyItsOwner)
{
    std::atomic<bool> done{false};
    Worker* w = new Worker();
    // The body may delete the owner at any moment after this call, so w must not be used again.
    // The test waits on its own flag instead of calling Stop.
    ASSERT_EQ(1, w->thread.Start(w, &Worker::DeletesOwner, &done, 1));
    EXPECT_TRUE(eventually([&] { return done.load(); }));
}

TEST(MThread, ConcurrentStartAndStopKeepOneBody)
{
    Worker w;
    std::atomic<int> stuckStops{0};
    std::vector<std::thread> drivers;
    for (int d = 0; d < 4; ++d)
        drivers.emplace_back([&, d] {
            // Adding the driver number puts neighbouring drivers out of step: at i = 0, drivers 0
            // and 2 stop while 1 and 3 start.
            for (int i = 0; i < 100; ++i) {
                if ((i + d) % 2)
                    w.thread.Start(&w, &Worker::Loop, nullptr, 1);
                else if (w.thread.Stop(5000) == 0)
                    ++stuckStops;  // waited for a body started after it
                if (i % 7 == 0)
                    w.thread.SetEvent();
            }
        });
    for (auto& t : drivers)
        t.join();
    // The last call to get through may have been a Start, so a final Stop is needed before active
    // can be expected to be 0.
    EXPECT_EQ(1, w.thread.Stop(5000));
    EXPECT_FALSE(w.thread.IsRunning());
    EXPECT_FALSE(w.overlap.load());
    EXPECT_EQ(0, w.active.load());
    EXPECT_EQ(0, stuckStops.load());
}

TEST(MThread, ThousandOwnersLeaveNoThreadBehind)
{
    // A first thread lets the sanitizers start their own helper threads.
    std::thread([] {}).join();
    // Taken before any owner exists, so one leaked thread per owner would show up as 1100 extra.
    const int baseline = upostest::ThreadCount::now();
    for (int i = 0; i < 1000; ++i) {
        Worker* w = new Worker();
        ASSERT_EQ(1, w->thread.Start(w, &Worker::Loop, nullptr, 1));
        ASSERT_EQ(1, w->thread.Stop(5000));
        delete w;
    }
    // Owners destroyed with the body still running: the destructor stops it.
    for (int i = 0; i < 100; ++i) {
        Worker* w = new Worker();
        ASSERT_EQ(1, w->thread.Start(w, &Worker::Loop, nullptr, 1));
        delete w;
    }
    EXPECT_LE(upostest::ThreadCount::waitAtMost(baseline, 30000), baseline);
}
