// Transaction printing as a host does it: the output between the begin and
// the end collected and printed as one request, synchronously or
// asynchronously, against the simulated printer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "BitmapHost.h"
#include "HostPrinter.h"
#include "uposdevice.h"

using namespace upostest::wire;
using psim::Bytes;
using psim::toHex;
using upostest::HostConfig;
using upostest::RecordingHost;
using upostest::TcpPrinter;

namespace {

// The two values the transaction call accepts; 13 serves below as one it refuses.
const long kBegin = 11;
const long kEnd = 12;

// The standard barcode as the printer receives it.
Bytes barcodeBytes()
{
    // In normal printing the printer does the alignment itself: centred before the barcode, back
    // to left after it, then a feed of 6 dots. On a sideways page the barcode is positioned
    // instead.
    return cat({hex("1B 61 01 1D 48 02 1D 66 01 1D 68 64 1D 77 03 1D 6B 43 0D"), ascii("4901234567894"),
                hex("1B 61 00 1B 4A 06")});
}

// A sideways page of one short line (OLM-Sarik).
Bytes onePage(const std::string& line)
{
    // Holds for lines of up to 21 characters: the area is written as one byte with a zero behind
    // it, and 21 x 12 = 252 still fits. The width 00 02 is 512 dots, and 1E 00 puts the line at y
    // 30.
    return cat({baseMode(), hex("1B 4C 1B 57 00 00 00 00 00 02"), Bytes{static_cast<std::uint8_t>(12 * line.size()), 0},
                hex("1B 54 33 1B 24 00 00 1D 24 1E 00"), ascii(line), hex("0C")});
}

// Wraps the begin and end calls. Between them print calls succeed without sending anything; the
// end turns what was collected into one request and, in synchronous mode, returns its result.
class Transaction : public upostest::HostPrinterTest {
protected:
    HostConfig syncConfig(const TcpPrinter& p) const { return syncConfigFor(p); }
    long transaction(long control, long station = 2) const { return call("CTransactionPrint", station, control); }
    // Centred with the text below, to match barcodeBytes.
    long barcode() const
    {
        std::wstring data = L"4901234567894";
        return host.fn<decltype(&CPrintBarCode)>("CPrintBarCode")(2, &data[0], 104, 100, 300, -2, -13,
                                                                  static_cast<long>(data.size()));
    }
    long immediate(const std::wstring& data) const { return callText("CPrintImmediate", data); }
};

// Text, a bitmap, a barcode and a cut are collected in call order and leave as one block. Until
// the end the output ID stays 0 and the state idle (2), so nothing has been queued.
TEST_F(Transaction, AsynchronousTransactionPrintsWholeOnce)
{
    TcpPrinter p("127.0.19.40");
    HostConfig c = configFor(p);
    useHalftoning(c);
    ready(p, c);
    const std::wstring picture = bitmapFile("a.bmp", upostest::fixtureA());
    set("CSetAsyncMode", 1);
    const size_t from = p.sim.receivedSize();
    ASSERT_EQ(transaction(kBegin), 0);
    ASSERT_EQ(print(L"a\n"), 0);
    ASSERT_EQ(print(L"b\n"), 0);
    ASSERT_EQ(printBitmap(picture), 0);
    ASSERT_EQ(barcode(), 0);
    ASSERT_EQ(call("CCutPaper", 100), 0);
    EXPECT_EQ(get("CGetOutputID"), 0);
    EXPECT_EQ(get("CGetState"), 2);

    ASSERT_EQ(transaction(kEnd), 0);
    EXPECT_EQ(get("CGetOutputID"), 1);
    ASSERT_TRUE(recorder.waitFor(1));
    // Waits a further 300 ms to show that the five collected calls raise no completions of their
    // own.
    EXPECT_TRUE(recorder.staysAt(1, 300));
    EXPECT_EQ(values(RecordingHost::OutputComplete), std::vector<long>{1});
    // The settings taken at the begin lead; nothing went out before the end.
    // The settings go again after the bitmap.
    EXPECT_EQ(toHex(receivedSince(p, from)),
              toHex(cat({settings(false), baseMode(), ascii("a\n"), baseMode(), ascii("b\n"), bitmaptest::kRunA,
                         bitmaptest::kSpacingFeed, settings(false), barcodeBytes(), baseMode(), hex("1D 56 00"),
                         ack()})));
    EXPECT_EQ(transaction(kEnd), 106);
}

// An end without a begin, an unknown control, another station and a begin while any rotation is on
// are each refused with 106, and none of them sends anything.
TEST_F(Transaction, ControlsAndWhatTheyRefuse)
{
    TcpPrinter p("127.0.19.41");
    ready(p, syncConfig(p));
    // Gets the settings out of the way first; the expected bytes below start without them.
    settled(p);
    size_t from = p.sim.receivedSize();
    EXPECT_EQ(transaction(kEnd), 106);
    EXPECT_EQ(transaction(13), 106);
    EXPECT_EQ(transaction(kBegin, 1), 106);
    // Each pass returns to normal printing, so the next refusal is caused by its own rotation.
    for (long rotation : {0x103L, 0x101L, 0x102L}) {
        ASSERT_EQ(call("CRotatePrint", 2, rotation), 0);
        EXPECT_EQ(transaction(kBegin), 106) << rotation;
        ASSERT_EQ(call("CRotatePrint", 2, 1), 0);
    }
    EXPECT_EQ(toHex(sentBefore(p, from)), "");

    // An empty transaction prints nothing; the next output sends the
    // settings the begin took.
    from = p.sim.receivedSize();
    ASSERT_EQ(transaction(kBegin), 0);
    ASSERT_EQ(transaction(kEnd), 0);
    bool resent = false;
    EXPECT_EQ(toHex(sentBefore(p, from, &resent)), "");
    EXPECT_TRUE(resent);

    // A second begin goes on collecting into the first.
    from = p.sim.receivedSize();
    ASSERT_EQ(transaction(kBegin), 0);
    ASSERT_EQ(print(L"a\n"), 0);
    ASSERT_EQ(transaction(kBegin), 0);
    ASSERT_EQ(print(L"b\n"), 0);
    ASSERT_EQ(transaction(kEnd), 0);
    // Two begins do not nest: the first end closes the transaction and a second one finds none.
    EXPECT_EQ(transaction(kEnd), 106);
    EXPECT_EQ(toHex(sentBefore(p, from)), toHex(cat({baseMode(), ascii("a\n"), baseMode(), ascii("b\n")})));

    // ClearOutput drops it.
    from = p.sim.receivedSize();
    ASSERT_EQ(transaction(kBegin), 0);
    ASSERT_EQ(print(L"dropped\n"), 0);
    ASSERT_EQ(call("CClearOutput"), 0);
    EXPECT_EQ(transaction(kEnd), 106);
    EXPECT_EQ(toHex(sentBefore(p, from)), "10 05 02");
}

// Immediate output passes by the open transaction, so z is on paper before a, although it was
// printed later.
TEST_F(Transaction, ImmediateOutputIsNotCollected)
{
    TcpPrinter p("127.0.19.42");
    ready(p, syncConfig(p));
    settled(p);
    const size_t from = p.sim.receivedSize();
    ASSERT_EQ(transaction(kBegin), 0);
    ASSERT_EQ(print(L"a\n"), 0);
    ASSERT_EQ(immediate(L"z\n"), 0);
    // Waiting for z while the transaction is still open proves that it did not wait for the end.
    ASSERT_TRUE(p.sim.waitFor(ascii("z\n"), Ms(kWaitMs), from));
    EXPECT_EQ(findIn(receivedSince(p, from), ascii("a\n")), kNone);
    ASSERT_EQ(transaction(kEnd), 0);
    EXPECT_EQ(toHex(sentBefore(p, from)), toHex(cat({baseMode(), ascii("z\n"), baseMode(), ascii("a\n")})));
}

// A rotation may not be on at the begin but may be entered inside the transaction. The end then
// closes the page collected so far and sends it with the rest, while the rotation itself stays on,
// so s and t land on two pages.
TEST_F(Transaction, SidewaysOutputInsideATransaction)
{
    TcpPrinter p("127.0.19.43");
    ready(p, syncConfig(p));
    settled(p);
    const size_t from = p.sim.receivedSize();
    ASSERT_EQ(transaction(kBegin), 0);
    ASSERT_EQ(print(L"a\n"), 0);
    ASSERT_EQ(call("CRotatePrint", 2, 0x101), 0);
    ASSERT_EQ(print(L"s\n"), 0);
    ASSERT_EQ(transaction(kEnd), 0);
    // Sideways again after the end: this text waits for the next page.
    ASSERT_EQ(print(L"t\n"), 0);
    ASSERT_EQ(call("CRotatePrint", 2, 1), 0);
    // The page goes with the transaction, after the settings its rotation
    // changed.
    EXPECT_EQ(toHex(sentBefore(p, from)), toHex(cat({baseMode(), ascii("a\n"), baseMode(), settings(false),
                                                     onePage("s"), onePage("t")})));
}

// In synchronous mode the end call reports the open cover itself. The transaction is used up by
// the failure, so a host has to collect its output again.
TEST_F(Transaction, EndingWhileTheCoverIsOpenPrintsNothing)
{
    TcpPrinter p("127.0.19.44");
    ready(p, syncConfig(p));
    settled(p);
    p.sim.setStatusOnChange(false);
    // Taken before the begin, so the search at the end covers the whole test and would find the
    // lost text wherever it was sent.
    const size_t from = p.sim.receivedSize();
    ASSERT_EQ(transaction(kBegin), 0);
    ASSERT_EQ(print(L"lost\n"), 0);
    coverOpen(p, true);
    EXPECT_EQ(transaction(kEnd), 114);
    EXPECT_EQ(get("CGetResultCodeExtended"), 201);
    // Gone, not collected again.
    EXPECT_EQ(transaction(kEnd), 106);
    coverOpen(p, false);
    ASSERT_EQ(print(L"next\n"), 0);
    ASSERT_TRUE(p.sim.waitFor(ascii("next\n"), Ms(kWaitMs), from));
    EXPECT_EQ(findIn(receivedSince(p, from), ascii("lost")), kNone);
}

// In asynchronous mode the end succeeds and takes ID 1, since it merely queues the request; the
// open cover is reported later by an error event with 114.
TEST_F(Transaction, AsynchronousEndWhileTheCoverIsOpenPrintsNothing)
{
    TcpPrinter p("127.0.19.45");
    ready(p, configFor(p));
    p.sim.setStatusOnChange(false);
    set("CSetAsyncMode", 1);
    recorder.setErrorResponse(12);
    const size_t from = p.sim.receivedSize();
    ASSERT_EQ(transaction(kBegin), 0);
    ASSERT_EQ(print(L"lost\n"), 0);
    ASSERT_EQ(print(L"lost too\n"), 0);
    coverOpen(p, true);
    ASSERT_EQ(transaction(kEnd), 0);
    EXPECT_EQ(get("CGetOutputID"), 1);
    // The host answers the error with clear: no completion follows.
    ASSERT_TRUE(waitCallback(RecordingHost::Error, 114));
    EXPECT_EQ(values(RecordingHost::OutputComplete), std::vector<long>());
    EXPECT_EQ(transaction(kEnd), 106);
    coverOpen(p, false);
    ASSERT_EQ(print(L"next\n"), 0);
    // The cleared transaction keeps ID 1 without a completion, so the next print is number 2.
    ASSERT_TRUE(waitCallback(RecordingHost::OutputComplete, 2));
    EXPECT_EQ(values(RecordingHost::OutputComplete), std::vector<long>{2});
    EXPECT_EQ(values(RecordingHost::Error), std::vector<long>());
    EXPECT_EQ(findIn(receivedSince(p, from), ascii("lost")), kNone);
}

} // namespace
