// The printer's bitmap road inside the service: rotation state around a
// build, bitmaps held back while printing sideways or in a transaction,
// the halftoning library loaded only for the build, upside-down printing
// on the wire, and downloaded images shared by two writers at once.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <thread>

#include "BmpPicture.h"
#include "HostWire.h"
#include "MDevice.h"
#include "MPaths.h"
#include "MPrinterBitmap.h"
#include "ModelInfo.h"
#include "OposPrinter.h"
#include "PBIData.h"
#include "PrintData.h"
#include "PrintDataTestSupport.h"
#include "PrinterSimulator.h"
#include "RTSResult.h"
#include "ReadyService.h"
#include "RecordingHost.h"
#include "SimTcpServer.h"
#include "TempDir.h"
#include "TestHost.h"

using mutil::MBufClassRef;
using mutil::MByteBuffer;
using mutil::MClassRef;
using mutil::MOposException;
using psim::Bytes;
using Ms = std::chrono::milliseconds;

namespace {

const std::string kLibrary = std::string(UPOS_TEST_LIB_DIR) + "/libTarvash.so";

std::wstring wide(const std::string& s) { return std::wstring(s.begin(), s.end()); }

// Runs f; the result code it throws, or 0.
template <typename F>
int codeOf(F f)
{
    try {
        f();
    } catch (MOposException* e) {
        const int rc = e->GetErrorCode();
        delete e;
        return rc;
    }
    return 0;
}

class BitmapRoad : public ::testing::Test {
protected:
    void SetUp() override
    {
        mutil::MPaths::set(mutil::MPaths::HalftoneLibrary, kLibrary);
        ASSERT_TRUE(upostest::BmpSpec::writeFile(dir.file("a.bmp"), upostest::fixtureA()));
        p = printdata_test::printerOn();
        // As an open and a claim leave them.
        p->printMode().setLineWidthDots(p->model()->dotsPerLine);
        p->config().setBitmapHighDensity(1);
    }
    void TearDown() override { mutil::MPaths::reset(); }

    std::wstring a() const { return wide(dir.file("a.bmp")); }

    upostest::TempDir dir{"upos-bmproad"};
    std::unique_ptr<OposPrinter> p;
};

TEST_F(BitmapRoad, SidewaysBitmapsWaitForTheEndOfSidewaysPrinting)
{
    p->printMode().setSideways(1);
    p->printMode().setRotation(0x2101);
    p->printMode().setSettingsDirty(0);
    std::wstring name = a();
    ASSERT_EQ(codeOf([&] { p->buildAndPrintBitmap(name, -11, -1, nullptr); }), 0);
    ASSERT_EQ(p->sidewaysCollector().bitmaps().size(), 1u);
    const PrintData& request = p->sidewaysCollector().bitmaps().front().ref();
    ASSERT_EQ(request.data.size(), 1u);
    EXPECT_EQ(printdata_test::hex(request.data[0].ref()), "00 42 4D 00 00 00");
    ASSERT_EQ(request.bitmaps.size(), 1u);
    EXPECT_EQ(request.bitmaps[0]->Stored, 0);
    // Built unturned; the rotation is back and goes out with the next print.
    EXPECT_EQ(request.bitmaps[0]->BitsWide, 8);
    EXPECT_EQ(p->printMode().sideways(), 1);
    EXPECT_EQ(p->printMode().settingsDirty(), 1);

    // Without bitmap rotation nothing is built.
    p->printMode().setRotation(0x101);
    EXPECT_EQ(codeOf([&] { p->buildAndPrintBitmap(name, -11, -1, nullptr); }), 106);
    EXPECT_EQ(p->sidewaysCollector().bitmaps().size(), 1u);
}

TEST_F(BitmapRoad, UpsideDownBitmapInATransactionCarriesSettingsWithoutRotation)
{
    p->transaction().begin(0, mutil::MBufClassRef<mutil::MByteBuffer>());
    p->printMode().setUpsideDown(1);
    p->printMode().setRotation(0x2103);
    p->printMode().setSettingsDirty(1);
    std::wstring name = a();
    ASSERT_EQ(codeOf([&] { p->buildAndPrintBitmap(name, -11, -1, nullptr); }), 0);
    ASSERT_TRUE(p->transaction().collected() != nullptr);
    const PrintData& collected = *p->transaction().collected();
    ASSERT_EQ(collected.bitmaps.size(), 1u);
    // Mirrored to the right end of the 512 dots.
    EXPECT_EQ(collected.bitmaps[0]->BitsWide, 512);
    // The settings made for the request: upside-down printing off (ESC { 0).
    ASSERT_EQ(collected.data.size(), 2u);
    const std::string settings = printdata_test::hex(collected.data[0].ref());
    EXPECT_NE(settings.find("1B 7B 00"), std::string::npos) << settings;
    EXPECT_EQ(p->printMode().upsideDown(), 1);
    EXPECT_EQ(p->printMode().settingsDirty(), 1);

    // A failed build leaves the state as it was.
    p->printMode().setSettingsDirty(0);
    std::wstring missing = wide(dir.file("missing.bmp"));
    EXPECT_EQ(codeOf([&] { p->buildAndPrintBitmap(missing, -11, -1, nullptr); }), 106);
    EXPECT_EQ(p->printMode().upsideDown(), 1);
    EXPECT_EQ(collected.bitmaps.size(), 1u);
}

TEST_F(BitmapRoad, TheLibraryIsLoadedOnlyWhileABitmapIsBuilt)
{
    std::wstring name = a();
    MClassRef<MPrinterBitmap> bitmap;
    ASSERT_EQ(codeOf([&] { p->buildBitmap(bitmap, 0, name, -11, -1, nullptr); }), 0);
    ASSERT_TRUE(bitmap.IsSet());
    EXPECT_EQ(bitmap->FlashNumber, -1);
    EXPECT_EQ(dlopen(kLibrary.c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr) << "still loaded after the build";

    // Also after a failure inside the build.
    std::wstring tooWide = name;
    ASSERT_EQ(codeOf([&] { p->buildBitmap(bitmap, 0, tooWide, 600, -1, nullptr); }), 114);
    EXPECT_EQ(dlopen(kLibrary.c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr);

    // No picture at all never reaches the library.
    std::wstring none;
    mutil::MPaths::set(mutil::MPaths::HalftoneLibrary, dir.file("nowhere.so"));
    EXPECT_EQ(codeOf([&] { p->buildBitmap(bitmap, 0, none, -11, -1, nullptr); }), 106);
}

// A printer service opened, claimed and enabled on the simulator.
class BitmapOutput : public ::testing::Test {
protected:
    void SetUp() override
    {
        mutil::MPaths::set(mutil::MPaths::SystemFolder, dir.path() + "/");
        mutil::MPaths::set(mutil::MPaths::HalftoneLibrary, kLibrary);
        ASSERT_NO_FATAL_FAILURE(upostest::serveOn(sim, server, "127.0.4.12"));
        upostest::HostConfig c = upostest::ethernetPrinterConfig(L"OLM-Orvel", L"127.0.4.12");
        c.set(L"OptionDefaultBmpHalftoneProcMethod", L"0:Threshold");
        c.set(L"OptionAsyncBlockSize", L"0");
        ASSERT_NO_FATAL_FAILURE(upostest::openForHost(printer, c, L"PtrBmp", host));
        sim.clearReceived();
    }

    void TearDown() override
    {
        upostest::closeService(printer, dir);
        server.reset();
    }

    Bytes receivedSince(size_t from) const { return upostest::wire::withoutPolls(sim.received(from)); }

    upostest::TempDir dir{"upos-bmpout"};
    upostest::RecordingHost host{1};
    psim::PrinterSimulator sim{psim::Family::Receipt};
    std::unique_ptr<psim::SimTcpServer> server;
    std::unique_ptr<OposPrinter> printer;
};

TEST_F(BitmapOutput, UpsideDownWithBitmapRotationPrintsTheTurnedPicture)
{
    ASSERT_TRUE(upostest::BmpSpec::writeFile(dir.file("c.bmp"), upostest::fixtureC()));
    std::wstring name = wide(dir.file("c.bmp"));
    printer->printMode().setUpsideDown(1);
    printer->printMode().setRotation(0x2103);
    const size_t from = sim.receivedSize();
    long r = -1;
    printer->PrintBitmap(2, &name[0], -11, -1, &r);
    ASSERT_EQ(r, 0);
    const Bytes head = psim::hexBytes("1B 7B 00 1B 2A 21 00 02");
    ASSERT_TRUE(sim.waitForSize(from + head.size() + 1536 + 3, std::chrono::seconds(20)));
    const Bytes got = receivedSince(from);
    ASSERT_GE(got.size(), head.size() + 1536 + 3);
    EXPECT_EQ(Bytes(got.begin(), got.begin() + 8), head);
    Bytes expected(1536, 0);
    expected[1533] = 0x40;
    EXPECT_EQ(Bytes(got.begin() + 8, got.begin() + 8 + 1536), expected);
    EXPECT_EQ(Bytes(got.begin() + 8 + 1536, got.begin() + 8 + 1536 + 3), psim::hexBytes("1B 4A 02"));
    EXPECT_EQ(printer->printMode().upsideDown(), 1);
    EXPECT_EQ(printer->printMode().settingsDirty(), 1);

    // The next text sends the settings with upside-down printing on again.
    const size_t next = sim.receivedSize();
    std::wstring text = L"x\n";
    printer->PrintNormal(2, &text[0], 2, &r);
    ASSERT_EQ(r, 0);
    ASSERT_TRUE(sim.waitFor(psim::hexBytes("78 0A"), std::chrono::seconds(20), next));
    const Bytes sent = receivedSince(next);
    const Bytes upsideDownOn = psim::hexBytes("1B 7B 01");
    EXPECT_NE(std::search(sent.begin(), sent.end(), upsideDownOn.begin(), upsideDownOn.end()), sent.end());
}

TEST_F(BitmapOutput, DownloadedImagesOfTwoWritersDoNotMix)
{
    // Two downloaded bitmaps, printed from two threads at once as queued
    // and immediate output may: every print command must print the image
    // downloaded for it.
    const PBIData* f = printer->model()->bitmapInfo.families[1].ptr();
    ASSERT_TRUE(f->type & PBIData::TYPE_DOWNLOADED);
    MClassRef<MPrinterBitmap> bitmaps[2];
    int size = 0;
    for (int k = 0; k < 2; ++k) {
        bitmaps[k] = new MPrinterBitmap(printer.get(), f);
        bitmaps[k]->FlashNumber = -1;
        bitmaps[k]->Stored = 1;
        bitmaps[k]->BitsWide = 8;
        bitmaps[k]->DotsPerRow = 8;
        MBufClassRef<MByteBuffer> line;
        size = f->lineFn(line, f->mode, 8, 8);
        MBufClassRef<MByteBuffer> row = MPrinterBitmap::makeRowRecord(0, 8, size);
        for (int i = 0; i < size; ++i)
            row->set(5 + i, static_cast<unsigned char>(k == 0 ? 0xAA : 0xBB));
        bitmaps[k]->PrintRows.push_back(row);
    }
    const int rounds = 300;
    const size_t from = sim.receivedSize();
    std::thread writers[2];
    for (int k = 0; k < 2; ++k)
        writers[k] = std::thread([&, k] {
            for (int i = 0; i < rounds; ++i) {
                PrintData request;
                request.data.push_back(new MByteBuffer(PrintData::BitmapHeader, 5));
                request.bitmaps.push_back(bitmaps[k]);
                printer->writer().doPrintData(0, &request);
                EXPECT_TRUE(request.error.NotSet());
            }
        });
    for (auto& w : writers)
        w.join();

    // Walk the wire: a download names the image that the prints after it print.
    const Bytes download = psim::hexBytes("1B 7B 00 1D 2A 01 01");
    const Bytes print = psim::hexBytes("1B 7B 00 1D 2F 00");
    // The printer has every write once it answers a status request sent
    // behind them.
    ASSERT_TRUE(printer->device->doRTS().Equals(RTSResult::OK));
    const Bytes got = receivedSince(from);
    int printed[2] = {0, 0};
    int current = -1;
    for (size_t i = 0; i < got.size();) {
        if (i + download.size() < got.size() && std::equal(download.begin(), download.end(), got.begin() + i)) {
            current = got[i + download.size()] == 0xAA ? 0 : 1;
            i += download.size() + static_cast<size_t>(size);
        } else if (i + print.size() <= got.size() && std::equal(print.begin(), print.end(), got.begin() + i)) {
            ASSERT_NE(current, -1);
            ++printed[current];
            i += print.size();
        } else {
            ++i;
        }
    }
    EXPECT_EQ(printed[0], rounds);
    EXPECT_EQ(printed[1], rounds);
}

} // namespace
