#include "MSynch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "MException.h"
#include "MTimer.h"

using mutil::MEvent;
using mutil::MMutex;
using mutil::MMutexLocker;
using mutil::MTimer;

namespace {

const unsigned long kForever = static_cast<unsigned long>(-1);

// Runs f on a thread of its own and returns its result.
template <class F>
int onOtherThread(F f)
{
    int r = -5;
    std::thread t([&] { r = f(); });
    t.join();
    return r;
}

// Keeps a mutex held on a thread of its own until released.
class Holder {
public:
    explicit Holder(MMutex& m) : m_thread([this, &m] {
        m_locked = m.Lock(kForever);
        m_ready.SetEvent();
        m_release.Wait(kForever);
        m.Unlock();
    })
    {
        m_ready.Wait(kForever);
    }
    ~Holder() { release(); }
    void release()
    {
        m_release.SetEvent();
        if (m_thread.joinable())
            m_thread.join();
    }
    int locked() const { return m_locked; }

private:
    MEvent m_ready, m_release;
    int m_locked = -5;
    std::thread m_thread;
};

} // namespace

TEST(MMutex, RecursionAndOtherThreads)
{
    MMutex m;
    EXPECT_FALSE(m.IsLocked());
    EXPECT_EQ(2, m.Lock(kForever));
    EXPECT_EQ(2, m.Lock(kForever));
    EXPECT_TRUE(m.IsLocked());
    EXPECT_TRUE(m.IsLockedByCaller());

    MTimer t;
    t.Start();
    EXPECT_EQ(0, onOtherThread([&] { return m.Lock(500); }));
    EXPECT_GE(t.ElapsedTime(), 500u);
    EXPECT_LT(t.ElapsedTime(), 5000u);
    EXPECT_TRUE(onOtherThread([&] { return m.IsLocked() && !m.IsLockedByCaller(); }));

    EXPECT_EQ(1, m.Unlock());
    EXPECT_EQ(0, onOtherThread([&] { return m.Lock(200); }));
    EXPECT_EQ(1, m.Unlock());
    EXPECT_FALSE(m.IsLocked());
    EXPECT_EQ(2, onOtherThread([&] { return m.Lock(200) + 0 * m.Unlock(); }));
    EXPECT_EQ(0, m.Unlock());  // nothing left to release
}

TEST(MMutex, TimeoutsOnHeldMutex)
{
    MMutex m;
    Holder h(m);
    ASSERT_EQ(2, h.locked());
    for (unsigned long ms : {0ul, 1ul, 100ul, 500ul}) {
        MTimer t;
        t.Start();
        EXPECT_EQ(0, m.Lock(ms)) << ms;
        EXPECT_GE(t.ElapsedTime(), ms) << ms;
        EXPECT_LT(t.ElapsedTime(), ms + 5000) << ms;
    }
}

TEST(MMutex, UnlockByNonOwnerChangesNothing)
{
    MMutex m;
    Holder h(m);
    EXPECT_EQ(0, m.Unlock());
    EXPECT_TRUE(m.IsLocked());
    EXPECT_EQ(0, m.Lock(0));
    h.release();
    EXPECT_FALSE(m.IsLocked());
    EXPECT_EQ(2, m.Lock(0));
    EXPECT_EQ(1, m.Unlock());
}

TEST(MMutex, NoLimitOnDistinctThreads)
{
    // Every thread that ever locked it must not use up the mutex.
    MMutex m;
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ(2, onOtherThread([&] { return m.Lock(kForever) + 0 * m.Unlock(); })) << i;
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ(2, onOtherThread([&] { return m.Lock(10000) + 0 * m.Unlock(); })) << i;
}

TEST(MMutex, UnlimitedWaitGetsItWhenReleased)
{
    MMutex m;
    Holder h(m);
    int got = -5;
    std::thread waiter([&] {
        got = m.Lock(kForever);
        if (got == 2)
            m.Unlock();
    });
    MTimer::Sleep(300);
    EXPECT_EQ(-5, got);
    h.release();
    waiter.join();
    EXPECT_EQ(2, got);
}

TEST(MMutex, WaitersGoInArrivalOrder)
{
    MMutex m;
    Holder h(m);
    std::mutex orderLock;
    std::vector<int> order;
    std::vector<std::thread> waiters;
    for (int i = 0; i < 4; ++i) {
        waiters.emplace_back([&, i] {
            if (m.Lock(60000) == 2) {
                {
                    std::lock_guard<std::mutex> g(orderLock);
                    order.push_back(i);
                }
                m.Unlock();
            }
        });
        MTimer::Sleep(150);  // generous: each waiter is queued before the next comes
    }
    h.release();
    for (auto& t : waiters)
        t.join();
    EXPECT_EQ((std::vector<int>{0, 1, 2, 3}), order);
}

TEST(MMutex, TimedOutWaiterDoesNotHoldBackTheNext)
{
    MMutex m;
    Holder h(m);
    int first = -5, second = -5;
    std::thread quick([&] { first = m.Lock(200); });
    MTimer::Sleep(50);
    std::thread patient([&] {
        second = m.Lock(60000);
        if (second == 2)
            m.Unlock();
    });
    quick.join();
    EXPECT_EQ(0, first);
    h.release();
    patient.join();
    EXPECT_EQ(2, second);
}

TEST(MMutex, ExcludesUnderContention)
{
    MMutex m;
    long counter = 0;  // guarded by m only
    std::atomic<int> inside{0};
    std::atomic<bool> overlap{false};
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&] {
            for (int k = 0; k < 2000; ++k) {
                MMutexLocker lock(m);
                ASSERT_TRUE(lock.IsLocked());
                if (++inside != 1)
                    overlap = true;
                ++counter;
                if (k % 3 == 0) {
                    MMutexLocker again(m);  // recursion inside the locker
                    ++counter;
                }
                --inside;
            }
        });
    for (auto& t : threads)
        t.join();
    EXPECT_FALSE(overlap.load());
    EXPECT_EQ(8L * (2000 + 667), counter);
    EXPECT_FALSE(m.IsLocked());
}

TEST(MMutexLocker, ReleasesOnlyWhatItTook)
{
    MMutex m;
    {
        MMutexLocker lock(m);
        EXPECT_TRUE(lock.IsLocked());
        EXPECT_TRUE(m.IsLockedByCaller());
    }
    EXPECT_FALSE(m.IsLocked());

    Holder h(m);
    {
        MMutexLocker lock(m, 0);
        EXPECT_FALSE(lock.IsLocked());
    }  // must not release the holder's lock
    EXPECT_TRUE(m.IsLocked());
    EXPECT_EQ(0, m.Lock(0));
}

TEST(MMutex, WaitTakesLikeLock)
{
    MMutex m;
    EXPECT_EQ(2, m.Wait(0));
    EXPECT_TRUE(m.IsLockedByCaller());
    EXPECT_EQ(1, m.Unlock());
}

TEST(MMutex, CloseHandle)
{
    {
        MMutex m;
        ASSERT_EQ(2, m.Lock(0));
        std::string text;
        try {
            m.CloseHandle();
        } catch (mutil::MException* e) {
            text = e->what();
            delete e;
        }
        EXPECT_EQ("[MMutex(77)] Critical Runtime Error: Failed destroy", text);
        EXPECT_EQ(1, m.Unlock());  // still usable after the refused close
    }  // a held or free mutex is destroyed without a throw
    {
        MMutex m;
        m.Lock(0);
    }
    MMutex m;
    m.CloseHandle();
    EXPECT_EQ(-1, m.Lock(0));
    EXPECT_EQ(-1, m.Lock(100));
    EXPECT_EQ(0, m.Unlock());
}
