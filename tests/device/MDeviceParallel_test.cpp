// A shared device on the parallel transport, on a pseudo-terminal that
// stands in for the printer device: nothing the printer says is dropped,
// however the bytes fall into reads.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "DeviceTestService.h"
#include "MConfigData.h"
#include "MDevice.h"
#include "MPaths.h"
#include "ModelConstants.h"
#include "ModelRegistry.h"
#include "PrinterSimulator.h"
#include "SimPty.h"
#include "SyncedModels.h"
#include "TempDir.h"

using psim::SimPattern;
using upostest::DeviceTestService;

namespace {

psim::Bytes hex(const char* text)
{
    return psim::hexBytes(text);
}

} // namespace

// The settings reads at open take one attempt each on this port, so their
// replies come in later reads, where they may meet a status message. Every
// byte of such a read is input: the status message is decoded.
TEST(ParallelDevice, RepliesAndAStatusMessageInOneReadAreAllHandedOn)
{
    upostest::TempDir dir("upos-lpdev");
    mutil::MPaths::set(mutil::MPaths::ParallelDevice, dir.path() + "/lp%d");
    {
        psim::PrinterSimulator sim;
        // The stored paper width and the printer's status in one write.
        sim.setReply("width-and-status", SimPattern::hex("1B 6A 66"), psim::concat({hex("50 00"), hex("14 00 00 00")}));
        psim::SimPty pty(sim, dir.file("lp0"));

        ModelInfo* m = upostest::receiptModel();
        mutil::MConfigData config;
        config.add(L"IOType", L"Parallel", 1);
        config.add(L"IOPort", L"1", 1);
        DeviceTestService printer(m, DeviceTestService::AsPrinter);
        printer.setReinit(false);
        MDevice* dev = printer.attach(L"LpDev", &config);
        dev->acquireDevice(0);
        const int word = printer.waitWord([](int) { return true; }, 20000);
        EXPECT_NE(word, -1) << "no status reached the service";
        if (word != -1) {
            EXPECT_EQ(word & (STS_COVER_OPEN | STS_PAPER_EMPTY | STS_OFFLINE), 0);
        }
        dev->relinquishDevice(0);
        printer.detach();
    }
    mutil::MPaths::reset();
}
