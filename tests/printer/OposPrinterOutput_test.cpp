// The output path of the printer service driven directly: the state check
// table, bitmaps in each bit-image family, placeholders, transactions and
// sideways collection, against the printer simulator on loopback TCP.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

#include "DevCond.h"
#include "HostWire.h"
#include "MDevice.h"
#include "MPaths.h"
#include "MPrinterBitmap.h"
#include "ModelInfo.h"
#include "OposPrinter.h"
#include "PBIData.h"
#include "PrintData.h"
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

// Checks the printer service by comparing what a simulated printer receives with bytes the test
// builds itself. The state table needs no connection: it sets status fields on a fresh OposPrinter
// and looks at the exception they yield. The fixture tests open the service on the simulator, mark
// the stream position, send a PrintData or call a Print method, and compare what arrived after the
// mark. Text and bitmaps lie in separate lists of a PrintData, joined by placeholder records.
// Expected bitmap bytes come from the family's own lineFn and printFn, so the tests fix order and
// framing, not the command bytes.
const Ms kWait(20000);

Bytes bytesOf(const MByteBuffer& b)
{
    return Bytes(b.getConstBuffer(), b.getConstBuffer() + b.length());
}

using upostest::wire::withoutPolls;

// Row records of one bitmap, image bytes counting up from seed.
void addRows(MPrinterBitmap& bitmap, int count, int rows, int size, int seed)
{
    // Numbering restarts at 0 on each call, so two calls on one bitmap leave two records numbered
    // 0.
    for (int i = 0; i < count; ++i) {
        MBufClassRef<MByteBuffer> r = MPrinterBitmap::makeRowRecord(i, rows, size);
        // The image starts at offset 5, behind the record's own head, which is why the expected
        // bytes below skip five. With seed 10 and size 4, row 1 holds 14 to 17; the cast wraps
        // values above 255.
        for (int k = 0; k < size; ++k)
            r->set(5 + k, static_cast<unsigned char>(seed + i * size + k));
        bitmap.PrintRows.push_back(r);
    }
}

// A bitmap as building leaves it: carried by its own print rows.
MClassRef<MPrinterBitmap> makeBitmap(OposPrinter* owner, const PBIData* family)
{
    // The caller still fills in BitsWide, the rows and, where a test needs it, DotsPerRow. A
    // bitmap left without rows makes the print fail, which one test below relies on.
    MClassRef<MPrinterBitmap> b(new MPrinterBitmap(owner, family));
    b->FlashNumber = -1;
    return b;
}

// Stands in the data list where a bitmap is to go: five header bytes, the index, then a zero byte.
// The cast keeps eight bits, so an index has to stay below 256.
MBufClassRef<MByteBuffer> placeholder(int index)
{
    MBufClassRef<MByteBuffer> p(new MByteBuffer(PrintData::BitmapHeader, 5));
    p->append(static_cast<unsigned char>(index));
    p->append(static_cast<unsigned char>(0));
    return p;
}

// Takes the bytes as they stand, with no code-page conversion or escape parsing, so the same
// characters can be written straight into the expected output.
MBufClassRef<MByteBuffer> text(const std::string& s)
{
    return MBufClassRef<MByteBuffer>(new MByteBuffer(reinterpret_cast<const unsigned char*>(s.data()),
                                                     static_cast<int>(s.size())));
}

TEST(PrinterStateCheck, TheFirstBadConditionDecides)
{
    struct Row {
        const char* what;
        // A plain function pointer is enough because the lambdas in the table capture nothing.
        void (*set)(OposPrinter&);
        int rc, ext;
    };
    // An rc of 0 means that no exception may be returned at all. Rows with two conditions fix the
    // precedence: an open cover with empty paper must give 114/201, although empty paper alone
    // gives 114/203. The paper jam field holds an event code and not a flag, so 100024 fails the
    // check while 100034 in the same field passes.
    const Row rows[] = {
        {"all well", [](OposPrinter&) {}, 0, 0},
        {"cutter", [](OposPrinter& p) { p.status().setExtendedErrorCode(403); }, 111, 403},
        {"cutter before cover",
         [](OposPrinter& p) {
             p.status().setExtendedErrorCode(401);
             p.status().setCoverOpen(1);
         },
         111, 401},
        {"cover before paper",
         [](OposPrinter& p) {
             p.status().setCoverOpen(1);
             p.status().setRecEmpty(1);
         },
         114, 201},
        {"paper", [](OposPrinter& p) { p.status().setRecEmpty(1); }, 114, 203},
        {"no status yet", [](OposPrinter& p) { p.status().setLastOffline(-1); }, 107, 0},
        {"offline", [](OposPrinter& p) { p.status().setLastOffline(1); }, 107, 0},
        {"paper jam", [](OposPrinter& p) { p.status().setSueJamPaperError(100024); }, 114, 100024},
        {"jam cleared", [](OposPrinter& p) { p.status().setSueJamPaperError(100034); }, 0, 0},
        {"station jam", [](OposPrinter& p) { p.status().setSuePaperStationJam(100026); }, 114, 100026},
        {"voltage warning lets a station jam pass",
         [](OposPrinter& p) {
             p.status().setSueVoltageInvalid(100025);
             p.status().setSuePaperStationJam(100026);
         },
         0, 0},
        {"presenter jam", [](OposPrinter& p) { p.status().setSuePRSTJam(100027); }, 114, 100027},
        {"auto paper", [](OposPrinter& p) { p.status().setSueAutoPaperOn(100028); }, 114, 100028},
    };
    for (const Row& r : rows) {
        // A new printer for each row, so a condition set by one row cannot decide the next.
        OposPrinter printer;
        r.set(printer);
        // The check hands the exception back instead of throwing it; an unset reference means that
        // printing may go on.
        MClassRef<MOposException> e(printer.status().printStateException());
        if (r.rc == 0) {
            EXPECT_TRUE(e.NotSet()) << r.what;
        } else {
            // Fatal, because the next two lines dereference e. It leaves the whole test, so the
            // rows after a missing exception are not run.
            ASSERT_TRUE(e.IsSet()) << r.what;
            EXPECT_EQ(e->GetErrorCode(), r.rc) << r.what;
            EXPECT_EQ(e->GetErrorCodeExt(), r.ext) << r.what;
        }
    }
}

// A printer service opened, claimed and enabled on the simulator.
class PrinterOutputPath : public ::testing::Test {
protected:
    void SetUp() override
    {
        mutil::MPaths::set(mutil::MPaths::SystemFolder, dir.path() + "/");
        // A fatal assertion inside a helper returns only from that helper; the wrapper makes SetUp
        // stop as well instead of going on without a server.
        ASSERT_NO_FATAL_FAILURE(upostest::serveOn(sim, server, "127.0.1.10"));
        upostest::HostConfig c = upostest::ethernetPrinterConfig(L"OLM-Orvel", L"127.0.1.10");
        ASSERT_NO_FATAL_FAILURE(upostest::openForHost(printer, c, L"PtrOut", host));
        // The settings go with the first print; out of the way.
        printer->checkPrinterSettings();
        // The settings must have arrived before the record is cleared, or they could turn up late
        // among the bytes of the test.
        printerHasItAll();
        sim.clearReceived();
    }

    void TearDown() override
    {
        // The service is closed while the simulated printer is still there to talk to; the server
        // goes afterwards.
        upostest::closeService(printer, dir);
        server.reset();
    }

    // The indexes belong to the model configured in SetUp. Tests that need a certain kind of
    // family assert its type bit first, so a reordered list fails there and not in a puzzling byte
    // comparison.
    const PBIData* family(int i) const { return printer->model()->bitmapInfo.families[i].ptr(); }

    // A write returns once the bytes are on their way; the printer has
    // them all when it answers a status request sent behind them.
    void printerHasItAll()
    {
        // A failure here ends this helper only; printed() would still go on and return whatever
        // has arrived.
        ASSERT_TRUE(printer->device->doRTS().Equals(RTSResult::OK));
    }

    // What a request sends when written synchronously (FastSynch is on).
    Bytes printed(PrintData& request)
    {
        // Taken before the write, so that one test can print several requests and compare each by
        // itself.
        const size_t from = sim.receivedSize();
        // Failures of this path are left in request.error, which the tests read after printed()
        // returns.
        printer->writer().doPrintData(0, &request);
        printerHasItAll();
        return withoutPolls(sim.received(from));
    }

    Bytes spacingFeed() const
    {
        MByteBuffer feed;
        // The feed covers the gap between line height and line spacing: a spacing of 30 over a
        // height of 24 would ask for 6 dots. The tests expect it after downloaded and column
        // bitmaps, but not after raster ones.
        printer->model()->addPrintData(&feed, PDO_FEED_DOTS, printer->printMode().lineSpacingDots() - printer->printMode().lineHeightDots(),
                                     nullptr);
        return bytesOf(feed);
    }

    // Members are destroyed from the last to the first, so the printer goes before the server, the
    // server before the simulator it serves, and the directory last.
    upostest::TempDir dir{"upos-outpath"};
    upostest::RecordingHost host{1};
    psim::PrinterSimulator sim{psim::Family::Receipt};
    std::unique_ptr<psim::SimTcpServer> server;
    std::unique_ptr<OposPrinter> printer;
};

TEST_F(PrinterOutputPath, DownloadedBitmapCrossesTheLineOncePerCookie)
{
    const PBIData* f = family(1);
    ASSERT_TRUE(f->type & PBIData::TYPE_DOWNLOADED);
    MClassRef<MPrinterBitmap> bitmap = makeBitmap(printer.get(), f);
    bitmap->BitsWide = 16;
    bitmap->DotsPerRow = 8;
    bitmap->Stored = 1;
    MBufClassRef<MByteBuffer> line;
    // lineFn does two things: it writes the command that leads the image into line and returns the
    // image size a row must have. The row is then built with exactly that size.
    const int size = f->lineFn(line, f->mode, 16, 8);
    addRows(bitmap.ref(), 1, 8, size, 1);
    MBufClassRef<MByteBuffer> print;
    f->printFn(print, f->mode, 16, 8);
    // With equal values the gap would be 0, and the feed at the end of the expected bytes would
    // prove nothing.
    ASSERT_NE(printer->printMode().lineSpacingDots(), printer->printMode().lineHeightDots());

    Bytes download = bytesOf(line.ref());
    const MByteBuffer& row = bitmap->PrintRows[0].ref();
    download.insert(download.end(), row.getConstBuffer() + 5, row.getConstBuffer() + row.length());
    // printFn may leave the reference unset when the family has no separate print command; the
    // expectation is then the feed alone.
    Bytes printCommand = print.IsSet() ? bytesOf(print.ref()) : Bytes();
    const Bytes feed = spacingFeed();
    printCommand.insert(printCommand.end(), feed.begin(), feed.end());

    PrintData first;
    first.data.push_back(placeholder(0));
    first.bitmaps.push_back(bitmap);
    Bytes expected = download;
    expected.insert(expected.end(), printCommand.begin(), printCommand.end());
    EXPECT_EQ(printed(first), expected);
    EXPECT_TRUE(first.error.NotSet());

    // A new request with the same bitmap object: the image is not sent again, just the print
    // command and the feed.
    PrintData again;
    again.data.push_back(placeholder(0));
    again.bitmaps.push_back(bitmap);
    EXPECT_EQ(printed(again), printCommand);
}

TEST_F(PrinterOutputPath, BandBitmapGoesOutAsOneBufferAndAMismatchSendsNothing)
{
    const PBIData* f = family(5);
    ASSERT_TRUE(f->type & PBIData::TYPE_COLUMN);
    MBufClassRef<MByteBuffer> probe;
    // Called for the returned size; the command bytes left in probe take no part in the
    // comparison.
    const int size = f->lineFn(probe, f->mode, 12, 24);
    MClassRef<MPrinterBitmap> bitmap = makeBitmap(printer.get(), f);
    bitmap->BitsWide = 12;
    addRows(bitmap.ref(), 2, 24, size, 10);

    MBufClassRef<MByteBuffer> expectedOut;
    // Both functions append to the buffer once it exists, so each row becomes line command, image,
    // print command.
    for (const auto& r : bitmap->PrintRows) {
        f->lineFn(expectedOut, f->mode, 12, 24);
        expectedOut->append(r->getConstBuffer(), 5, size);
        f->printFn(expectedOut, f->mode, 12, 24);
    }
    Bytes expected = bytesOf(expectedOut.ref());
    // One feed follows the last row, not one per row.
    const Bytes feed = spacingFeed();
    expected.insert(expected.end(), feed.begin(), feed.end());

    PrintData request;
    request.data.push_back(placeholder(0));
    request.bitmaps.push_back(bitmap);
    EXPECT_EQ(printed(request), expected);

    // A row whose size the family does not expect: nothing of the bitmap.
    MClassRef<MPrinterBitmap> bad = makeBitmap(printer.get(), f);
    bad->BitsWide = 12;
    addRows(bad.ref(), 1, 24, size, 0);
    // The first row is valid and the second one byte too long. Were sizes checked while sending,
    // row 0 would already be on the line; the empty result also shows that the text behind the
    // bitmap is held back.
    addRows(bad.ref(), 1, 24, size + 1, 0);
    PrintData broken;
    broken.data.push_back(placeholder(0));
    broken.data.push_back(text("after\n"));
    broken.bitmaps.push_back(bad);
    EXPECT_EQ(printed(broken), Bytes());
    ASSERT_TRUE(broken.error.IsSet());
    EXPECT_EQ(broken.error->GetErrorCode(), 104);
}

TEST_F(PrinterOutputPath, PlaceholdersPairWithBitmapsInOrderAndSettingsFollowABitmap)
{
    const PBIData* f = family(3);
    ASSERT_TRUE(f->type & PBIData::TYPE_RASTER);
    MBufClassRef<MByteBuffer> line;
    const int size = f->lineFn(line, f->mode, 8, 2);
    MClassRef<MPrinterBitmap> bitmap = makeBitmap(printer.get(), f);
    bitmap->BitsWide = 8;
    bitmap->DotsPerRow = 2;
    addRows(bitmap.ref(), 1, 2, size, 0x40);
    Bytes raster = bytesOf(line.ref());
    raster.insert(raster.end(), bitmap->PrintRows[0]->getConstBuffer() + 5,
                  bitmap->PrintRows[0]->getConstBuffer() + 5 + size);

    // Two placeholders and one bitmap: the second is skipped. The settings
    // go out after the bitmap, before the text, and the buffer stays whole
    // for the service's later requests.
    PrintData request;
    request.data.push_back(text("a\n"));
    request.data.push_back(placeholder(0));
    request.data.push_back(placeholder(1));
    request.data.push_back(text("b\n"));
    request.bitmaps.push_back(bitmap);
    request.settings = printer->printMode().settings();
    // Copied before printing and used again for the second request, so a print that altered the
    // shared settings buffer would show there.
    const Bytes settings = bytesOf(printer->printMode().settings().ref());
    ASSERT_FALSE(settings.empty());

    Bytes expected = {'a', '\n'};
    expected.insert(expected.end(), raster.begin(), raster.end());
    expected.insert(expected.end(), settings.begin(), settings.end());
    expected.push_back('b');
    expected.push_back('\n');
    EXPECT_EQ(printed(request), expected);

    // Ending with a bitmap: the settings come after it.
    PrintData ending;
    ending.data.push_back(placeholder(0));
    ending.bitmaps.push_back(bitmap);
    ending.settings = printer->printMode().settings();
    expected = raster;
    expected.insert(expected.end(), settings.begin(), settings.end());
    EXPECT_EQ(printed(ending), expected);
}

TEST_F(PrinterOutputPath, ABitmapWithoutRowsFailsTheSynchronousPrint)
{
    MClassRef<PrintData> request(new PrintData());
    request->data.push_back(placeholder(0));
    request->bitmaps.push_back(makeBitmap(printer.get(), family(1)));
    try {
        // printOrEnqueue throws a pointer, unlike doPrintData above; whoever catches it has to
        // delete it.
        printer->printOrEnqueue(0, request.ptr());
        ADD_FAILURE() << "no failure";
    } catch (MOposException* e) {
        EXPECT_EQ(e->GetErrorCode(), 114);
        EXPECT_EQ(e->GetErrorCodeExt(), 207);
        delete e;
    }
    // The request is emptied even though it failed.
    EXPECT_TRUE(request->data.empty());
}

TEST_F(PrinterOutputPath, SettingsAFailedPrintCouldNotWriteGoWithTheNextPrint)
{
    // Changed settings, then a print the cover stops before anything goes.
    printer->printMode().setSettingsDirty(1);
    // The cover is opened after the settings are marked dirty, so the failing print is the first
    // one that would have carried them.
    printer->status().setCoverOpen(1);
    MClassRef<PrintData> stopped(new PrintData());
    stopped->data.push_back(text("lost\n"));
    try {
        printer->printOrEnqueue(0, stopped.ptr());
        ADD_FAILURE() << "no failure";
    } catch (MOposException* e) {
        EXPECT_EQ(e->GetErrorCode(), 114);
        delete e;
    }
    printer->status().setCoverOpen(0);

    const size_t from = sim.receivedSize();
    MClassRef<PrintData> next(new PrintData());
    next->data.push_back(text("next\n"));
    printer->printOrEnqueue(0, next.ptr());
    // Waits for the bytes of "next" and its line feed, because nothing else in this test confirms
    // that the text has arrived.
    ASSERT_TRUE(sim.waitFor(psim::SimPattern::hex("6E 65 78 74 0A"), Ms(10000), from));
    Bytes expected = bytesOf(printer->printMode().settings().ref());
    ASSERT_FALSE(expected.empty());
    for (char c : std::string("next\n"))
        expected.push_back(static_cast<unsigned char>(c));
    EXPECT_EQ(withoutPolls(sim.received(from)), expected);
}

TEST_F(PrinterOutputPath, TransactionCollectsWhatImmediateOutputBypasses)
{
    printer->transaction().begin(0, mutil::MBufClassRef<mutil::MByteBuffer>());
    long r = -1;
    wchar_t normal[] = L"in the transaction\n";
    printer->PrintNormal(2, normal, static_cast<long>(wcslen(normal)), &r);
    EXPECT_EQ(r, 0);
    wchar_t now[] = L"now\n";
    const size_t from = sim.receivedSize();
    printer->PrintImmediate(2, now, static_cast<long>(wcslen(now)), &r);
    EXPECT_EQ(r, 0);
    const Bytes got = withoutPolls(sim.received(from));
    const std::string s(got.begin(), got.end());
    EXPECT_NE(s.find("now\n"), std::string::npos);
    EXPECT_EQ(s.find("transaction"), std::string::npos);

    ASSERT_TRUE(printer->transaction().collected() != nullptr);
    std::string collected;
    // The collected text may be spread over several entries, so they are joined before the search.
    for (const auto& b : printer->transaction().collected()->data)
        collected.append(reinterpret_cast<const char*>(b->getConstBuffer()), b->length());
    EXPECT_NE(collected.find("in the transaction\n"), std::string::npos);
    printer->transaction().reset();
}

TEST_F(PrinterOutputPath, SidewaysModeCollectsNormalTextAndRefusesImmediate)
{
    printer->printMode().setSideways(1);
    long r = -1;
    wchar_t normal[] = L"side";
    const size_t from = sim.receivedSize();
    printer->PrintNormal(2, normal, 4, &r);
    EXPECT_EQ(r, 0);
    ASSERT_TRUE(printer->sidewaysCollector().data() != nullptr);
    // The collector holds the text as given plus an escape sequence of three bytes, seven bytes in
    // all for "side".
    EXPECT_EQ(bytesOf(*printer->sidewaysCollector().data()), (Bytes{'s', 'i', 'd', 'e', 0x1B, '|', 'N'}));
    printer->PrintImmediate(2, normal, 4, &r);
    EXPECT_EQ(r, 106);
    // Without this round trip an empty result could simply mean that the bytes were still on their
    // way.
    printerHasItAll();
    EXPECT_EQ(withoutPolls(sim.received(from)), Bytes());
    printer->printMode().setSideways(0);
    printer->sidewaysCollector().clear();
}

} // namespace
