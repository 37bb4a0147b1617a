#pragma once

// The library loaded as the host loads it, with its system folder in a
// test folder of its own and the printer callbacks recorded: the base of
// the host-side printer fixtures. Header only, for tests that load the
// testing library and link the printer simulator.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "BmpPicture.h"
#include "BmpSpec.h"
#include "MPaths.h"
#include "RecordingHost.h"
#include "TcpPrinter.h"
#include "TempDir.h"
#include "TestHost.h"

namespace upostest {

class HostFixture : public ::testing::Test {
protected:
    // folder: the prefix of the test folder, which tells whose it is.
    explicit HostFixture(const char* folder) : dir(folder) {}

    using Ms = std::chrono::milliseconds;
    // How long a wait for the printer or a callback may take.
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

    long get(const char* name) const { return host.fn<long (*)()>(name)(); }
    long set(const char* name, long value) const { return host.fn<long (*)(long)>(name)(value); }
    std::string text(const char* name) const { return host.fn<char* (*)()>(name)(); }
    long call(const char* name) const { return host.fn<long (*)()>(name)(); }
    long call(const char* name, long a) const { return host.fn<long (*)(long)>(name)(a); }
    long call(const char* name, long a, long b) const { return host.fn<long (*)(long, long)>(name)(a, b); }

    // A picture written into the test's folder; its wide name.
    std::wstring bitmapFile(const std::string& name, const BmpBytes& bytes) const
    {
        const std::string path = dir.file(name);
        EXPECT_TRUE(BmpSpec::writeFile(path, bytes)) << path;
        return wide(path);
    }
    // A picture file on the receipt station.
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

    // Open, power reporting on (powerNotify), claim and enable; waits for
    // the enable's own status events (three with power reporting, two
    // without) and, where given, for enableEnd, the last bytes the enable
    // writes; then forgets the events and the bytes sent so far.
    void openClaimEnable(TcpPrinter& p, HostConfig c, bool powerNotify, long claimMs = 3000,
                         const psim::Bytes& enableEnd = psim::Bytes())
    {
        ASSERT_EQ(host.open(L"Ptr", c), 0);
        if (powerNotify)
            set("CSetPowerNotify", 1);
        ASSERT_EQ(call("CClaimDevice", claimMs), 0);
        set("CSetDeviceEnabled", 1);
        ASSERT_EQ(get("CGetResultCode"), 0);
        ASSERT_TRUE(recorder.waitFor(powerNotify ? 3 : 2));
        if (!enableEnd.empty()) {
            ASSERT_TRUE(p.sim.waitFor(enableEnd, Ms(kWaitMs)));
        }
        recorder.clear();
        p.sim.clearReceived();
    }

    // The values of the callbacks of this kind the host saw so far.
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
    TempDir dir;
    RecordingHost recorder{0};
};

} // namespace upostest
