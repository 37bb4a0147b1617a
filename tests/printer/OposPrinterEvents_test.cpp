// The printer's own event records: what their disposal does.
#include <gtest/gtest.h>

#include <thread>

#include "OposPrinter.h"
#include "OposPrinterErrorEvent.h"
#include "OposPrinterStatusEvent_Idle.h"

namespace {

TEST(PrinterEvents, IdleEventClearsFlagWhenIdleWhenDisposedOf)
{
    std::atomic<int> flagWhenIdle{1};
    OposPrinterStatusEvent_Idle* e = new OposPrinterStatusEvent_Idle(&flagWhenIdle);
    EXPECT_EQ(e->EventType(), mutil::EVT_STATUS_UPDATE);
    EXPECT_EQ(e->data, 1001);
    EXPECT_EQ(e->ToString(), L"StatusEvent - Data 1001");
    e->DeleteEvent();
    EXPECT_EQ(flagWhenIdle.load(), 0);
}

TEST(PrinterEvents, ErrorEventSignalsItsOwnerInsteadOfGoing)
{
    OposPrinterErrorEvent e(114, 203, mutil::JPOS_EL_OUTPUT);
    EXPECT_EQ(e.EventType(), mutil::EVT_ERROR);
    EXPECT_EQ(e.errorResponse, mutil::JPOS_ER_CLEAR);
    EXPECT_EQ(e.ToString(), L"ErrorEvent - RC 114, RCExt 203, Locus 1, Response 12");
    EXPECT_EQ(e.delivered.Wait(0), 0);

    // Disposed of on another thread, as the event queue does; the owner's
    // wait ends and the record is still its own.
    std::thread queue([&e] {
        e.errorResponse = mutil::JPOS_ER_RETRY;
        e.DeleteEvent();
    });
    EXPECT_EQ(e.delivered.Wait(30000), 2);
    queue.join();
    EXPECT_EQ(e.errorResponse, mutil::JPOS_ER_RETRY);
}

} // namespace
