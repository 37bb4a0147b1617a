// The printer service driven directly where the exported functions cannot
// reach: a close without a result pointer, a claim whose printer is not
// there, status words before any enable, the Idle state check.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "MDevice.h"
#include "MPaths.h"
#include "ModelInfo.h"
#include "OposPrinter.h"
#include "PrinterSimulator.h"
#include "SimTcpServer.h"
#include "PrinterTestConfig.h"
#include "TempDir.h"

namespace {

class PrinterService : public ::testing::Test {
protected:
    void SetUp() override { mutil::MPaths::set(mutil::MPaths::SystemFolder, dir.path() + "/"); }
    void TearDown() override
    {
        printer.reset();
        upostest::removeClaimSemaphores(dir.path());
        mutil::MPaths::reset();
    }

    // Opens on an address where nothing listens: the open does not reach
    // the printer, a claim does.
    void open(const wchar_t* address)
    {
        upostest::HostConfig c = upostest::receiptConfig(L"OLM-Orvel", address);
        std::wstring name = L"Life";
        wchar_t cls[] = L"POSPrinter";
        long r = -1;
        printer->OpenService(cls, &name[0], &events, &r, c.pairs(), c.count());
        ASSERT_EQ(r, 0);
    }

    upostest::TempDir dir{"upos-ptr-life"};
    __EventStruct events{nullptr, nullptr, nullptr};
    std::unique_ptr<OposPrinter> printer{new OposPrinter()};
};

TEST_F(PrinterService, CloseWithoutResultPointerClosesWhole)
{
    open(L"127.0.3.1");
    ASSERT_NE(printer->device, nullptr);
    EXPECT_EQ(printer->Close(nullptr), 0);
    EXPECT_EQ(printer->opened.load(), 0);
    EXPECT_EQ(printer->device, nullptr);
    EXPECT_EQ(printer->ResultCode.load(), 0);
    // Closed for good: the logical name can be opened again.
    open(L"127.0.3.1");
    long r = -1;
    EXPECT_EQ(printer->Close(&r), 0);
    EXPECT_EQ(r, 0);
    // Closing a closed service reports 0 as well.
    r = -1;
    printer->Close(&r);
    EXPECT_EQ(r, 0);
}

TEST_F(PrinterService, ClaimOfAnAbsentPrinterLeavesTheLockFree)
{
    open(L"127.0.3.2");
    long r = -1;
    printer->ClaimDevice(-2, &r);
    EXPECT_EQ(r, 106);
    EXPECT_FALSE(printer->claimTimedOut());

    r = -1;
    printer->ClaimDevice(1000, &r);
    EXPECT_NE(r, 0);
    EXPECT_NE(r, 112);
    EXPECT_EQ(printer->Claimed.load(), 0);
    EXPECT_EQ(printer->isClaimable(), 1);
    r = -1;
    printer->ReleaseDevice(&r);
    EXPECT_EQ(r, 103);
}

TEST_F(PrinterService, StatusBeforeEnableIsNotTakenIn)
{
    open(L"127.0.3.3");
    for (int powerNotify : {0, 1}) {
        printer->PowerNotify = powerNotify;
        int status = STS_COVER_OPEN | STS_PAPER_EMPTY;
        int last = 0;
        EXPECT_EQ(printer->processPrintStatus(status, last), powerNotify ? 0 : 1);
        EXPECT_EQ(printer->status().coverOpen(), 0);
        EXPECT_EQ(printer->status().recEmpty(), 0);
        EXPECT_EQ(printer->eventManager.GetQueueLength(), 0);
    }
}

TEST_F(PrinterService, StatusWordIntoPropertiesAndErrorCode)
{
    open(L"127.0.3.4");
    // As during the enable's own status polls.
    printer->status().setEnabling(1);
    struct Row {
        int status;
        int recEmpty, recNearEnd, coverOpen, extended;
    };
    const Row rows[] = {
        {0, 0, 0, 0, 0},
        {STS_PAPER_EMPTY | STS_PAPER_NEAR_END, 1, 0, 0, 0},
        {STS_PAPER_NEAR_END, 0, 1, 0, 0},
        {STS_COVER_OPEN, 0, 0, 1, 0},
        {STS_UNRECOVERABLE | STS_CUTTER_ERROR, 0, 0, 0, 401},
        {STS_AUTO_RECOVERABLE | STS_CUTTER_ERROR, 0, 0, 0, 402},
        {STS_CUTTER_ERROR, 0, 0, 0, 403},
    };
    for (const Row& r : rows) {
        int status = r.status;
        int last = 0;
        EXPECT_EQ(printer->processPrintStatus(status, last), 1) << r.status;
        EXPECT_EQ(printer->status().recEmpty(), r.recEmpty) << r.status;
        EXPECT_EQ(printer->status().recNearEnd(), r.recNearEnd) << r.status;
        EXPECT_EQ(printer->status().coverOpen(), r.coverOpen) << r.status;
        EXPECT_EQ(printer->status().extendedErrorCode(), r.extended) << r.status;
    }
    // A receipt printer keeps the kiosk conditions clear whatever the bits.
    int status = STS_JAM_PAPER_ERROR | STS_OFFLINE;
    int last = 0;
    printer->processPrintStatus(status, last);
    EXPECT_EQ(printer->status().sueJamPaperError(), 100034);
    EXPECT_EQ(printer->status().suePaperStationJam(), 100036);
}

TEST_F(PrinterService, IdleEventIsQueuedOncePerArming)
{
    open(L"127.0.0.229");
    printer->output().checkState();
    EXPECT_EQ(printer->State.load(), 2);
    EXPECT_EQ(printer->eventManager.GetQueueLength(), 0);

    // Armed, and idle at once.
    printer->output().setFlagWhenIdle(1, true);
    printer->output().checkState();
    printer->output().checkState();
    // Unclaimed, so the event waits in the queue.
    EXPECT_EQ(printer->eventManager.GetQueueLength(), 1);
    EXPECT_EQ(printer->output().flagWhenIdle(), 0);
}

// A host that releases a claimed printer without closing it: the claim lock
// and the device are given back, so the next service claims at once.
TEST_F(PrinterService, ReleaseWithoutCloseGivesTheClaimBack)
{
    psim::PrinterSimulator sim{psim::Family::Receipt};
    psim::SimTcpServer server(sim, "127.0.3.5", 9100, std::chrono::seconds(120));
    open(L"127.0.3.5");
    long r = -1;
    printer->ClaimDevice(10000, &r);
    ASSERT_EQ(r, 0);
    ASSERT_EQ(printer->Claimed.load(), 1);

    printer.reset(new OposPrinter());
    open(L"127.0.3.5");
    r = -1;
    printer->ClaimDevice(0, &r);
    EXPECT_EQ(r, 0);
    EXPECT_EQ(printer->Claimed.load(), 1);
    printer->Close(&r);
    EXPECT_EQ(r, 0);
}

} // namespace
