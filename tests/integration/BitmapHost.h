#pragma once

// A host that prints bitmaps on a simulated network receipt printer through
// the exported functions, with the halftoning library found through the
// path seam. Shared by the bitmap tests and their helper program.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>

#include "BmpPicture.h"
#include "HostFixture.h"
#include "HostWire.h"
#include "MPaths.h"
#include "PrinterSimulator.h"
#include "RecordingHost.h"
#include "TcpPrinter.h"
#include "TempDir.h"
#include "TestHost.h"

namespace bitmaptest {

using psim::Bytes;
using upostest::BmpBytes;
using Ms = std::chrono::milliseconds;

const Ms kWait(20000);

using upostest::wire::cat;
using upostest::wire::findIn;
using upostest::wire::hex;
using upostest::wire::kNone;
using upostest::wire::withoutPolls;

// Fixture A (or B, the same picture) as one dot per pixel on the left: one
// 24-dot band of 8 columns, then the feed up to the line spacing (30 - 24).
const Bytes kRunA = hex("1B 7B 00 1B 2A 21 08 00 80 00 00 80 00 00 80 00 00 80 00 00"
                        " 40 00 00 40 00 00 40 00 00 40 00 00 1B 4A 02");
const Bytes kSpacingFeed = hex("1B 4A 06");
// The settings of the configuration below (code page 437, 42 characters,
// 30 dots line spacing), sent again after every bitmap.
const Bytes kSettings =
    hex("1B 3D 01 1B 4A 00 1B 61 00 1B 74 00 1B 21 00 1D 42 00 1B 72 00 1B 7B 00 1B 33 1E");
const Bytes kBitImage = hex("1B 2A");

class BitmapHost : public upostest::HostFixture {
protected:
    BitmapHost() : HostFixture("upos-bmp") {}

    void SetUp() override
    {
        HostFixture::SetUp();
        if (HasFatalFailure())
            return;
        useLibrary(library());
    }

    static std::string library(const std::string& folder = "")
    {
        return std::string(UPOS_TEST_LIB_DIR) + "/" + (folder.empty() ? "" : folder + "/") + "libTarvash.so";
    }
    void useLibrary(const std::string& path) const { host.setPath(mutil::MPaths::HalftoneLibrary, path); }

    upostest::HostConfig config(const upostest::TcpPrinter& p) const
    {
        upostest::HostConfig c = upostest::ethernetPrinterConfig(L"OLM-Orvel", wide(p.address));
        c.set(L"OptionDefaultCutFormat", L"all in full cut");
        c.set(L"OptionDefaultBmpHalftoneProcMethod", L"0:Threshold");
        c.set(L"OptionRateOfTally", L"24");
        c.set(L"OptionAsyncBlockSize", L"0");
        return c;
    }

    // Open, claim and enable; the enable's own status events are awaited
    // and forgotten.
    void ready(upostest::TcpPrinter& p, upostest::HostConfig c) { openClaimEnable(p, c, true, 1000); }

    // The outcome of CPrintMemoryBitmap, which itself always returns 0.
    long printMemory(const BmpBytes& bytes, long type = 1, long width = -11, long alignment = -1) const
    {
        BmpBytes copy = bytes;
        const long r = host.fn<long (*)(long, char*, long, long, long, long)>("CPrintMemoryBitmap")(
            2, reinterpret_cast<char*>(copy.data()), type, width, alignment, static_cast<long>(copy.size()));
        EXPECT_EQ(r, 0);
        return get("CGetResultCode");
    }
    long print(const std::wstring& data) const
    {
        std::wstring copy = data;
        return host.fn<long (*)(long, wchar_t*, long)>("CPrintNormal")(2, &copy[0], static_cast<long>(copy.size()));
    }

    // A fixture written into the test's folder; its wide name.
    std::wstring file(const std::string& name, const BmpBytes& bytes) const { return bitmapFile(name, bytes); }

    Bytes receivedSince(const upostest::TcpPrinter& p, size_t from) const
    {
        return withoutPolls(p.sim.received(from));
    }
    // What arrives from from on once n bytes of it are there (polls aside).
    Bytes waitReceived(const upostest::TcpPrinter& p, size_t from, size_t n) const
    {
        const auto end = std::chrono::steady_clock::now() + kWait;
        Bytes got = receivedSince(p, from);
        while (got.size() < n && std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(Ms(5));
            got = receivedSince(p, from);
        }
        return got;
    }
    // Nothing of a bit image arrives from from on (a moment for stragglers).
    void expectNoBitImage(const upostest::TcpPrinter& p, size_t from, const std::string& what) const
    {
        std::this_thread::sleep_for(Ms(100));
        EXPECT_EQ(findIn(receivedSince(p, from), kBitImage), kNone) << what;
    }
};

} // namespace bitmaptest
