#pragma once

// A printer service brought up against the printer simulator the way its
// tests need it: the simulator's server on its loopback address, the
// service opened, claimed and enabled. Header only; call the set-ups inside
// ASSERT_NO_FATAL_FAILURE, since they stop at the first failure.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

#include "MException.h"
#include "MPaths.h"
#include "OposPrinter.h"
#include "PrinterSimulator.h"
#include "RecordingHost.h"
#include "SimTcpServer.h"
#include "TempDir.h"
#include "TestHost.h"

namespace upostest {

// The simulator served on address, port 9100. Another run may still hold
// the address for a moment.
inline void serveOn(psim::PrinterSimulator& sim, std::unique_ptr<psim::SimTcpServer>& server,
                    const std::string& address)
{
    for (int i = 0; !server; ++i) {
        try {
            server.reset(new psim::SimTcpServer(sim, address));
        } catch (const std::runtime_error&) {
            ASSERT_LT(i, 600);
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
        }
    }
}

// Open as name, claim and enable without a host to report to; an enable
// that throws fails the test.
inline void openClaimEnable(OposPrinter& printer, HostConfig c, const std::wstring& name, __EventStruct& events)
{
    std::wstring copy = name;
    wchar_t cls[] = L"POSPrinter";
    long r = -1;
    printer.OpenService(cls, &copy[0], &events, &r, c.pairs(), c.count());
    ASSERT_EQ(r, 0);
    printer.ClaimDevice(10000, &r);
    ASSERT_EQ(r, 0);
    try {
        printer.setDeviceEnabled(1);
    } catch (mutil::MException* e) {
        delete e;
        FAIL() << "enable failed";
    }
}

// A new service, opened as name with the host's events, power reporting
// on, claimed and enabled through the property setters; the enable's own
// status events (three) are awaited.
inline void openForHost(std::unique_ptr<OposPrinter>& printer, HostConfig c, const std::wstring& name,
                        RecordingHost& host)
{
    std::wstring cls = L"POSPrinter";
    std::wstring copy = name;
    long r = -1;
    printer.reset(new OposPrinter());
    printer->OpenService(&cls[0], &copy[0], host.events(), &r, c.pairs(), c.count());
    ASSERT_EQ(r, 0);
    printer->SetPropertyNumber(13, 1); // PowerNotify
    printer->ClaimDevice(3000, &r);
    ASSERT_EQ(r, 0);
    printer->SetPropertyNumber(3, 1); // DeviceEnabled
    ASSERT_EQ(printer->ResultCode.load(), 0);
    ASSERT_TRUE(host.waitFor(3));
}

// The service, if there is one, closed and gone; then the test's claim
// locks and paths.
inline void closeService(std::unique_ptr<OposPrinter>& printer, const TempDir& dir)
{
    if (printer) {
        long r = -1;
        printer->Close(&r);
        printer.reset();
    }
    removeClaimSemaphores(dir.path());
    mutil::MPaths::reset();
}

} // namespace upostest
