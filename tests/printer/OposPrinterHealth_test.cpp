// The health check on a printer service that is open, claimed and enabled
// against the printer simulator over loopback TCP: its receipt inside a
// transaction, its closing status check with and without FastSynch, and a
// call without a result pointer.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

#include "MOposException.h"
#include "MPaths.h"
#include "OposPrinter.h"
#include "HostWire.h"
#include "PrintDataTestSupport.h"
#include "PrinterSimulator.h"
#include "PrinterTestConfig.h"
#include "ReadyService.h"
#include "TcpPrinter.h"
#include "TempDir.h"

using namespace printdata_test;
using Ms = std::chrono::milliseconds;

namespace {

const Ms kWait(20000);

// Without the status polls, which come at any moment.
using upostest::wire::withoutPolls;

size_t count(const psim::Bytes& in, const std::string& hexText)
{
    const psim::Bytes what = psim::hexBytes(hexText);
    size_t n = 0;
    for (size_t i = 0; i + what.size() <= in.size(); ++i)
        if (std::equal(what.begin(), what.end(), in.begin() + i))
            ++n;
    return n;
}

class HealthOnDevice : public ::testing::Test {
protected:
    void TearDown() override { upostest::closeService(printer, dir); }

    void ready(upostest::HostConfig c)
    {
        mutil::MPaths::set(mutil::MPaths::SystemFolder, dir.path() + "/");
        ASSERT_NO_FATAL_FAILURE(upostest::openClaimEnable(*printer, c, L"HealthPtr", events));
        // The enable's own exchange is over once its status polls are.
        p.sim.clearReceived();
    }

    long checkHealth(long level)
    {
        long r = -1;
        EXPECT_EQ(printer->CheckHealth(level, &r), 0);
        EXPECT_EQ(r, printer->ResultCode.load());
        return r;
    }

    upostest::TempDir dir{"upos-ptr-health"};
    upostest::TcpPrinter p{"127.0.20.10"};
    __EventStruct events{nullptr, nullptr, nullptr};
    std::unique_ptr<OposPrinter> printer{new OposPrinter()};
};

TEST_F(HealthOnDevice, ReceiptInsideATransactionJoinsIt)
{
    ready(upostest::receiptConfig(L"OLM-Sarik", L"127.0.20.10"));
    // The transaction state as a begun transaction leaves it.
    printer->transaction().begin(0, mutil::MBufClassRef<mutil::MByteBuffer>());
    EXPECT_EQ(checkHealth(2), 0);
    EXPECT_EQ(printer->CheckHealthText, L"Successful");
    // Nothing of the receipt went out; FastSynch's closing check did.
    const psim::Bytes during = withoutPolls(p.sim.received());
    EXPECT_EQ(psim::toHex(during), "1D 72 01");
    ASSERT_TRUE(printer->transaction().collected() != nullptr);
    EXPECT_FALSE(printer->transaction().collected()->data.empty());

    // The end of the transaction prints what it collected.
    mutil::MClassRef<PrintData> collected = printer->transaction().end();
    try {
        printer->printOrEnqueue(0, collected.ptr());
    } catch (mutil::MOposException* e) {
        ADD_FAILURE() << "transaction print failed: " << e->GetErrorCode();
        delete e;
    }
    EXPECT_TRUE(p.sim.waitFor(psim::SimPattern(psim::Bytes{'O', 'L', 'M', '-', 'S', 'a', 'r', 'i', 'k'}), kWait));
    EXPECT_TRUE(p.sim.waitFor(psim::SimPattern::hex("1B 64 04 1D 56 00"), kWait));
}

TEST_F(HealthOnDevice, OneClosingCheckWithOrWithoutFastSynch)
{
    // Without FastSynch the synchronous print checks the status itself; the
    // health check adds no second request.
    ready(upostest::receiptConfig(L"OLM-Sarik", L"127.0.20.10").set(L"FastSynch", L"False"));
    EXPECT_EQ(checkHealth(2), 0);
    const psim::Bytes sent = withoutPolls(p.sim.received());
    EXPECT_EQ(count(sent, "1D 72 01"), 1u);
    EXPECT_EQ(psim::toHex(sent, sent.size() - 9, 9), "1B 64 04 1D 56 00 1D 72 01");
}

TEST_F(HealthOnDevice, NullResultPointerKeepsTheLastOutcome)
{
    ready(upostest::receiptConfig(L"OLM-Sarik", L"127.0.20.10"));
    EXPECT_EQ(printer->CheckHealthText, L"CheckHealth has not run");
    EXPECT_EQ(printer->CheckHealth(1, nullptr), 0);
    EXPECT_EQ(printer->ResultCode.load(), 106);
    EXPECT_EQ(printer->CheckHealthText, L"CheckHealth has not run");
    EXPECT_EQ(checkHealth(4), 106);
    EXPECT_EQ(printer->CheckHealth(3, nullptr), 0);
    EXPECT_EQ(printer->CheckHealthText, L"Failed: JPOS_E_ILLEGAL (106/0)");
}

} // namespace
