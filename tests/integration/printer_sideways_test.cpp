// Sideways printing as a host does it: text and barcodes collected while the
// receipt is turned by 90 degrees, then printed as one page in the
// printer's page mode, and ValidateData, against the simulated printer.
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

// OLM-Sarik: 512 dots across, page-mode factor 1, 12-dot characters,
// 30 dots line spacing.
const int kPageWidth = 512;

// Low byte first, as the printer takes its two-byte parameters: 300 is 0x012C and becomes 2C 01,
// 512 becomes 00 02. Bits above the sixteenth are cut off.
Bytes word(int v)
{
    return Bytes{static_cast<std::uint8_t>(v & 0xFF), static_cast<std::uint8_t>((v >> 8) & 0xFF)};
}

// Enter page mode, the print area, the direction.
Bytes pageStart(int area, bool left = false, int pageWidth = kPageWidth)
{
    // The print area starts at 0,0 and is pageWidth dots across the paper by area dots along it.
    // The area is the length of the longest collected line, so the tests work it out from their
    // text: "ab" needs 2 x 12 = 24. The direction that follows turns the text, 33 for the
    // right-hand page and 31 for the left-hand one.
    return cat({baseMode(), hex("1B 4C 1B 57 00 00 00 00"), word(pageWidth), word(area), hex("1B 54"),
                hex(left ? "31" : "33")});
}

// x runs along the turned line and y across the paper, so successive lines keep x at 0 and raise y
// by the 30 dots of line spacing.
Bytes at(int x, int y)
{
    return cat({hex("1B 24"), word(x), hex("1D 24"), word(y)});
}

// The form feed prints the collected page and takes the printer back to standard mode, so what
// follows it is ordinary output.
const Bytes kPageEnd = hex("0C");
// Font A, upright: the print-mode commands of a single and of a double
// wide or high cell.
const Bytes kPlain = hex("1B 21 00 1D 42 00");

// Turns the driver's rotation, validation and barcode calls into short helpers for the receipt
// station. A test enters a rotation, prints, and calls rotate(1) to leave it. For a sideways
// rotation, leaving is what sends the page, so its result is also the result of printing that
// page.
class Sideways : public upostest::HostPrinterTest {
protected:
    HostConfig config(const TcpPrinter& p) const { return syncConfigFor(p); }
    // 1 is normal printing, 0x101 right, 0x102 left and 0x103 upside down. Adding 0x1000 turns
    // barcodes as well and 0x2000 lets bitmaps be taken, so 0x1101 is right with barcodes.
    long rotate(long value, long station = 2) const { return call("CRotatePrint", station, value); }
    long validate(const std::wstring& data, long station = 2) const { return callText("CValidateData", data, station); }
    long barcode(long alignment, long textPosition) const
    {
        // A local string gives the call a writable buffer; the length goes along as the last
        // argument.
        std::wstring data = L"4901234567894";
        return host.fn<decltype(&CPrintBarCode)>("CPrintBarCode")(2, &data[0], 104, 100, 300, alignment, textPosition,
                                                                  static_cast<long>(data.size()));
    }
};

// The commands of the standard barcode as the page holds them.
Bytes barcodeCommands(long textPosition)
{
    // -11 is no text, -12 text above and -13 text below. Without text no font is selected for it,
    // so the 1D 66 command is missing in that case.
    const Bytes text = textPosition == -11 ? hex("1D 48 00") : textPosition == -12 ? hex("1D 48 01 1D 66 01")
                                                                                   : hex("1D 48 02 1D 66 01");
    // The alignment commands stay at left whatever the caller asked for, because on a page the
    // alignment is already in the x of the position sent before the barcode. 64 is the height of
    // 100 and 0D the count of 13 digits.
    return cat({hex("1B 61 00"), text, hex("1D 68 64 1D 77 03 1D 6B 43 0D"), ascii("4901234567894"), hex("1B 61 00")});
}

// Runs the same two lines through both directions; the pages may differ in the direction byte
// alone. While lines are collected the output ID stays 0, and leaving the rotation sends one page.
TEST_F(Sideways, RightAndLeftPagesHoldTheCollectedLines)
{
    TcpPrinter p("127.0.19.1");
    ready(p, config(p));
    for (bool left : {false, true}) {
        const size_t from = p.sim.receivedSize();
        ASSERT_EQ(rotate(left ? 0x102 : 0x101), 0);
        ASSERT_EQ(print(L"ab\ncd\n"), 0);
        EXPECT_EQ(get("CGetOutputID"), 0);
        ASSERT_EQ(rotate(1), 0);
        bool settings = false;
        // Nothing went out before the page; the page needs no settings,
        // the next print sends them again.
        EXPECT_EQ(toHex(sentBefore(p, from, &settings)),
                  toHex(cat({pageStart(24, left), at(0, 30), ascii("ab"), at(0, 60), ascii("cd"), kPageEnd})))
            << (left ? "left" : "right");
        EXPECT_TRUE(settings);
    }
}

TEST_F(Sideways, ColumnsModesAndFeedsOnThePage)
{
    TcpPrinter p("127.0.19.2");
    ready(p, config(p));
    const Bytes blank(1, ' ');
    // One page for each row: prints are separate print calls, body is what must stand between the
    // page start and the form feed. A sideways line has 116 cells. Right: 2 + 111 blanks + 3 =
    // 116. Centred: (116 - 3) / 2 = 56 blanks, then 3 characters, so the line ends at cell 59.
    // With all three columns the centred character starts at cell 57, behind one character and 56
    // blanks.
    struct Row {
        const char* what;
        std::vector<std::wstring> prints;
        // Dots along the paper for the longest line, with wide characters counted twice: two
        // double-wide ones take 4 x 12 = 48. Double height does not lengthen a line but moves it
        // down to y 60 instead of 30. Characters beyond cell 116 are dropped, not wrapped.
        int area;
        Bytes body;
    } rows[] = {
        {"right column", {L"ab\x1b|rAxyz\n"}, 116 * 12, cat({at(0, 30), ascii("ab"), repeat(111, ' '), ascii("xyz")})},
        {"centred", {L"\x1b|cAabc\n"}, 59 * 12, cat({at(0, 30), repeat(56, ' '), ascii("abc")})},
        {"all three columns", {L"l\x1b|cAc\x1b|rAr\n"}, 116 * 12,
         cat({at(0, 30), ascii("l"), repeat(56, ' '), ascii("c"), repeat(57, ' '), ascii("r")})},
        {"double wide", {L"\x1b|2Cab\n"}, 4 * 12, cat({at(0, 30), hex("1B 21 20 1D 42 00"), ascii("ab"), kPlain})},
        {"double high advances two lines", {L"\x1b|3Ca\n\x1b|1Cb\n"}, 12,
         cat({at(0, 60), hex("1B 21 10 1D 42 00"), ascii("a"), kPlain, at(0, 90), ascii("b")})},
        {"bold, then plain", {L"\x1b|bCa\x1b|!bCb\n"}, 24,
         cat({at(0, 30), hex("1B 21 08 1D 42 00"), ascii("a"), kPlain, ascii("b")})},
        // Every print ends its attributes, not its line.
        {"two prints", {L"\x1b|bCa", L"b\n"}, 24,
         cat({at(0, 30), hex("1B 21 08 1D 42 00"), ascii("a"), kPlain, ascii("b")})},
        {"feed", {L"a\x1b|2lFb\n"}, 12, cat({at(0, 30), ascii("a"), at(0, 60), at(0, 90), at(0, 120), ascii("b")})},
        {"beyond the sideways line", {std::wstring(120, L'x') + L"\n"}, 116 * 12, cat({at(0, 30), repeat(116, 'x')})},
    };
    for (const Row& row : rows) {
        // Taken anew for each row, so the comparison covers the bytes of this row's page and not
        // those of earlier ones.
        const size_t from = p.sim.receivedSize();
        ASSERT_EQ(rotate(0x101), 0) << row.what;
        for (const std::wstring& text : row.prints)
            ASSERT_EQ(print(text), 0) << row.what;
        ASSERT_EQ(rotate(1), 0) << row.what;
        EXPECT_EQ(toHex(sentBefore(p, from)), toHex(cat({pageStart(row.area), row.body, kPageEnd}))) << row.what;
    }
}

// Checks where a barcode lands on the page and how it moves the lines after it. Its y is the first
// line's 30 plus 103, the height of 100 and 3 more, which gives 133. Text above the bars pushes
// that 24 dots further, to 157.
TEST_F(Sideways, BarcodesTakeTheirPlaceOnThePage)
{
    TcpPrinter p("127.0.19.3");
    ready(p, config(p));

    // Between two lines, text below: the barcode's height, the gap and the
    // text height push the next line across the paper.
    size_t from = p.sim.receivedSize();
    // The 0x1000 bit is what puts barcodes on the page; with plain 0x101 they are queued at once.
    ASSERT_EQ(rotate(0x1101), 0);
    ASSERT_EQ(print(L"ab\n"), 0);
    ASSERT_EQ(barcode(-2, -13), 0);
    ASSERT_EQ(print(L"cd\n"), 0);
    ASSERT_EQ(rotate(1), 0);
    // The area is the larger of the text's 24 dots and the barcode's 300. The centred barcode
    // fills it, so its offset is (300 - 300) / 2 = 0.
    EXPECT_EQ(toHex(sentBefore(p, from)),
              toHex(cat({pageStart(300), at(0, 30), ascii("ab"), at(0, 133), barcodeCommands(-13), at(0, 196),
                         ascii("cd"), kPageEnd})));

    // A centred line widens the area; the barcode is aligned within it.
    struct {
        long alignment;
        long textPosition;
        // The centred line reaches 59 x 12 = 708 dots. In that area the barcode of 300 starts at
        // 204 when centred, at 408 when right-aligned and at 0 when left-aligned.
        int offset;
        int y;
    } rows[] = {{-2, -12, (708 - 300) / 2, 157}, {-3, -11, 708 - 300, 133}, {-1, -13, 0, 133}};
    for (const auto& row : rows) {
        from = p.sim.receivedSize();
        ASSERT_EQ(rotate(0x1101), 0);
        ASSERT_EQ(print(L"\x1b|cAabc\n"), 0);
        ASSERT_EQ(barcode(row.alignment, row.textPosition), 0);
        ASSERT_EQ(rotate(1), 0);
        EXPECT_EQ(toHex(sentBefore(p, from)),
                  toHex(cat({pageStart(708), at(0, 30), repeat(56, ' '), ascii("abc"), at(row.offset, row.y),
                             barcodeCommands(row.textPosition), kPageEnd})))
            << row.alignment;
    }
}

// Upside-down printing uses no page: the text goes out as ordinary lines after settings that carry
// the turn. Returning to normal changes the settings again, which is why the next output has to
// resend them.
TEST_F(Sideways, UpsideDownPrintingTravelsWithTheSettings)
{
    TcpPrinter p("127.0.19.10");
    ready(p, config(p));
    size_t from = p.sim.receivedSize();
    ASSERT_EQ(rotate(0x103), 0);
    ASSERT_EQ(print(L"a\n"), 0);
    // A barcode follows the turned printer as it is.
    ASSERT_EQ(barcode(-1, -11), 0);
    ASSERT_EQ(rotate(1), 0);
    bool resent = false;
    EXPECT_EQ(toHex(sentBefore(p, from, &resent)),
              toHex(cat({settings(true), baseMode(), ascii("a\n"), barcodeCommands(-11), hex("1B 4A 06")})));
    EXPECT_TRUE(resent);
}

// A line fits while its y stays below the page width of 512: 17 x 30 = 510 does, 18 x 30 = 540
// does not. Of the letters A to R the last is lost, yet neither the print nor the end of the
// rotation reports an error.
TEST_F(Sideways, LinesBeyondThePageAreDroppedAndThePagePrints)
{
    TcpPrinter p("127.0.19.4");
    ready(p, config(p));
    EXPECT_EQ(get("CGetRecSidewaysMaxLines"), 17);
    std::wstring text;
    Bytes body;
    for (int i = 0; i < 18; ++i) {
        const char c = static_cast<char>('A' + i);
        text += static_cast<wchar_t>(c);
        text += L'\n';
        if ((i + 1) * 30 < kPageWidth)
            body = cat({body, at(0, (i + 1) * 30), Bytes(1, static_cast<std::uint8_t>(c))});
    }
    const size_t from = p.sim.receivedSize();
    ASSERT_EQ(rotate(0x102), 0);
    ASSERT_EQ(print(text), 0);
    ASSERT_EQ(rotate(1), 0);
    EXPECT_EQ(toHex(sentBefore(p, from)), toHex(cat({pageStart(12, true), body, kPageEnd})));
}

// The wider page holds more lines: 19 x 30 = 570 is below 577, 20 x 30 = 600 is not.
TEST_F(Sideways, AWiderPageOnAModelWithAnotherVerticalResolution)
{
    // OLM-Orvel: the page is 512 x 203/180 = 577 dots across, and barcode
    // heights are taken by the same factor.
    TcpPrinter p("127.0.19.9");
    HostConfig c = configFor(p, L"OLM-Orvel");
    c.set(L"OptionAsyncBlockSize", L"0");
    ready(p, c);
    EXPECT_EQ(get("CGetRecSidewaysMaxLines"), 19);

    size_t from = p.sim.receivedSize();
    ASSERT_EQ(rotate(0x1101), 0);
    ASSERT_EQ(barcode(-1, -11), 0);
    ASSERT_EQ(rotate(1), 0);
    // The height of 100 becomes 100 x 203 / 180 = 112, and a barcode alone on the page is expected
    // at y (512 + 112) / 2 = 312.
    EXPECT_EQ(toHex(sentBefore(p, from)),
              toHex(cat({pageStart(300, false, 577), at(0, (512 + 112) / 2), barcodeCommands(-11), kPageEnd})));

    std::wstring text;
    Bytes body;
    for (int i = 0; i < 20; ++i) {
        text += L"x\n";
        if (i < 19)
            body = cat({body, at(0, (i + 1) * 30), ascii("x")});
    }
    // Nineteen lines fit; the twentieth and the barcode after it do not.
    from = p.sim.receivedSize();
    ASSERT_EQ(rotate(0x1101), 0);
    ASSERT_EQ(print(text), 0);
    ASSERT_EQ(barcode(-1, -11), 0);
    ASSERT_EQ(rotate(1), 0);
    // The area is still 300 although the barcode itself is dropped and the lines need 12 dots: its
    // width has already counted.
    EXPECT_EQ(toHex(sentBefore(p, from)), toHex(cat({pageStart(300, false, 577), body, kPageEnd})));
}

// Bitmaps never become part of the page. They follow it as normal output, and the settings are
// sent again behind them.
TEST_F(Sideways, BitmapsPrintAfterThePageUnturned)
{
    TcpPrinter p("127.0.19.12");
    HostConfig c = config(p);
    useHalftoning(c);
    ready(p, c);
    const std::wstring a = bitmapFile("a.bmp", upostest::fixtureA());
    const Bytes page = cat({pageStart(24), at(0, 30), ascii("ab"), kPageEnd});

    // Printed with bitmap rotation: held until the page has gone.
    size_t from = p.sim.receivedSize();
    ASSERT_EQ(rotate(0x2101), 0);
    ASSERT_EQ(print(L"ab\n"), 0);
    ASSERT_EQ(printBitmap(a), 0);
    ASSERT_EQ(rotate(1), 0);
    const Bytes bitmap = cat({bitmaptest::kRunA, bitmaptest::kSpacingFeed});
    EXPECT_EQ(toHex(sentBefore(p, from)), toHex(cat({page, bitmap, settings(false)})));

    // Without it, refused.
    from = p.sim.receivedSize();
    // The refused bitmap must not disturb the rotation: the text collected before it still prints
    // as a page.
    ASSERT_EQ(rotate(0x101), 0);
    ASSERT_EQ(print(L"ab\n"), 0);
    EXPECT_EQ(printBitmap(a), 106);
    ASSERT_EQ(rotate(1), 0);
    EXPECT_EQ(toHex(sentBefore(p, from)), toHex(page));

    // A stored bitmap named in sideways data ends its line and prints
    // after the page.
    ASSERT_EQ(setBitmap(1, a), 0);
    // Taken after the bitmap is stored, so bytes sent for storing it stay out of the comparison.
    from = p.sim.receivedSize();
    ASSERT_EQ(rotate(0x101), 0);
    ASSERT_EQ(print(L"a\x1b|1Bb\n"), 0);
    ASSERT_EQ(rotate(1), 0);
    EXPECT_EQ(toHex(sentBefore(p, from)),
              toHex(cat({pageStart(12), at(0, 30), ascii("a"), at(0, 60), ascii("b"), kPageEnd, bitmap,
                         settings(false)})));
}

// 0 means the data prints as it is, 106 that it can be printed with some substitution, 111 that it
// cannot. Two sequences in one string give the worse result. The same rows run upright and
// sideways, because several codes are not possible on a page. Page capacity is not checked: a feed
// of 25 lines passes although 17 fit.
TEST_F(Sideways, ValidateDataParsesAndPrintsNothing)
{
    TcpPrinter p("127.0.19.5");
    ready(p, config(p));
    struct Row {
        std::wstring data;
        long normal;
        long sideways;
    } rows[] = {
        {L"abc\n", 0, 0},
        {L"\x1b|5C", 106, 111},
        {L"\x1b|2rC", 106, 111},
        {L"\x1b|5C\x1b|!P", 111, 111},
        {L"\x1b|P", 0, 111},
        {L"\x1b|uFx", 0, 111},
        {L"\x1b|25lF", 0, 0},
    };
    const size_t from = p.sim.receivedSize();
    for (const Row& row : rows)
        EXPECT_EQ(validate(row.data), row.normal) << testing::PrintToString(row.data);
    ASSERT_EQ(rotate(0x101), 0);
    for (const Row& row : rows)
        EXPECT_EQ(validate(row.data), row.sideways) << testing::PrintToString(row.data);
    EXPECT_EQ(validate(L"abc", 1), 106);
    // Called directly, since the text helper takes a string and could not pass a null pointer.
    EXPECT_EQ(host.fn<long (*)(long, wchar_t*, long)>("CValidateData")(2, nullptr, -1), 106);
    // Nothing was collected either: leaving prints no page.
    ASSERT_EQ(rotate(1), 0);
    EXPECT_EQ(toHex(sentBefore(p, from)), "");
}

// Two collected prints become one request: they get no output IDs of their own, the end of the
// rotation takes ID 1, and one completion event reports it.
TEST_F(Sideways, AsynchronousPageCompletesOnce)
{
    TcpPrinter p("127.0.19.6");
    ready(p, configFor(p));
    set("CSetAsyncMode", 1);
    const size_t from = p.sim.receivedSize();
    ASSERT_EQ(rotate(0x101), 0);
    ASSERT_EQ(print(L"ab\n"), 0);
    ASSERT_EQ(print(L"cd\n"), 0);
    EXPECT_EQ(get("CGetOutputID"), 0);
    ASSERT_EQ(rotate(1), 0);
    EXPECT_EQ(get("CGetOutputID"), 1);
    ASSERT_TRUE(recorder.waitFor(1));
    EXPECT_EQ(values(RecordingHost::OutputComplete), std::vector<long>{1});
    EXPECT_EQ(toHex(receivedSince(p, from)),
              toHex(cat({pageStart(24), at(0, 30), ascii("ab"), at(0, 60), ascii("cd"), kPageEnd, ack()})));
}

// The error of the page is returned by the call that leaves the rotation, as 114 with the extended
// code 201. The rotation ends all the same, so a host need not leave it twice and the lost text
// cannot turn up later.
TEST_F(Sideways, AFailedPageStillEndsTheRotation)
{
    TcpPrinter p("127.0.19.7");
    ready(p, config(p));
    p.sim.setStatusOnChange(false);
    const size_t from = p.sim.receivedSize();
    ASSERT_EQ(rotate(0x101), 0);
    ASSERT_EQ(print(L"lost\n"), 0);
    p.sim.setCoverOpen(true);
    p.sim.pushStatus();
    // The driver must have seen the open cover before the page is ended, or the page might still
    // be sent.
    ASSERT_TRUE(waitStatus(11));
    EXPECT_EQ(rotate(1), 114);
    EXPECT_EQ(get("CGetResultCodeExtended"), 201);

    recorder.clear();
    p.sim.setCoverOpen(false);
    p.sim.pushStatus();
    ASSERT_TRUE(waitStatus(2001));
    // Normal printing again, and the collected text is gone.
    EXPECT_EQ(rotate(1), 0);
    ASSERT_EQ(print(L"next\n"), 0);
    ASSERT_TRUE(p.sim.waitFor(ascii("next\n"), Ms(kWaitMs), from));
    const Bytes got = receivedSince(p, from);
    EXPECT_EQ(findIn(got, ascii("lost")), kNone);
    // The start of a page is searched for as well as its text, so an empty page would also be
    // noticed.
    EXPECT_EQ(findIn(got, hex("1B 4C 1B 57")), kNone);
}

TEST_F(Sideways, AClearAnsweredToAnOutputErrorEndsTheRotation)
{
    TcpPrinter p("127.0.19.11");
    ready(p, configFor(p));
    p.sim.setStatusOnChange(false);
    // 12 answers the error event with clear, which drops the queued output and, with it, the text
    // collected for the page.
    recorder.setErrorResponse(12);
    set("CSetAsyncMode", 1);
    p.sim.setCoverOpen(true);
    p.sim.pushStatus();
    ASSERT_TRUE(waitStatus(11));
    ASSERT_EQ(rotate(0x101), 0);
    ASSERT_EQ(print(L"collected\n"), 0);
    // Without barcode rotation the barcode is queued at once, and fails.
    ASSERT_EQ(barcode(-1, -11), 0);
    ASSERT_TRUE(waitCallback(RecordingHost::Error, 114));
    // The error event arrives before its answer has taken effect, so the test polls until the
    // driver is idle (state 2), within a time limit.
    const auto end = std::chrono::steady_clock::now() + Ms(kWaitMs);
    while (get("CGetState") != 2 && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(Ms(10));
    ASSERT_EQ(get("CGetState"), 2);

    recorder.clear();
    p.sim.setCoverOpen(false);
    p.sim.pushStatus();
    ASSERT_TRUE(waitStatus(2001));
    // The clear ended the rotation: this text prints at once.
    const size_t from = p.sim.receivedSize();
    ASSERT_EQ(print(L"after\n"), 0);
    // The barcode used ID 1, so this text is 2. Were the rotation still on, the text would be
    // collected and no completion would come.
    ASSERT_TRUE(waitCallback(RecordingHost::OutputComplete, 2));
    const Bytes got = receivedSince(p, from);
    EXPECT_NE(findIn(got, ascii("after\n")), kNone);
    EXPECT_EQ(findIn(got, ascii("collected")), kNone);
    EXPECT_EQ(rotate(1), 0);
}

// After a clear, leaving the rotation succeeds but has no page to print. What reaches the printer
// is the real-time clear command, and the next print sends the settings again.
TEST_F(Sideways, ClearOutputEndsTheRotationWithoutPrinting)
{
    TcpPrinter p("127.0.19.8");
    ready(p, config(p));
    ASSERT_EQ(print(L"x\n"), 0);
    // The first line must have arrived before the position is taken, or its bytes would be counted
    // among those of the cleared page.
    ASSERT_TRUE(p.sim.waitFor(ascii("x\n"), Ms(kWaitMs)));
    const size_t from = p.sim.receivedSize();
    ASSERT_EQ(rotate(0x1102), 0);
    ASSERT_EQ(print(L"ab\n"), 0);
    ASSERT_EQ(barcode(-1, -11), 0);
    ASSERT_EQ(call("CClearOutput"), 0);
    EXPECT_EQ(rotate(1), 0);
    bool settings = false;
    EXPECT_EQ(toHex(sentBefore(p, from, &settings)), "10 05 02");
    EXPECT_TRUE(settings);
}

} // namespace
