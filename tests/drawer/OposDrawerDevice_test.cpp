// The drawer service against the printer simulator over loopback TCP:
// enable without a claim, the status events, the drawer-kick pulse, the
// wait for the drawer to close with its reminder tone, the health check,
// the claim lock across processes and release without close.
#include "DrawerFixture.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <future>

#include "MDevice.h"
#include "MMutexLocker.h"
#include "MSemg.h"
#include "SimPty.h"

using psim::hexBytes;
using psim::SimPattern;
using upostest::DrawerFixture;
using upostest::HostConfig;
using upostest::OpenWatch;
using Ms = std::chrono::milliseconds;

namespace {

// The last two bytes are the on and off times in units of 2 ms: the default 200 ms gives 100,
// which is 64 in hex. The 00 before them selects drawer 1.
const std::string kPulse = "1B 3D 01 1B 70 00 64 64";

// Polls the condition every 5 ms and tests it before the clock, so it returns soon after the
// change and the long default timeout costs time only on failure.
bool waitUntil(const std::function<bool()>& done, int timeoutMs = 20000)
{
    const auto end = std::chrono::steady_clock::now() + Ms(timeoutMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(Ms(5));
    }
    return true;
}

// Adds the two steps that the waiting tests share: bringing the service to see an open drawer, and
// running the blocking wait on another thread while the test changes the simulated printer.
class DrawerDevice : public DrawerFixture {
protected:
    // The drawer opened on the simulator's side and reported so.
    void drawerReportsOpen()
    {
        sim.setDrawerOpen(true);
        // The change travels from the simulator through a status message to the service, so the
        // test has to wait for the service's own copy. This needs an enabled drawer and
        // status-on-change, which startPrinter switches on.
        ASSERT_TRUE(waitUntil([this] { return drawer->DrawerOpened == 1; }));
    }

    std::future<long> waitInBackground(long timeout, long frequency, long duration, long delay)
    {
        // std::launch::async forces a separate thread; a deferred call would not start until
        // get(). The lambda copies the numbers but reaches the drawer through this. The future's
        // destructor blocks until the call returns, so a test that leaves early still finishes the
        // wait before TearDown destroys the drawer.
        return std::async(std::launch::async, [=] {
            long rc = -1;
            drawer->WaitForDrawerClose(timeout, frequency, duration, delay, &rc);
            return rc;
        });
    }
};

TEST_F(DrawerDevice, EnableWithoutClaimReportsPowerThenDrawerState)
{
    startPrinter("127.0.0.161");
    ASSERT_EQ(0, open(config()));
    // Set before the enable, so that the power report 2001 is among the first events, ahead of the
    // drawer state 0.
    ASSERT_EQ(0, setNumber(13, 1));
    ASSERT_EQ(0, setNumber(3, 1));
    // Enabling takes one hold on the device without claiming it; the disable below gives it back
    // and the count returns to 0.
    EXPECT_EQ(1, drawer->acquireCount.load());
    EXPECT_EQ(0, drawer->Claimed.load());
    ASSERT_TRUE(host.waitFor(2));
    EXPECT_EQ((std::vector<long>{2001, 0}), statusValues());
    EXPECT_EQ(0, getNumber(1001));
    EXPECT_EQ(0, getNumber(6));
    EXPECT_EQ(2001, getNumber(14));

    ASSERT_EQ(0, setNumber(3, 0));
    EXPECT_EQ(2000, getNumber(14));
    EXPECT_EQ(0, drawer->acquireCount.load());
    // Disabling twice changes nothing.
    EXPECT_EQ(0, setNumber(3, 0));
}

TEST_F(DrawerDevice, OpenDrawerSendsThePulseOnceTheDrawerIsShut)
{
    startPrinter("127.0.0.162");
    sim.setDrawerOpensOnPulse(true);
    openEnabled();
    // The pulse is sent only to a shut drawer, so the test first waits until the shut state has
    // been reported.
    ASSERT_TRUE(waitForStatus(0));
    // Marks the end of the traffic so far, so that the searches below see only bytes sent after
    // this point.
    const size_t before = sim.receivedSize();
    long rc = -1;
    drawer->OpenDrawer(&rc);
    EXPECT_EQ(0, rc);
    EXPECT_TRUE(sim.waitFor(SimPattern::hex(kPulse), Ms(10000), before));
    EXPECT_EQ(1, getNumber(1001));
    EXPECT_TRUE(waitForStatus(1));

    // Already open: nothing goes out.
    const size_t after = sim.receivedSize();
    drawer->OpenDrawer(&rc);
    EXPECT_EQ(0, rc);
    // Absence cannot be waited for, so the printer gets 200 ms in which a stray pulse could still
    // arrive.
    std::this_thread::sleep_for(Ms(200));
    EXPECT_EQ(std::string::npos, sim.find(SimPattern::hex("1B 70"), after));
}

TEST_F(DrawerDevice, PulseTakesTheConfiguredConnectorAndTimes)
{
    startPrinter("127.0.0.163");
    HostConfig cfg = config();
    cfg.set(L"Drawer", L"0x2").set(L"PulseOnTime", L"500").set(L"PulseOffTime", L"1");
    ASSERT_EQ(0, open(cfg));
    ASSERT_EQ(0, setNumber(3, 1));
    const size_t before = sim.receivedSize();
    // The simulated drawer does not open: the call still succeeds.
    long rc = -1;
    drawer->OpenDrawer(&rc);
    EXPECT_EQ(0, rc);
    // Drawer 2 becomes connector byte 01, 500 ms becomes 250 or FA, and 1 ms halves to 00 in whole
    // numbers.
    EXPECT_TRUE(sim.waitFor(SimPattern::hex("1B 3D 01 1B 70 01 FA 00"), Ms(10000), before));
    EXPECT_EQ(0, getNumber(1001));
}

TEST_F(DrawerDevice, OpenDrawerOnAnOfflinePrinterOrDisabledDrawer)
{
    startPrinter("127.0.0.164");
    ASSERT_EQ(0, open(config()));
    long rc = -1;
    drawer->OpenDrawer(&rc);
    // 105 is the disabled result: the drawer is open here but not yet enabled.
    EXPECT_EQ(105, rc);
    ASSERT_EQ(0, setNumber(3, 1));
    sim.setCoverOpen(true);
    // OpenDrawer goes by the printer state the service has recorded, so the test waits for the
    // open cover to show up there before it calls.
    ASSERT_TRUE(waitUntil([this] { return drawer->lastOffline == 1; }));
    const size_t before = sim.receivedSize();
    drawer->OpenDrawer(&rc);
    EXPECT_EQ(107, rc);
    std::this_thread::sleep_for(Ms(100));
    EXPECT_EQ(std::string::npos, sim.find(SimPattern::hex("1B 70"), before));
}

TEST_F(DrawerDevice, WaitBeepsUntilTheDrawerCloses)
{
    startPrinter("127.0.0.165");
    openEnabled();
    drawerReportsOpen();
    // The watch is in place before the wait starts; opens from before it was added are not
    // counted.
    OpenWatch tones(tonePath);
    const size_t before = sim.receivedSize();
    // With a timeout of 0 the beeping starts without a quiet period; the 1500 ms delay then
    // separates one tone from the next.
    std::future<long> wait = waitInBackground(0, 1000, 100, 1500);
    ASSERT_TRUE(tones.waitFor(1, 20000));
    // A zero-length wait just polls the future: after the first full tone the call must still be
    // blocked, because the drawer is open.
    EXPECT_EQ(std::future_status::timeout, wait.wait_for(Ms(0)));
    sim.setDrawerOpen(false);
    ASSERT_EQ(std::future_status::ready, wait.wait_for(Ms(20000)));
    EXPECT_EQ(0, wait.get());
    EXPECT_EQ(0, getNumber(1001));
    EXPECT_TRUE(waitForStatus(0));
    // Waiting sends nothing but the poller's requests.
    EXPECT_EQ(std::string::npos, sim.find(SimPattern::hex("1B 70"), before));
}

TEST_F(DrawerDevice, WaitEndsQuietlyWhenTheDrawerClosesBeforeTheBeepTimeout)
{
    startPrinter("127.0.0.166");
    openEnabled();
    long rc = -1;
    OpenWatch tones(tonePath);
    // Shut at entry: back at once.
    drawer->WaitForDrawerClose(60000, 1000, 100, 1500, &rc);
    EXPECT_EQ(0, rc);

    drawerReportsOpen();
    std::future<long> wait = waitInBackground(60000, 1000, 100, 1500);
    // Gives the background call time to enter its wait, yet stays far below the 60000 ms after
    // which it would beep.
    std::this_thread::sleep_for(Ms(600));
    sim.setDrawerOpen(false);
    ASSERT_EQ(std::future_status::ready, wait.wait_for(Ms(20000)));
    EXPECT_EQ(0, wait.get());
    // Events queue up in the kernel until they are read, so without this drain the count would be
    // 0 whatever had happened.
    tones.drain();
    EXPECT_EQ(0, tones.opens);
}

TEST_F(DrawerDevice, WaitEndsWhenTheDrawerIsDisabledOrClosedMeanwhile)
{
    startPrinter("127.0.0.167");
    openEnabled();
    drawerReportsOpen();
    {
        OpenWatch tones(tonePath);
        // The 30000 ms delay is longer than the 20000 ms allowed below. Once the first tone is
        // over, the call can return in time only if disabling cuts that pause short.
        std::future<long> wait = waitInBackground(0, 1000, 100, 30000);
        ASSERT_TRUE(tones.waitFor(1, 20000));
        ASSERT_EQ(0, setNumber(3, 0));
        ASSERT_EQ(std::future_status::ready, wait.wait_for(Ms(20000)));
        EXPECT_EQ(105, wait.get());
    }
    // The simulated drawer was left open, so enabling again must read that state back before the
    // second wait can block on it.
    ASSERT_EQ(0, setNumber(3, 1));
    ASSERT_EQ(1, getNumber(1001));
    std::future<long> wait = waitInBackground(60000, 1000, 100, 1500);
    std::this_thread::sleep_for(Ms(300));
    long rc = -1;
    drawer->Close(&rc);
    EXPECT_EQ(0, rc);
    ASSERT_EQ(std::future_status::ready, wait.wait_for(Ms(20000)));
    const long waited = wait.get();
    // Close both disables and closes the drawer. Which of the two the waiting thread notices first
    // depends on timing, so either result is accepted.
    EXPECT_TRUE(waited == 105 || waited == 101) << waited;
}

TEST_F(DrawerDevice, WaitBreaksOutWhenThePrinterGoesOffline)
{
    startPrinter("127.0.0.168");
    openEnabled();
    drawerReportsOpen();
    std::future<long> wait = waitInBackground(10000, 1000, 100, 1500);
    std::this_thread::sleep_for(Ms(200));
    sim.setCoverOpen(true);
    ASSERT_EQ(std::future_status::ready, wait.wait_for(Ms(20000)));
    // The drawer is still open at this point, so the printer going offline is what ends the wait,
    // with 107 rather than 0.
    EXPECT_EQ(107, wait.get());
    // The drawer keeps its last state while offline.
    EXPECT_EQ(1, getNumber(1001));
}

TEST_F(DrawerDevice, WaitEndsWhenThePrinterGoesAway)
{
    startPrinter("127.0.0.173");
    openEnabled();
    drawerReportsOpen();
    std::future<long> wait = waitInBackground(0, 1000, 100, 1500);
    std::this_thread::sleep_for(Ms(200));
    // Switched off: no reply reaches the poller any more.
    server.reset();
    ASSERT_EQ(std::future_status::ready, wait.wait_for(Ms(60000)));
    EXPECT_EQ(107, wait.get());
}

TEST_F(DrawerDevice, CheckHealthLevels)
{
    startPrinter("127.0.0.169");
    ASSERT_EQ(0, open(config()));
    long rc = -1;
    drawer->CheckHealth(1, &rc);
    EXPECT_EQ(105, rc);
    // The text carries the result name and, in brackets, the result code and the extended code.
    EXPECT_EQ(L"Failed: JPOS_E_DISABLED (105/0)", drawer->CheckHealthText);
    ASSERT_EQ(0, setNumber(3, 1));

    struct Case {
        long level;
        long rc;
        const wchar_t* text;
    };
    // Levels 1 to 3 are the accepted range; 0 and 4 probe both sides of it and must come back as
    // illegal even on an enabled, healthy drawer.
    const Case cases[] = {
        {1, 0, L"Successful"},
        {2, 0, L"Successful"},
        {3, 0, L"Successful"},
        {4, 106, L"Failed: JPOS_E_ILLEGAL (106/0)"},
        {0, 106, L"Failed: JPOS_E_ILLEGAL (106/0)"},
    };
    for (const Case& c : cases) {
        // Taken anew in each pass, so that a status request from an earlier level cannot satisfy
        // the check for this one.
        const size_t before = sim.receivedSize();
        drawer->CheckHealth(c.level, &rc);
        EXPECT_EQ(c.rc, rc) << c.level;
        EXPECT_EQ(c.text, drawer->CheckHealthText) << c.level;
        if (c.level == 1 || c.level == 2) {
            EXPECT_NE(std::string::npos, sim.find(SimPattern::hex("10 04 01"), before));
        }
    }

    // No reply to the status request.
    sim.setSilent(true);
    drawer->CheckHealth(1, &rc);
    EXPECT_EQ(107, rc);
}

TEST_F(DrawerDevice, ClaimLockIsSharedWithOtherProcesses)
{
    // The other holder is a child process, forked before any thread exists.
    int toChild[2], fromChild[2];
    ASSERT_EQ(0, pipe(toChild));
    ASSERT_EQ(0, pipe(fromChild));
    // A fork copies just the calling thread, so locks held by other threads would stay locked in
    // the child. SetUp has already run, so the child inherits the paths and finds the lock in the
    // same temporary folder.
    const pid_t child = fork();
    ASSERT_NE(-1, child);
    if (child == 0) {
        // The child must drop its own copy of the write end; otherwise its read below would never
        // see end of file when the parent closes the pipe.
        close(toChild[1]);
        close(fromChild[0]);
        int code = 1;
        try {
            mutil::MSemg lock(L"QALVJavaPOSSO_CDClaim_Ethernet#1");
            // 2 means the lock was obtained. The byte sent next tells the parent so, and the child
            // then holds the lock until its pipe closes.
            if (lock.Lock(0) == 2) {
                char held = 'h';
                if (write(fromChild[1], &held, 1) == 1) {
                    char c;
                    (void)!read(toChild[0], &c, 1);
                    lock.Unlock();
                    code = 0;
                }
            }
        } catch (...) {
        }
        // Leaves without exit handlers or static destructors and without returning into gtest, so
        // the child does not run the rest of the suite or clean up the parent's state.
        _exit(code);
    }
    close(toChild[0]);
    // With this copy closed, a child that dies early makes the read below return 0 rather than
    // block.
    close(fromChild[1]);
    char held = 0;
    ASSERT_EQ(1, read(fromChild[0], &held, 1));

    startPrinter("127.0.0.170");
    openEnabled();
    long rc = -1;
    EXPECT_EQ(0, drawer->isClaimable());
    drawer->OpenDrawer(&rc);
    // The drawer is enabled, but another process holds the claim, so operations are refused with
    // 102. The claim itself waits its 100 ms and gives up with 112.
    EXPECT_EQ(102, rc);
    drawer->WaitForDrawerClose(0, 1000, 100, 1500, &rc);
    EXPECT_EQ(102, rc);
    drawer->ClaimDevice(100, &rc);
    EXPECT_EQ(112, rc);
    EXPECT_EQ(0, getNumber(1));

    // End of file is the signal for the child to unlock. Waiting for its exit guarantees that the
    // lock is free before the claim with timeout 0, which does not wait.
    close(toChild[1]);
    int status = 0;
    ASSERT_EQ(child, waitpid(child, &status, 0));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    close(fromChild[0]);

    drawer->ClaimDevice(0, &rc);
    EXPECT_EQ(0, rc);
    EXPECT_EQ(1, getNumber(1));
    // Two holds: one from the enable and one from the claim. A repeated claim succeeds, and the
    // release below brings the count to 1 because the drawer stays enabled.
    EXPECT_EQ(2, drawer->acquireCount.load());
    drawer->ClaimDevice(0, &rc);  // already claimed
    EXPECT_EQ(0, rc);
    drawer->OpenDrawer(&rc);
    EXPECT_EQ(0, rc);

    drawer->ReleaseDevice(&rc);
    EXPECT_EQ(0, rc);
    EXPECT_EQ(1, drawer->acquireCount.load());
    EXPECT_EQ(1, drawer->isClaimable());
}

TEST_F(DrawerDevice, CloseGivesEverythingBack)
{
    startPrinter("127.0.0.171");
    openEnabled();
    long rc = -1;
    // -1 is a valid timeout, whereas -2 is refused with 106 in the tests of opening.
    drawer->ClaimDevice(-1, &rc);
    ASSERT_EQ(0, rc);
    drawer->Close(&rc);
    EXPECT_EQ(0, rc);
    EXPECT_EQ(0, drawer->acquireCount.load());
    EXPECT_EQ(0, drawer->Claimed.load());
    EXPECT_EQ(0, drawer->DeviceEnabled.load());
    {
        // The device list is looked up under its lock; the block releases the lock again before
        // the wait for the disconnect.
        mutil::MMutexLocker devices(MDevice::getDevicesLock());
        EXPECT_EQ(nullptr, MDevice::findInstance(L"CashDrawer1"));
    }
    EXPECT_TRUE(sim.waitDisconnected(Ms(20000)));
    // Takes the same named lock afresh: obtaining it without waiting shows that Close released the
    // claim.
    mutil::MSemg lock(L"QALVJavaPOSSO_CDClaim_Ethernet#1");
    EXPECT_EQ(2, lock.Lock(0));
    lock.Unlock();
}

TEST_F(DrawerDevice, DestroyingAnOpenDrawerDetachesItWhileStatusKeepsComing)
{
    startPrinter("127.0.0.172");
    openEnabled();
    long rc = -1;
    drawer->ClaimDevice(1000, &rc);
    ASSERT_EQ(0, rc);
    std::atomic<bool> stop{false};
    // Toggles the drawer about every 2 ms, so status messages are likely to be in flight when the
    // drawer is destroyed. No ASSERT may stand between here and the join: an early return would
    // destroy a joinable thread and terminate the process.
    std::thread pusher([&] {
        bool open = false;
        while (!stop) {
            open = !open;
            sim.setDrawerOpen(open);
            std::this_thread::sleep_for(Ms(2));
        }
    });
    std::this_thread::sleep_for(Ms(300));
    drawer.reset();
    // Keeps the changes coming after the destruction, so a callback still attached to the old
    // object would have a chance to show itself.
    std::this_thread::sleep_for(Ms(300));
    stop = true;
    pusher.join();
    mutil::MMutexLocker devices(MDevice::getDevicesLock());
    EXPECT_EQ(nullptr, MDevice::findInstance(L"CashDrawer1"));
}

TEST_F(DrawerDevice, DrawerOnASerialPrinter)
{
    mutil::MPaths::set(mutil::MPaths::SerialDevice, dir.path() + "/ttyS%d");
    // Port numbers start at 1 and device files at 0, so IOPort 1 opens ttyS0. startPrinter is not
    // used here, which is why status-on-change is set by hand.
    psim::SimPty pty(sim, dir.file("ttyS0"));
    sim.setStatusOnChange(true);
    sim.setDrawerOpensOnPulse(true);
    HostConfig cfg{{L"Model", L"OLM-Orvel"}, {L"IOType", L"RS232"}, {L"IOPort", L"1"}, {L"BaudRate", L"115200"}};
    ASSERT_EQ(0, open(cfg));
    EXPECT_EQ("QALVJavaPOSSO_CDClaim_RS232#1", drawer->claimLock()->Name());
    ASSERT_EQ(0, setNumber(3, 1));
    ASSERT_TRUE(waitForStatus(0));
    const size_t before = sim.receivedSize();
    long rc = -1;
    drawer->OpenDrawer(&rc);
    EXPECT_EQ(0, rc);
    EXPECT_TRUE(sim.waitFor(SimPattern::hex(kPulse), Ms(10000), before));
    EXPECT_TRUE(waitForStatus(1));
    EXPECT_EQ(1, getNumber(1001));
    drawer->Close(&rc);
    EXPECT_EQ(0, rc);
    // The pseudo terminal is local to this test and ends before TearDown, so the drawer that uses
    // it must go first.
    drawer.reset();
}

} // namespace
