#pragma once

// A printer driven through the loaded library as the host drives it, against
// a simulated network printer: the fixture of host-side output tests, and
// the byte helpers their expectations are written with. Header only, for
// tests that link the printer simulator.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <initializer_list>
#include <string>
#include <thread>
#include <vector>

#include "BmpPicture.h"
#include "MPaths.h"
#include "PrinterSimulator.h"
#include "RecordingHost.h"
#include "SimBytes.h"
#include "TcpPrinter.h"
#include "TempDir.h"
#include "TestHost.h"

namespace upostest {

namespace wire {

using psim::Bytes;

const size_t kNone = static_cast<size_t>(-1);

inline Bytes hex(const std::string& text)
{
    return psim::hexBytes(text);
}

inline Bytes ascii(const std::string& s)
{
    return Bytes(s.begin(), s.end());
}

inline Bytes cat(std::initializer_list<Bytes> parts)
{
    return psim::concat(parts);
}

inline Bytes repeat(size_t n, std::uint8_t b)
{
    return Bytes(n, b);
}

// The poller's real-time status requests come at any moment; they are not
// part of what an output method sends.
inline Bytes withoutPolls(const Bytes& in)
{
    Bytes out;
    for (size_t i = 0; i < in.size();) {
        if (i + 2 < in.size() && in[i] == 0x10 && in[i + 1] == 0x04 && in[i + 2] == 0x01) {
            i += 3;
            continue;
        }
        out.push_back(in[i++]);
    }
    return out;
}

inline size_t findIn(const Bytes& in, const Bytes& what, size_t from = 0)
{
    if (what.empty() || in.size() < what.size())
        return kNone;
    for (size_t i = from; i + what.size() <= in.size(); ++i)
        if (std::equal(what.begin(), what.end(), in.begin() + static_cast<long>(i)))
            return i;
    return kNone;
}

inline size_t countOf(const Bytes& in, const Bytes& what)
{
    size_t n = 0;
    for (size_t at = findIn(in, what); at != kNone; at = findIn(in, what, at + 1))
        ++n;
    return n;
}

// Receipt models in font A: the base print mode that starts every parsed
// request, and the printer settings of the standard configuration (code
// page 437, 42 characters, 30 dots line spacing, upright).
inline Bytes baseMode()
{
    return hex("1B 21 00 1D 42 00 1B 72 00");
}
inline Bytes settings(bool upsideDown = false)
{
    return cat({hex("1B 3D 01 1B 4A 00 1B 61 00 1B 74 00 1B 21 00 1D 42 00 1B 72 00 1B 7B"),
                hex(upsideDown ? "01" : "00"), hex("1B 33 1E")});
}
inline Bytes ack()
{
    return hex("1D 72 01");
}

} // namespace wire

class HostPrinterTest : public ::testing::Test {
protected:
    using Bytes = psim::Bytes;
    using Ms = std::chrono::milliseconds;

    static constexpr int kWaitMs = 20000;

    void SetUp() override
    {
        ASSERT_TRUE(host.loaded()) << host.error();
        host.setPath(mutil::MPaths::SystemFolder, dir.path() + "/");
        host.registerPrinterCallbacks(recorder);
    }

    void TearDown() override
    {
        host.release();
        removeClaimSemaphores(dir.path());
        host.resetPaths();
    }

    static std::wstring wide(const std::string& s) { return std::wstring(s.begin(), s.end()); }

    // A network printer of the model at the simulator's address.
    static HostConfig configFor(const TcpPrinter& p, const std::wstring& model = L"OLM-Sarik")
    {
        return ethernetPrinterConfig(model, wide(p.address));
    }

    // Open, power reporting on, claim and enable; the enable's own status
    // events and bytes are forgotten. The printer has answered the enable's
    // status check, so it holds everything sent before; enableEnd is what
    // the enable writes after that check (the mark feed set-up), waited for
    // before it is forgotten.
    void ready(TcpPrinter& p, HostConfig c, const Bytes& enableEnd = Bytes())
    {
        ASSERT_EQ(host.open(L"Ptr", c), 0);
        set("CSetPowerNotify", 1);
        ASSERT_EQ(host.fn<long (*)(long)>("CClaimDevice")(3000), 0);
        set("CSetDeviceEnabled", 1);
        ASSERT_EQ(get("CGetResultCode"), 0);
        ASSERT_TRUE(recorder.waitFor(3));
        if (!enableEnd.empty()) {
            ASSERT_TRUE(p.sim.waitFor(enableEnd, Ms(kWaitMs)));
        }
        recorder.clear();
        p.sim.clearReceived();
    }

    long get(const char* name) const { return host.fn<long (*)()>(name)(); }
    long set(const char* name, long value) const { return host.fn<long (*)(long)>(name)(value); }
    long call(const char* name) const { return host.fn<long (*)()>(name)(); }
    long call(const char* name, long a) const { return host.fn<long (*)(long)>(name)(a); }
    long call(const char* name, long a, long b) const { return host.fn<long (*)(long, long)>(name)(a, b); }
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

    // Bitmaps: halftoned by threshold through the halftoning library built
    // beside the library under test.
    void useHalftoning(HostConfig& c) const
    {
        host.setPath(mutil::MPaths::HalftoneLibrary, std::string(UPOS_TEST_LIB_DIR) + "/libTarvash.so");
        c.set(L"OptionDefaultBmpHalftoneProcMethod", L"0:Threshold");
    }
    // A picture written into the test's folder; its wide name.
    std::wstring bitmapFile(const std::string& name, const BmpBytes& bytes) const
    {
        const std::string path = dir.file(name);
        EXPECT_TRUE(BmpSpec::writeFile(path, bytes)) << path;
        return wide(path);
    }
    long printBitmap(const std::wstring& name, long width = -11, long alignment = -1) const
    {
        std::wstring copy = name;
        return host.fn<long (*)(long, wchar_t*, long, long)>("CPrintBitmap")(2, &copy[0], width, alignment);
    }
    long setBitmap(long number, const std::wstring& name, long width = -11, long alignment = -1) const
    {
        std::wstring copy = name;
        return host.fn<long (*)(long, long, wchar_t*, long, long)>("CSetBitmap")(number, 2, &copy[0], width,
                                                                                 alignment);
    }

    std::vector<long> values(RecordingHost::Kind kind) const
    {
        std::vector<long> v;
        for (const RecordingHost::Call& c : recorder.calls())
            if (c.kind == kind)
                v.push_back(c.value);
        return v;
    }

    // Waits until the host saw a callback of this kind with this value
    // (status, output ID or result code).
    bool waitCallback(RecordingHost::Kind kind, long value) const
    {
        const auto end = std::chrono::steady_clock::now() + Ms(kWaitMs);
        while (std::chrono::steady_clock::now() < end) {
            for (long v : values(kind))
                if (v == value)
                    return true;
            std::this_thread::sleep_for(Ms(10));
        }
        return false;
    }
    bool waitStatus(long value) const { return waitCallback(RecordingHost::StatusUpdate, value); }

    TestHost host;
    TempDir dir{"upos-host"};
    RecordingHost recorder{0};
};

} // namespace upostest
