#pragma once

// A printer driven through the loaded library as the host drives it, against
// a simulated network printer: the fixture of host-side output tests. Header
// only, for tests that link the printer simulator.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "BmpPicture.h"
#include "HostFixture.h"
#include "HostWire.h"
#include "MPaths.h"
#include "PrinterSimulator.h"
#include "RecordingHost.h"
#include "TcpPrinter.h"
#include "TempDir.h"
#include "TestHost.h"

namespace upostest {

class HostPrinterTest : public HostFixture {
protected:
    using Bytes = psim::Bytes;
    HostPrinterTest() : HostFixture("upos-host") {}

    // A network printer of the model at the simulator's address.
    static HostConfig configFor(const TcpPrinter& p, const std::wstring& model = L"OLM-Sarik")
    {
        return ethernetPrinterConfig(model, wide(p.address));
    }
    // The same with synchronous output without acknowledgements, so that
    // the wire holds only what the methods send.
    static HostConfig syncConfigFor(const TcpPrinter& p, const std::wstring& model = L"OLM-Sarik")
    {
        HostConfig c = configFor(p, model);
        c.set(L"OptionAsyncBlockSize", L"0");
        return c;
    }

    // Open, power reporting on, claim and enable; the enable's own status
    // events and bytes are forgotten. The printer has answered the enable's
    // status check, so it holds everything sent before; enableEnd is what
    // the enable writes after that check (the mark feed set-up), waited for
    // before it is forgotten.
    void ready(TcpPrinter& p, HostConfig c, const Bytes& enableEnd = Bytes())
    {
        openClaimEnable(p, c, true, 3000, enableEnd);
    }

    // A function taking a station and wide text with its length.
    long callText(const char* name, const std::wstring& data, long station = 2) const
    {
        std::wstring copy = data;
        return host.fn<long (*)(long, wchar_t*, long)>(name)(station, copy.empty() ? nullptr : &copy[0],
                                                               static_cast<long>(copy.size()));
    }
    long print(const std::wstring& data, long station = 2) const { return callText("CPrintNormal", data, station); }

    // What the printer received since from, without the status polls.
    Bytes receivedSince(const TcpPrinter& p, size_t from) const { return wire::withoutPolls(p.sim.received(from)); }

    // What the printer received since from, up to a marker print that goes
    // out behind it: everything the calls before sent, and nothing that
    // could still come. settingsBefore tells whether the marker print had
    // to send the (upright) printer settings first. Needs synchronous
    // output, and no rotation that would collect the marker.
    Bytes sentBefore(TcpPrinter& p, size_t from, bool* settingsBefore = nullptr)
    {
        const Bytes marker = wire::ascii("\x7e\x7e\n");
        EXPECT_EQ(print(L"~~\n"), 0) << "marker print";
        EXPECT_TRUE(p.sim.waitFor(marker, Ms(kWaitMs), from)) << "marker print";
        Bytes got = wire::withoutPolls(p.sim.received(from));
        const size_t end = wire::findIn(got, marker);
        if (end == wire::kNone)
            return got;
        got.resize(end);
        const Bytes base = wire::baseMode();
        if (got.size() >= base.size() &&
            std::equal(base.begin(), base.end(), got.end() - static_cast<long>(base.size())))
            got.resize(got.size() - base.size());
        bool hadSettings = false;
        const Bytes upright = wire::settings(false);
        if (got.size() >= upright.size() &&
            std::equal(upright.begin(), upright.end(), got.end() - static_cast<long>(upright.size()))) {
            got.resize(got.size() - upright.size());
            hadSettings = true;
        }
        if (settingsBefore)
            *settingsBefore = hadSettings;
        return got;
    }

    // Prints once, so that the settings of the open are out of the way.
    void settled(TcpPrinter& p) { sentBefore(p, p.sim.receivedSize()); }
    // The cover opened or closed, and the status event of it awaited.
    void coverOpen(TcpPrinter& p, bool open)
    {
        recorder.clear();
        p.sim.setCoverOpen(open);
        p.sim.pushStatus();
        ASSERT_TRUE(waitStatus(open ? 11 : 2001));
    }

    // Bitmaps: halftoned by threshold through the halftoning library built
    // beside the library under test.
    void useHalftoning(HostConfig& c) const
    {
        host.setPath(mutil::MPaths::HalftoneLibrary, std::string(UPOS_TEST_LIB_DIR) + "/libTarvash.so");
        c.set(L"OptionDefaultBmpHalftoneProcMethod", L"0:Threshold");
    }

};

} // namespace upostest
