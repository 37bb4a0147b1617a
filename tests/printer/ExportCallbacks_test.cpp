// The callback record of the printer's exported frame: the host's callbacks
// are taken into it at each COpen, the service reads them at each
// delivery. Events are queued on the service directly, as status
// processing would queue them.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "JPOSSOFrame.h"
#include "MOposEventMgr.h"
#include "MPaths.h"
#include "OposPrinter.h"
#include "RecordingHost.h"
#include "TempDir.h"
#include "TestHost.h"
#include "uposdevice.h"

namespace {

class ExportCallbacks : public ::testing::Test {
protected:
    void SetUp() override { mutil::MPaths::set(mutil::MPaths::SystemFolder, dir.path() + "/"); }
    void TearDown() override
    {
        CReleaseResource();
        upostest::removeClaimSemaphores(dir.path());
        mutil::MPaths::reset();
    }

    void registerCallbacks(upostest::RecordingHost& host)
    {
        __EventStruct* e = host.events();
        CSueWithCallback(e->Sue);
        COceWithCallback(e->Oce);
        CEeWithCallback(e->Ee);
    }

    long open()
    {
        upostest::HostConfig c = upostest::ethernetPrinterConfig(L"OLM-Orvel", L"127.0.0.108");
        std::wstring name = L"Cb";
        return COpen(&name[0], c.pairs(), c.count());
    }

    // One status event through the open printer, delivered as if claimed.
    void deliver(int value)
    {
        OposPrinter* p = m_printer.peek();
        ASSERT_NE(p, nullptr);
        p->eventManager.UpdateEventState(mutil::MOposEventManager::condNotAcquired, 0);
        p->eventManager.AddEvent(new mutil::MOposStatusEvent(value));
    }

    upostest::TempDir dir{"upos-export-cb"};
};

TEST_F(ExportCallbacks, TakenAtOpen)
{
    upostest::RecordingHost first(0);
    upostest::RecordingHost later(1);
    registerCallbacks(first);
    ASSERT_EQ(open(), 0);
    EXPECT_EQ(m_printer.peek()->eventStruct, &eventStructPrinter);

    deliver(26);
    ASSERT_TRUE(first.waitFor(1));
    EXPECT_EQ(first.calls()[0].kind, upostest::RecordingHost::StatusUpdate);
    EXPECT_EQ(first.calls()[0].value, 26);

    // Registered after the open: not used until the next open.
    registerCallbacks(later);
    deliver(12);
    ASSERT_TRUE(first.waitFor(2));
    EXPECT_EQ(first.calls()[1].value, 12);
    EXPECT_TRUE(later.staysAt(0, 200));

    // The release keeps the slots: the next open takes the later ones.
    CReleaseResource();
    EXPECT_EQ(m_printer.peek(), nullptr);
    ASSERT_EQ(open(), 0);
    deliver(2001);
    ASSERT_TRUE(later.waitFor(1));
    EXPECT_EQ(later.calls()[0].value, 2001);
    EXPECT_TRUE(first.staysAt(2, 200));
    // Before the recorders go: the event thread may still be in a callback.
    CReleaseResource();
}

TEST_F(ExportCallbacks, UnregisteredCallbacksAreSkipped)
{
    CSueWithCallback(nullptr);
    COceWithCallback(nullptr);
    CEeWithCallback(nullptr);
    ASSERT_EQ(open(), 0);
    deliver(24);
    upostest::RecordingHost host(2);
    registerCallbacks(host);
    // A later delivery still reaches nobody, and nothing crashes.
    deliver(25);
    for (int i = 0; i < 1000 && m_printer.peek()->eventManager.GetQueueLength() > 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(m_printer.peek()->eventManager.GetQueueLength(), 0);
    CReleaseResource();
    EXPECT_EQ(host.count(), 0u);
}

TEST_F(ExportCallbacks, SecondOpenKeepsOnePrinterObject)
{
    ASSERT_EQ(open(), 0);
    OposPrinter* first = m_printer.peek();
    ASSERT_EQ(open(), 0);
    ASSERT_NE(m_printer.peek(), nullptr);
    EXPECT_EQ(m_printer.peek()->opened.load(), 1);
    (void)first;
    CReleaseResource();
    CReleaseResource();
    EXPECT_EQ(m_printer.peek(), nullptr);
    EXPECT_EQ(CGetOpenResult(), 0);
}

} // namespace
