// Host scenarios of the exported frame's protection of the service objects:
// releases and opens from inside the host's callbacks, releases racing
// other calls from another thread, and threads the host ends inside a
// callback or inside an export. Each changes process-wide state (and on a
// faulty library ends the process), so frame_guard_test runs each in a
// process of its own.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "DrawerApi.h"
#include "MPaths.h"
#include "PrinterSimulator.h"
#include "RecordingHost.h"
#include "TcpPrinter.h"
#include "TempDir.h"
#include "TestHost.h"
#include "WaitUntil.h"

using upostest::DrawerApi;
using upostest::HostConfig;
using upostest::RecordingHost;
using upostest::TcpPrinter;
using upostest::TestHost;
using upostest::waitUntil;
using Ms = std::chrono::milliseconds;

namespace {

const Ms kWait(20000);

std::wstring wide(const std::string& s)
{
    return std::wstring(s.begin(), s.end());
}

enum class Device { Printer, Drawer };

const char* name(Device d)
{
    return d == Device::Printer ? "printer" : "drawer";
}

class Frame : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(host.loaded()) << host.error();
        host.setPath(mutil::MPaths::SystemFolder, dir.path() + "/");
        const std::string tone = dir.file("tty10");
        const int fd = ::open(tone.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        ::close(fd);
        host.setPath(mutil::MPaths::ToneDevice, tone);
        host.registerPrinterCallbacks(printerEvents);
        host.registerDrawerCallbacks(drawerEvents);
    }

    void TearDown() override
    {
        printerEvents.setHook(nullptr);
        drawerEvents.setHook(nullptr);
        host.release();
        drawer.DReleaseResource();
        upostest::removeClaimSemaphores(dir.path());
        host.resetPaths();
    }

    long get(const char* name) const { return host.fn<long (*)()>(name)(); }
    long set(const char* name, long value) const { return host.fn<long (*)(long)>(name)(value); }
    long call(const char* name) const { return host.fn<long (*)()>(name)(); }
    long claim(long timeout) const { return host.fn<long (*)(long)>("CClaimDevice")(timeout); }
    long print(const wchar_t* text) const
    {
        std::wstring data = text;
        return host.fn<long (*)(long, wchar_t*, long)>("CPrintNormal")(2, &data[0], static_cast<long>(data.size()));
    }

    HostConfig printerConfig(const TcpPrinter& p) const
    {
        return upostest::ethernetPrinterConfig(L"OLM-Orvel", wide(p.address));
    }
    HostConfig drawerConfig(const TcpPrinter& p) const
    {
        return HostConfig{
            {L"Model", L"OLM-Orvel"}, {L"IOType", L"Ethernet"}, {L"IOPort", L"1"}, {L"EthIPAddr", wide(p.address)}};
    }
    long openPrinter(const TcpPrinter& p) const
    {
        HostConfig c = printerConfig(p);
        return host.open(L"Ptr", c);
    }
    long openDrawer(const TcpPrinter& p) const
    {
        HostConfig c = drawerConfig(p);
        return drawer.open(L"Drawer", c);
    }

    // Open, power reporting on, claim and enable; the enable's own status
    // events are awaited and then forgotten.
    void readyPrinter(TcpPrinter& p)
    {
        ASSERT_EQ(openPrinter(p), 0);
        set("CSetPowerNotify", 1);
        ASSERT_EQ(claim(3000), 0);
        set("CSetDeviceEnabled", 1);
        ASSERT_EQ(get("CGetResultCode"), 0);
        ASSERT_TRUE(printerEvents.waitFor(3));
        printerEvents.clear();
    }

    // Open, power reporting on and enable (the drawer needs no claim).
    void readyDrawer(TcpPrinter& p)
    {
        p.sim.setStatusOnChange(true);
        ASSERT_EQ(openDrawer(p), 0);
        drawer.DSetPowerNotify(1);
        drawer.DSetDeviceEnabled(1);
        ASSERT_EQ(drawer.DGetResultCode(), 0);
        ASSERT_TRUE(drawerEvents.waitFor(2));
        drawerEvents.clear();
    }

    void ready(Device d, TcpPrinter& p)
    {
        if (d == Device::Printer)
            readyPrinter(p);
        else
            readyDrawer(p);
    }

    // A status event of the device, from the printer's side.
    void causeStatusEvent(Device d, TcpPrinter& p)
    {
        if (d == Device::Printer) {
            p.sim.setCoverOpen(true);
            p.sim.pushStatus();
        } else {
            p.sim.setDrawerOpen(true);
        }
    }

    TestHost host;
    DrawerApi drawer{host};
    upostest::TempDir dir{"upos-frame"};
    RecordingHost printerEvents{0};
    RecordingHost drawerEvents{1};
};

// The host releases the object, or opens a new one over it, from inside
// the callback of one of the object's own events. The object goes once the
// callback has returned; the device can be used again afterwards.
TEST_F(Frame, ReleasedFromInsideItsOwnCallback)
{
    enum class Action { Release, Open };
    struct Case {
        Device device;
        RecordingHost::Kind callback;
        Action action;
        const char* address;
    };
    const Case cases[] = {
        {Device::Printer, RecordingHost::StatusUpdate, Action::Release, "127.0.0.243"},
        {Device::Printer, RecordingHost::StatusUpdate, Action::Open, "127.0.0.243"},
        {Device::Printer, RecordingHost::Error, Action::Release, "127.0.0.243"},
        {Device::Printer, RecordingHost::Error, Action::Open, "127.0.0.243"},
        {Device::Drawer, RecordingHost::StatusUpdate, Action::Release, "127.0.0.244"},
        {Device::Drawer, RecordingHost::StatusUpdate, Action::Open, "127.0.0.244"},
    };
    for (const Case& c : cases) {
        const bool printer = c.device == Device::Printer;
        const std::string what = std::string(name(c.device)) +
                                 (c.callback == RecordingHost::Error ? ", error callback, " : ", status callback, ") +
                                 (c.action == Action::Release ? "release" : "open");
        TcpPrinter p(c.address);
        ready(c.device, p);
        if (::testing::Test::HasFatalFailure())
            return;
        RecordingHost& events = printer ? printerEvents : drawerEvents;

        std::atomic<bool> acted{false};
        std::atomic<long> reopened{-1};
        events.setHook([&](const RecordingHost::Call& call) {
            if (call.kind != c.callback || acted.exchange(true))
                return;
            if (c.action == Action::Release) {
                if (printer)
                    host.release();
                else
                    drawer.DReleaseResource();
            } else {
                reopened = printer ? openPrinter(p) : openDrawer(p);
            }
        });

        if (c.callback == RecordingHost::Error) {
            set("CSetAsyncMode", 1);
            p.sim.setPaperEmpty(true);
            p.sim.pushStatus();
            // The paper state is known before the print.
            ASSERT_TRUE(waitUntil([&] { return get("CGetRecEmpty") == 1; })) << what;
            ASSERT_EQ(print(L"a\n"), 0) << what;
        } else {
            causeStatusEvent(c.device, p);
        }
        ASSERT_TRUE(waitUntil([&] { return acted.load(); }, 30000)) << what;

        if (c.action == Action::Release) {
            // Nothing is there for the host any more.
            EXPECT_EQ(printer ? get("CGetState") : drawer.DGetState(), 0) << what;
        } else {
            EXPECT_TRUE(waitUntil([&] { return reopened.load() != -1; })) << what;
            EXPECT_EQ(reopened.load(), 0) << what;
            EXPECT_EQ(printer ? get("CGetState") : drawer.DGetState(), 2) << what;
        }
        // The earlier object left the printer once the callback returned.
        EXPECT_TRUE(p.sim.waitDisconnected(kWait)) << what;
        events.setHook(nullptr);

        // The device is free again.
        if (printer) {
            host.release();
            p.sim.setCoverOpen(false);
            p.sim.setPaperEmpty(false);
            readyPrinter(p);
            EXPECT_EQ(call("CClose"), 0) << what;
            host.release();
        } else {
            drawer.DReleaseResource();
            p.sim.setDrawerOpen(false);
            readyDrawer(p);
            EXPECT_EQ(drawer.DClose(), 0) << what;
            drawer.DReleaseResource();
        }
        EXPECT_TRUE(p.sim.waitDisconnected(kWait)) << what;
    }
}

// One host thread reads and claims while another opens, closes and
// releases over and over. Every call runs on a live object or answers as
// without one; nothing is used after its release.
TEST_F(Frame, ReleaseRacesOtherCalls)
{
    struct Case {
        Device device;
        const char* address;
    };
    const Case cases[] = {{Device::Printer, "127.0.0.245"}, {Device::Drawer, "127.0.0.246"}};
    const int kRounds = 30;
    for (const Case& c : cases) {
        const bool printer = c.device == Device::Printer;
        TcpPrinter p(c.address);
        auto getState = printer ? host.fn<long (*)()>("CGetState") : drawer.DGetState;
        auto claimDevice = printer ? host.fn<long (*)(long)>("CClaimDevice") : drawer.DClaimDevice;
        auto close = printer ? host.fn<long (*)()>("CClose") : drawer.DClose;

        std::atomic<bool> done{false};
        std::atomic<int> calls{0};
        std::thread other([&] {
            while (!done.load()) {
                // 0 without an object, 2 (idle) on one, open or closed.
                const long state = getState();
                EXPECT_TRUE(state == 0 || state == 2) << state;
                claimDevice(0);
                ++calls;
            }
        });
        for (int i = 0; i < kRounds; ++i) {
            EXPECT_EQ(printer ? openPrinter(p) : openDrawer(p), 0)
                << name(c.device) << ", round " << i << ", OpenResult "
                << (printer ? get("CGetOpenResult") : drawer.DGetOpenResult());
            // Let the other thread meet this object at least once.
            const int seen = calls.load();
            waitUntil([&] { return calls.load() > seen; });
            close();
            if (printer)
                host.release();
            else
                drawer.DReleaseResource();
        }
        done = true;
        other.join();
        EXPECT_TRUE(p.sim.waitDisconnected(kWait)) << name(c.device);
    }
}

// The host ends the event thread inside its callback (pthread_exit). The
// process goes on; close, release and a new open work as usual.
TEST_F(Frame, AThreadEndedInsideACallback)
{
    struct Case {
        Device device;
        const char* address;
    };
    const Case cases[] = {{Device::Printer, "127.0.0.247"}, {Device::Drawer, "127.0.0.248"}};
    for (const Case& c : cases) {
        const bool printer = c.device == Device::Printer;
        TcpPrinter p(c.address);
        ready(c.device, p);
        if (::testing::Test::HasFatalFailure())
            return;
        RecordingHost& events = printer ? printerEvents : drawerEvents;
        std::atomic<bool> ending{false};
        events.setHook([&](const RecordingHost::Call&) {
            if (!ending.exchange(true))
                pthread_exit(nullptr);
        });
        causeStatusEvent(c.device, p);
        ASSERT_TRUE(waitUntil([&] { return ending.load(); })) << name(c.device);
        events.setHook(nullptr);

        if (printer) {
            EXPECT_EQ(call("CClose"), 0);
            EXPECT_EQ(get("CGetClaimed"), 0);
            host.release();
            p.sim.setCoverOpen(false);
            readyPrinter(p);
        } else {
            EXPECT_EQ(drawer.DClose(), 0);
            drawer.DReleaseResource();
            p.sim.setDrawerOpen(false);
            readyDrawer(p);
        }
        // The new object's events reach the host again.
        causeStatusEvent(c.device, p);
        EXPECT_TRUE(events.waitFor(1)) << name(c.device);
    }
}

// A wait for the drawer to close is ended by a close or a release from
// another thread; neither waits for the wait.
TEST_F(Frame, ADrawerWaitEndsWithACloseOrARelease)
{
    struct Case {
        const char* what;
        bool release;
    };
    const Case cases[] = {{"close", false}, {"release", true}};
    for (const Case& c : cases) {
        TcpPrinter p("127.0.0.250");
        readyDrawer(p);
        p.sim.setDrawerOpen(true);
        ASSERT_TRUE(waitUntil([&] { return drawer.DGetDrawerOpened() == 1; })) << c.what;

        // The reminder tone opens the tone device: then the wait is under way.
        const int watch = inotify_init1(IN_CLOEXEC);
        ASSERT_GE(watch, 0);
        ASSERT_GE(inotify_add_watch(watch, dir.file("tty10").c_str(), IN_OPEN), 0);
        std::atomic<long> waited{-1};
        std::thread waiter([&] { waited = drawer.DWaitForDrawerClose(0, 1000, 100, 1500); });
        pollfd toneOpened{watch, POLLIN, 0};
        EXPECT_EQ(poll(&toneOpened, 1, 20000), 1) << c.what;
        ::close(watch);

        if (c.release) {
            drawer.DReleaseResource();
            EXPECT_EQ(drawer.DGetState(), 0) << c.what;
        } else {
            EXPECT_EQ(drawer.DClose(), 0) << c.what;
        }
        waiter.join();
        EXPECT_EQ(waited.load(), 101) << c.what;
        EXPECT_TRUE(p.sim.waitDisconnected(kWait)) << c.what;
        drawer.DReleaseResource();
        p.sim.setDrawerOpen(false);
    }
}

struct WaitingThread {
    const DrawerApi* drawer;
    std::atomic<bool> ready{false};
    std::atomic<bool> go{false};
    long result = -1;
};

void* waitForDrawerClose(void* arg)
{
    WaitingThread* w = static_cast<WaitingThread*>(arg);
    // The host's cancellation is held back until the thread is in the
    // library, and takes effect at the first point there that allows it.
    pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, nullptr);
    w->ready = true;
    while (!w->go.load())
        std::this_thread::yield();
    pthread_setcancelstate(PTHREAD_CANCEL_ENABLE, nullptr);
    w->result = w->drawer->DWaitForDrawerClose(60000, 1000, 100, 1500);
    return nullptr;
}

// The host ends a thread of its own while it waits inside an export. The
// thread ends; the drawer it was waiting on can still be closed, released
// and opened again.
TEST_F(Frame, AThreadEndedInsideAnExport)
{
    TcpPrinter p("127.0.0.249");
    readyDrawer(p);
    p.sim.setDrawerOpen(true);
    ASSERT_TRUE(waitUntil([&] { return drawer.DGetDrawerOpened() == 1; }));

    WaitingThread w;
    w.drawer = &drawer;
    pthread_t thread;
    ASSERT_EQ(pthread_create(&thread, nullptr, waitForDrawerClose, &w), 0);
    ASSERT_TRUE(waitUntil([&] { return w.ready.load(); }));
    ASSERT_EQ(pthread_cancel(thread), 0);
    w.go = true;
    void* exitValue = nullptr;
    ASSERT_EQ(pthread_join(thread, &exitValue), 0);
    EXPECT_EQ(exitValue, PTHREAD_CANCELED);
    EXPECT_EQ(w.result, -1);

    EXPECT_EQ(drawer.DClose(), 0);
    drawer.DReleaseResource();
    EXPECT_TRUE(p.sim.waitDisconnected(kWait));
    p.sim.setDrawerOpen(false);
    readyDrawer(p);
    EXPECT_EQ(drawer.DClose(), 0);
}

} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
