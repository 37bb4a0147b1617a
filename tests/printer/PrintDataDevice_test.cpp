// Logos and parsing on a printer that is really open, claimed and enabled
// against the printer simulator over loopback TCP: SetLogo's checks, and
// that storing and parsing write nothing to the printer.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

#include "MData.h"
#include "MOposException.h"
#include "MPaths.h"
#include "OposPrinter.h"
#include "PrintDataTestSupport.h"
#include "PrinterSimulator.h"
#include "PrinterTestConfig.h"
#include "ReadyService.h"
#include "SimTcpServer.h"
#include "TempDir.h"

using namespace printdata_test;

namespace {

// Each test gets a simulator behind a loopback server and a printer opened, claimed and enabled
// against it. Tests call the printer's methods and then compare what the printer holds with the
// bytes the simulator received. SetUp has to run in the order shown, and TearDown undoes it from
// the printer's end.
class ReadyPrinter : public ::testing::Test {
protected:
    void SetUp() override
    {
        mutil::MPaths::set(mutil::MPaths::SystemFolder, dir.path() + "/");
        // A fatal check inside a helper only leaves that helper; the wrapper makes SetUp stop too,
        // so no printer is opened without a server.
        ASSERT_NO_FATAL_FAILURE(upostest::serveOn(sim, server, "127.0.0.242"));
        upostest::HostConfig c = upostest::receiptConfig(L"OLM-Orvel", L"127.0.0.242");
        ASSERT_NO_FATAL_FAILURE(upostest::openClaimEnable(*printer, c, L"LogoPtr", events));
    }

    void TearDown() override
    {
        // The service is closed while the server still exists, so that the printer does not lose
        // its peer first.
        upostest::closeService(printer, dir);
        server.reset();
    }

    long setLogo(long location, const std::wstring& text)
    {
        // The call takes a writable pointer, hence the copy. Empty text goes in as a null pointer
        // with length 0, and a result never written stays -1.
        std::wstring data = text;
        long r = -1;
        printer->SetLogo(location, data.empty() ? nullptr : &data[0], static_cast<long>(data.size()), &r);
        return r;
    }

    upostest::TempDir dir{"upos-ptr-logo"};
    psim::PrinterSimulator sim{psim::Family::Receipt};
    std::unique_ptr<psim::SimTcpServer> server;
    __EventStruct events{nullptr, nullptr, nullptr};
    std::unique_ptr<OposPrinter> printer{new OposPrinter()};
};

TEST_F(ReadyPrinter, LogosAreStoredAndPrintedByTheParserWithoutDeviceOutput)
{
    ASSERT_EQ(printer->DeviceEnabled.load(), 1);
    // Bytes sent while enabling are left out of the later comparison.
    const size_t before = sim.receivedSize();

    EXPECT_EQ(setLogo(1, L"SHOP\n"), 0);
    EXPECT_EQ(setLogo(2, L"\x1b|cAThanks\n"), 0);
    EXPECT_EQ(setLogo(3, L"never"), 106);
    EXPECT_EQ(printer->images().topLogo(), L"SHOP\n");
    EXPECT_EQ(printer->images().bottomLogo(), L"\x1b|cAThanks\n");

    mutil::MBufClassRef<mutil::MByteBuffer> data = printer->convertData(L"\x1b|tLitem\n\x1b|bL");
    PrintData record;
    printer->parseData(true, data.ref(), record);
    mutil::MByteBuffer all;
    for (auto& b : record.data)
        all.append(b.ref());
    // The centred logo has 6 characters on a line of 42, so (42 - 6) / 2 = 18 blanks precede it.
    EXPECT_EQ(hex(all), cat({"1B 21 00 1D 42 00 1B 72 00", hex(std::string("SHOP\nitem\n")), times(18, "20"),
                             hex(std::string("Thanks\n"))}));

    // Parsing and storing logos are no printer output; at most a status poll
    // went out meanwhile.
    psim::Bytes sent = sim.received(before);
    for (size_t i = 0; i + 2 < sent.size(); i += 3)
        EXPECT_EQ(psim::toHex(sent, i, 3), "10 04 01");
    // The loop passes over one or two trailing bytes; this catches them.
    EXPECT_EQ(sent.size() % 3, 0u);
}

TEST_F(ReadyPrinter, SelfReferringLogoPrintsABoundedLine)
{
    EXPECT_EQ(setLogo(1, L"A\x1b|tL"), 0);
    std::wstring data = L"\x1b|tL\n";
    long r = -1;
    printer->PrintNormal(2, &data[0], static_cast<long>(data.size()), &r);
    EXPECT_EQ(r, 0);
    // One "A" per expansion allowed, wrapped at 42 characters.
    const int n = MData::MaxLogoExpansions;
    // This holds for a limit from 43 to 84, where the text wraps exactly once.
    const std::string line = cat({times(42, "41"), "0A", times(n - 42, "41"), "0A"});
    EXPECT_TRUE(sim.waitFor(psim::SimPattern::hex(line), std::chrono::milliseconds(20000)))
        << psim::toHex(sim.received());
}

TEST_F(ReadyPrinter, DisabledPrinterRefusesLogos)
{
    try {
        printer->setDeviceEnabled(0);
    } catch (mutil::MException* e) {
        // The exception is thrown by pointer and owned here; it is freed first because FAIL
        // returns.
        delete e;
        FAIL() << "disable failed";
    }
    EXPECT_EQ(setLogo(1, L"x"), 105);
    EXPECT_TRUE(printer->images().topLogo().empty());
}

} // namespace
