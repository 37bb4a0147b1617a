/*
 * Exercises the wait objects through their shared base: result codes, creation failure, closing,
 * and waiting on several at once. The last test measures how much CPU time a timed wait uses, to
 * tell sleeping from polling in a tight loop. It sets up an unset event, a mutex held by another
 * thread and a claim held by another object, so that each wait has to run into its time-out.
 */
#include "MSynch.h"

#include <gtest/gtest.h>

#include <string>

#include "MException.h"
#include "MPaths.h"
#include "MTimer.h"
#include "TempDir.h"

#include <ctime>
#include <functional>
#include <sys/sem.h>
#include <thread>

using namespace mutil;

namespace {

struct Plain : MSynch {
};

} // namespace

TEST(MSynch, WaitResults)
{
    const struct {
        int r;
        bool ok;
    } cases[] = {{2, true}, {1, true}, {0, false}, {-1, false}};
    for (const auto& c : cases)
        EXPECT_EQ(c.ok, IsWaitStatusOK(c.r)) << c.r;

    // The base's own Wait returns 0 at once even for the infinite time-out, so a derived type that
    // does not override it never blocks.
    Plain base;
    EXPECT_EQ(0, base.Wait(0));
    EXPECT_EQ(0, base.Wait(static_cast<unsigned long>(-1)));
    base.CloseHandle();
    EXPECT_EQ(nullptr, MGetNullDacl());
}

TEST(MSynch, DestroyThroughBase)
{
    // Every wait object goes through the base's virtual destructor.
    MSynch* objects[] = {new MEvent(), new MMutex(), new MSemaphore(1)};
    for (MSynch* o : objects)
        delete o;
}

TEST(MSemaphore, CreationAndClose)
{
    MSemaphore s(3, 10);
    EXPECT_EQ(0, s.Wait(0));  // the base's wait
    EXPECT_NO_THROW(s.CloseHandle());
    EXPECT_NO_THROW(s.CloseHandle());

    std::string text;
    try {
        // The exception is thrown as a pointer, so the handler has to delete it. Without a throw,
        // text stays empty and the comparison below fails.
        MSemaphore bad(-1);
    } catch (MException* e) {
        text = e->what();
        delete e;
    }
    EXPECT_EQ("[MSemaphore(77)] Critical Runtime Error: Failed creation", text);
}

TEST(MWaitSynch, ReportsSignalledAtOnce)
{
    MEvent a, b;
    MSynch* objects[] = {&a, &b};
    MWaitSynch w(objects, 2);
    EXPECT_EQ(2, w.Count());
    EXPECT_EQ(2, w.Wait(0));
    // A null array counts as no objects, whatever length is passed.
    EXPECT_EQ(0, MWaitSynch(nullptr, 3).Count());
}

namespace {

double threadCpuMs()
{
    timespec ts;
    // This clock advances while the calling thread executes, not while it sleeps, so it has to be
    // read on the thread being measured.
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1000.0 + ts.tv_nsec / 1e6;
}

} // namespace

TEST(MSynch, WaitsSleepRatherThanSpin)
{
    upostest::TempDir dir("msynch");
    MPaths::set(MPaths::SystemFolder, dir.path() + "/");
    MEvent event;
    MMutex mutex;
    // Both objects use one name and so compete for the same claim. Once the first holds it, the
    // second can only time out.
    MSemg claim(L"spin#1");
    MSemg other(L"spin#1");
    ASSERT_EQ(2, claim.Lock(0));
    MEvent held, done;
    std::thread holder([&] {
        mutex.Lock(static_cast<unsigned long>(-1));
        held.SetEvent();
        done.Wait(static_cast<unsigned long>(-1));
        mutex.Unlock();
    });
    // The holder must own the mutex before the table runs, otherwise the mutex case would acquire
    // it instead of timing out.
    held.Wait(static_cast<unsigned long>(-1));

    const struct {
        const char* what;
        std::function<int()> wait;
    } cases[] = {
        {"event", [&] { return event.Wait(1000); }},
        {"mutex", [&] { return mutex.Lock(1000); }},
        {"claim", [&] { return other.Lock(1000); }},
        {"sleep", [&] { return MTimer::Sleep(1000); }},
    };
    for (const auto& c : cases) {
        double cpu = -1;
        int r = -5;
        std::thread waiter([&] {
            double before = threadCpuMs();
            r = c.wait();
            cpu = threadCpuMs() - before;
        });
        waiter.join();
        EXPECT_EQ(0, r) << c.what;
        // A spinning wait burns the whole second.
        EXPECT_LT(cpu, 300.0) << c.what;
    }
    done.SetEvent();
    holder.join();
    claim.Unlock();
    // System V semaphore sets outlive the process, so the set is removed explicitly, after the
    // claim has been released.
    semctl(claim.SemId(), 0, IPC_RMID);
    MPaths::reset();
}
