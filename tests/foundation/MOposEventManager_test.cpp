#include "MOposEventMgr.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <memory>
#include <thread>
#include <vector>

#include "BaseServiceFixture.h"
#include "RecordingHost.h"
#include "ThreadCount.h"

using mutil::MOposErrorEvent;
using mutil::MOposEventManager;
using mutil::MOposOutputCompleteEvent;
using mutil::MOposStatusEvent;
using upostest::Counted;
using upostest::RecordingHost;
using upostest::TestDataEvent;
using upostest::TestService;
using Call = upostest::RecordingHost::Call;

namespace {

// Time the tests give the event thread to show that it holds something.
const int kQuietMs = 300;

// A started service, its host, and the records' disposals counted.
struct Fixture {
    RecordingHost host;
    TestService svc;
    std::atomic<int> deleted{0};

    explicit Fixture(bool allCallbacks = true)
    {
        svc.open(allCallbacks ? host.events() : host.events(false, false, false));
    }
    void status(int v) { svc.eventManager.AddEvent(new Counted<MOposStatusEvent>(deleted, v)); }
    void output(long id) { svc.eventManager.AddEvent(new Counted<MOposOutputCompleteEvent>(deleted, id)); }
    void error(long rc, long ext, long locus)
    {
        svc.eventManager.AddEvent(new Counted<MOposErrorEvent>(deleted, rc, ext, locus));
    }
    void data() { svc.eventManager.AddEvent(new Counted<TestDataEvent>(deleted)); }
    void setProperty(long index, long value) { svc.setBasePropertyNumber(index, value); }
};

// Polls (generously) until cond() holds.
template <class F>
bool eventually(F cond, int ms = 10000)
{
    for (int waited = 0; !cond(); waited += 5) {
        if (waited >= ms)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

std::vector<long> values(const std::vector<Call>& calls)
{
    std::vector<long> v;
    for (const auto& c : calls)
        v.push_back(c.value);
    return v;
}

} // namespace

TEST(MOposEventManager, HeldUntilAcquiredThenDeliveredInOrder)
{
    Fixture f;
    f.status(24);
    f.error(114, 203, 1);
    f.output(7);
    EXPECT_TRUE(f.host.staysAt(0, kQuietMs));
    f.svc.acquire();
    ASSERT_TRUE(f.host.waitFor(3));
    const std::vector<Call> calls = f.host.calls();
    ASSERT_EQ(3u, calls.size());
    EXPECT_EQ(RecordingHost::StatusUpdate, calls[0].kind);
    EXPECT_EQ(24, calls[0].value);
    EXPECT_EQ(RecordingHost::Error, calls[1].kind);
    EXPECT_EQ(114, calls[1].value);
    EXPECT_EQ(203, calls[1].extended);
    EXPECT_EQ(1, calls[1].locus);
    EXPECT_EQ(11, calls[1].response);
    EXPECT_EQ(RecordingHost::OutputComplete, calls[2].kind);
    EXPECT_EQ(7, calls[2].value);
    EXPECT_TRUE(f.host.staysAt(3, 100));
    EXPECT_TRUE(eventually([&] { return f.deleted.load() == 3; }));
    EXPECT_EQ(0, f.svc.eventManager.GetQueueLength());
}

TEST(MOposEventManager, ErrorResponseByLocus)
{
    const struct {
        long locus;
        bool delivered;
        long response;
    } cases[] = {{1, true, 11}, {2, true, 12}, {3, false, 0}, {7, true, 12}};
    for (const auto& c : cases) {
        Fixture f;
        f.setProperty(2, 1);
        f.svc.acquire();
        f.error(111, 0, c.locus);
        f.status(1);  // a marker behind it
        ASSERT_TRUE(f.host.waitFor(c.delivered ? 2 : 1));
        const std::vector<Call> calls = f.host.calls();
        if (c.delivered) {
            EXPECT_EQ(RecordingHost::Error, calls[0].kind) << c.locus;
            EXPECT_EQ(c.response, calls[0].response) << c.locus;
        } else {
            ASSERT_EQ(1u, calls.size());
            EXPECT_EQ(RecordingHost::StatusUpdate, calls[0].kind);
        }
    }
}

TEST(MOposEventManager, InputDataErrorGoesBeforeTheFirstDataEvent)
{
    Fixture f;
    f.status(24);
    f.data();
    f.data();
    f.error(111, 5, 3);
    EXPECT_EQ(2, f.svc.eventManager.GetDataEventCount());
    long count = -1;
    f.svc.getBasePropertyNumber(12, count);
    EXPECT_EQ(2, count);
    f.setProperty(2, 1);
    f.svc.acquire();
    // The host's answer lands in the record; "continue input" clears nothing.
    ASSERT_TRUE(f.host.waitFor(2));
    const std::vector<Call> calls = f.host.calls();
    EXPECT_EQ(24, calls[0].value);
    EXPECT_EQ(RecordingHost::Error, calls[1].kind);
    EXPECT_EQ(13, calls[1].response);
    // Data events reach no callback but leave the queue in turn.
    EXPECT_TRUE(eventually([&] { return f.deleted.load() == 4; }));
    EXPECT_EQ(0, f.svc.eventManager.GetQueueLength());
    EXPECT_EQ(0, f.svc.eventManager.GetDataEventCount());
    EXPECT_EQ(2u, f.host.count());
    EXPECT_EQ(4, f.deleted.load());
}

TEST(MOposEventManager, ErrorAnswerAndLocusDecideWhetherInputIsCleared)
{
    const struct {
        long locus;
        long hostAnswer;  // -1: leaves the default
        bool cleared;
    } cases[] = {{2, -1, true}, {2, 11, false}, {1, 12, false}};
    for (const auto& c : cases) {
        Fixture f;
        f.host.setErrorResponse(c.hostAnswer);
        // The first error freezes delivery from inside its callback, so
        // what follows it is still queued when the clearing happens.
        f.host.setHook([&](const Call& call) {
            if (call.kind == RecordingHost::Error && call.value == 111)
                f.setProperty(4, 1);
        });
        f.setProperty(2, 1);
        f.error(111, 0, c.locus);
        f.data();
        f.error(112, 0, 2);
        f.status(25);
        f.svc.acquire();
        ASSERT_TRUE(f.host.waitFor(1));
        const int left = c.cleared ? 1 : 3;
        EXPECT_TRUE(eventually([&] { return f.svc.eventManager.GetQueueLength() == left; }));
        EXPECT_TRUE(f.host.staysAt(1, 100));
        EXPECT_EQ(left, f.svc.eventManager.GetQueueLength());
        f.setProperty(4, 0);
        ASSERT_TRUE(f.host.waitFor(c.cleared ? 2 : 3));
        EXPECT_TRUE(f.host.staysAt(c.cleared ? 2 : 3, 100));
        std::vector<long> expected = c.cleared ? std::vector<long>{111, 25} : std::vector<long>{111, 112, 25};
        EXPECT_EQ(expected, values(f.host.calls()));
    }
}

TEST(MOposEventManager, FreezeHoldsEverything)
{
    Fixture f;
    f.svc.acquire();
    f.setProperty(4, 1);
    long frozen = 0;
    f.svc.getBasePropertyNumber(4, frozen);
    EXPECT_EQ(1, frozen);
    f.status(24);
    f.output(1);
    EXPECT_TRUE(f.host.staysAt(0, kQuietMs));
    f.setProperty(4, 0);
    ASSERT_TRUE(f.host.waitFor(2));
    EXPECT_EQ((std::vector<long>{24, 1}), values(f.host.calls()));

    // The service's own freeze is a count: each set needs its reset.
    f.svc.eventManager.UpdateEventState(MOposEventManager::condCOFrozen, 1);
    f.svc.eventManager.UpdateEventState(MOposEventManager::condCOFrozen, 1);
    EXPECT_EQ(0x20000, f.svc.eventManager.GetCOFECount());
    f.status(26);
    f.svc.eventManager.UpdateEventState(MOposEventManager::condCOFrozen, 0);
    EXPECT_TRUE(f.host.staysAt(2, kQuietMs));
    f.svc.eventManager.UpdateEventState(MOposEventManager::condCOFrozen, 0);
    ASSERT_TRUE(f.host.waitFor(3));
    EXPECT_EQ(26, f.host.calls()[2].value);
}

TEST(MOposEventManager, DisabledDataEventsHoldInputRecordsAndWhatFollows)
{
    Fixture f;
    f.svc.acquire();
    // Output records pass while data events are disabled.
    f.status(24);
    f.error(111, 0, 1);
    ASSERT_TRUE(f.host.waitFor(2));
    // An input error at the front holds the status behind it.
    f.error(114, 1, 2);
    f.status(25);
    EXPECT_TRUE(f.host.staysAt(2, kQuietMs));
    f.host.setErrorResponse(11);
    f.setProperty(2, 1);
    ASSERT_TRUE(f.host.waitFor(4));
    EXPECT_EQ((std::vector<long>{24, 111, 114, 25}), values(f.host.calls()));
}

TEST(MOposEventManager, CallbacksMayCallBackIn)
{
    Fixture f;
    long dataEnabled = -1;
    f.host.setHook([&](const Call& call) {
        if (call.value == 1) {
            // Property access, a new record and a freeze, all from the event thread.
            f.svc.getBasePropertyNumber(2, dataEnabled);
            f.status(3);
            f.setProperty(4, 1);
        }
    });
    // Both are queued before delivery starts, so the record the callback
    // adds comes after them.
    f.status(1);
    f.status(2);
    f.svc.acquire();
    ASSERT_TRUE(f.host.waitFor(1));
    EXPECT_TRUE(f.host.staysAt(1, kQuietMs));
    EXPECT_EQ(0, dataEnabled);
    f.setProperty(4, 0);
    ASSERT_TRUE(f.host.waitFor(3));
    EXPECT_EQ((std::vector<long>{1, 2, 3}), values(f.host.calls()));
}

TEST(MOposEventManager, ClearOutputEventsTakesOnlyOutputErrors)
{
    Fixture f;
    f.status(24);
    f.error(111, 0, 1);
    f.error(114, 0, 2);
    f.svc.eventManager.ClearOutputEvents();
    EXPECT_EQ(2, f.svc.eventManager.GetQueueLength());
    EXPECT_EQ(1, f.deleted.load());
    f.setProperty(2, 1);
    f.host.setErrorResponse(11);
    f.svc.acquire();
    ASSERT_TRUE(f.host.waitFor(2));
    EXPECT_EQ((std::vector<long>{24, 114}), values(f.host.calls()));
}

TEST(MOposEventManager, ClearInputAndClearAll)
{
    Fixture f;
    f.status(24);
    f.data();
    f.error(111, 0, 1);
    f.error(114, 0, 2);
    f.svc.eventManager.ClearInputEvents();
    EXPECT_EQ(2, f.svc.eventManager.GetQueueLength());
    EXPECT_EQ(0, f.svc.eventManager.GetDataEventCount());
    f.svc.eventManager.ClearEvents();
    EXPECT_EQ(0, f.svc.eventManager.GetQueueLength());
    EXPECT_EQ(4, f.deleted.load());
    f.svc.acquire();
    EXPECT_TRUE(f.host.staysAt(0, 100));
}

TEST(MOposEventManager, NullCallbacksAreSkipped)
{
    Fixture f(false);
    f.svc.acquire();
    f.setProperty(2, 1);
    f.status(24);
    f.output(2);
    f.error(111, 0, 1);
    f.data();
    EXPECT_TRUE(eventually([&] { return f.deleted.load() == 4; }));
    EXPECT_EQ(0u, f.host.count());
}

TEST(MOposEventManager, StopDiscardsQueuedRecordsAndLaterOnes)
{
    {
        // Lets the runtime start its own helper threads before the count.
        Fixture warmUp;
    }
    const int baseline = upostest::ThreadCount::waitAtMost(upostest::ThreadCount::now() - 1, 200);
    {
        Fixture f;
        f.status(1);
        f.status(2);
        f.error(111, 0, 1);
        f.svc.eventManager.Stop();
        EXPECT_EQ(3, f.deleted.load());
        f.status(3);
        EXPECT_EQ(4, f.deleted.load());
        EXPECT_EQ(0, f.svc.eventManager.GetQueueLength());
        f.svc.acquire();
        EXPECT_TRUE(f.host.staysAt(0, 100));
    }
    EXPECT_LE(upostest::ThreadCount::waitAtMost(baseline), baseline);
}

TEST(MOposEventManager, StopGivesUpOnACallbackThatDoesNotReturn)
{
    std::mutex m;
    std::condition_variable cv;
    bool release = false;
    Fixture f;
    f.host.setHook([&](const Call&) {
        std::unique_lock<std::mutex> g(m);
        cv.wait(g, [&] { return release; });
    });
    f.svc.acquire();
    f.status(1);
    f.status(2);
    f.status(3);
    ASSERT_TRUE(eventually([&] { return f.svc.eventManager.GetQueueLength() == 2; }));
    // Bounded by the queue's own 30000 ms; the queue is emptied anyway.
    f.svc.eventManager.Stop();
    EXPECT_EQ(2, f.deleted.load());
    EXPECT_EQ(0, f.svc.eventManager.GetQueueLength());
    {
        std::lock_guard<std::mutex> g(m);
        release = true;
    }
    cv.notify_all();
    // The callback returns into a queue that still exists, and nothing more goes out.
    EXPECT_TRUE(eventually([&] { return f.deleted.load() == 3; }, 20000));
    EXPECT_TRUE(f.host.staysAt(1, 100));
}

TEST(MOposEventManager, StartAfterStopDeliversAgain)
{
    Fixture f;
    f.svc.acquire();
    f.status(1);
    ASSERT_TRUE(f.host.waitFor(1));
    f.svc.close();
    f.svc.open(f.host.events());
    // A fresh start: not acquired, data events disabled.
    long dataEnabled = -1;
    f.svc.getBasePropertyNumber(2, dataEnabled);
    EXPECT_EQ(0, dataEnabled);
    f.status(2);
    EXPECT_TRUE(f.host.staysAt(1, kQuietMs));
    f.svc.acquire();
    ASSERT_TRUE(f.host.waitFor(2));
    EXPECT_EQ((std::vector<long>{1, 2}), values(f.host.calls()));
}

TEST(MOposEventManager, DestroyedServiceDisposesOfItsQueue)
{
    std::atomic<int> deleted{0};
    RecordingHost host;
    {
        TestService svc;
        svc.open(host.events());
        for (int i = 0; i < 5; ++i)
            svc.eventManager.AddEvent(new Counted<MOposStatusEvent>(deleted, i));
        // The base's destructor stops the queue itself.
        svc.opened = 0;
    }
    EXPECT_EQ(5, deleted.load());
    EXPECT_EQ(0u, host.count());
}

TEST(MOposEventManager, ManyProducersKeepTheirOrder)
{
    Fixture f;
    f.svc.acquire();
    const int kProducers = 4, kEach = 250;
    std::vector<std::thread> producers;
    for (int p = 0; p < kProducers; ++p)
        producers.emplace_back([&, p] {
            for (int i = 0; i < kEach; ++i) {
                f.status(p * 10000 + i);
                if (i % 50 == 0)
                    f.setProperty(4, 0);  // property traffic meanwhile
            }
        });
    for (auto& t : producers)
        t.join();
    ASSERT_TRUE(f.host.waitFor(kProducers * kEach, 60000));
    std::vector<int> next(kProducers, 0);
    for (const auto& c : f.host.calls()) {
        const int p = static_cast<int>(c.value / 10000), i = static_cast<int>(c.value % 10000);
        ASSERT_EQ(next[p], i) << "producer " << p;
        ++next[p];
    }
    EXPECT_TRUE(eventually([&] { return f.deleted.load() == kProducers * kEach; }));
}
