// PrintBarCode, CutPaper and MarkFeed as a host calls them, and the entry
// checks every output method around the text shares, against the
// simulated printer.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "HostPrinter.h"
#include "uposdevice.h"

using namespace upostest::wire;
using psim::Bytes;
using psim::toHex;
using upostest::HostConfig;
using upostest::RecordingHost;
using upostest::TcpPrinter;

namespace {

// Printer commands take 16-bit numbers low byte first: 300 becomes 2C 01. Bits above the sixteenth
// are dropped.
Bytes word(int v)
{
    return Bytes{static_cast<std::uint8_t>(v & 0xFF), static_cast<std::uint8_t>((v >> 8) & 0xFF)};
}

// The line feed that makes a barcode take a line's place (30 dots spacing,
// 24 dots characters).
const Bytes kBarcodeFeed = hex("1B 4A 06");
// What an enable with mark feeds allowed sends last.
const Bytes kMarkFeedSetUp = hex("1B 63 30 99");

// Barcode data whose escape sequence would have more than 999 bytes after
// its "R" ("s110h100w300a-1t-11d", the data, "e").
const std::wstring kBeyondTheEscape(999 - 21 + 1, L'1');

class Output : public upostest::HostPrinterTest {
protected:
    HostConfig config(const TcpPrinter& p, const std::wstring& model = L"OLM-Sarik") const
    {
        return syncConfigFor(p, model);
    }
    // The exported function takes a pointer to writable characters, so the data is copied first,
    // and empty data goes in as a null pointer with a count of 0. The defaults show up on the wire
    // as left alignment (1B 61 00) and no readable text (1D 48 00).
    long barcode(long symbology, const std::wstring& data, long height = 100, long width = 300,
                 long alignment = -1, long textPosition = -11, long station = 2) const
    {
        std::wstring copy = data;
        return host.fn<decltype(&CPrintBarCode)>("CPrintBarCode")(station, copy.empty() ? nullptr : &copy[0],
                                                                  symbology, height, width, alignment, textPosition,
                                                                  static_cast<long>(copy.size()));
    }
    long rotate(long value) const { return call("CRotatePrint", 2, value); }
};

TEST_F(Output, BarcodeBytes)
{
    TcpPrinter p("127.0.19.20");
    ready(p, config(p));
    settled(p);
    // The offset is taken before the call, so the comparison covers only what this call sends and
    // not the bytes of the enable.
    size_t from = p.sim.receivedSize();
    ASSERT_EQ(barcode(104, L"4901234567894", 100, 300, -2, -13), 0);
    // In order: centred, text below the bars, text font, height 0x64 = 100 dots, 3 dots a module,
    // then GS k with type 0x43 and a count of 0x0D = 13 characters. An EAN-13 code has 95 modules,
    // so 3 dots each make 285 of the 300 allowed. The alignment is set back to the left
    // afterwards.
    EXPECT_EQ(toHex(sentBefore(p, from)),
              toHex(cat({hex("1B 61 01 1D 48 02 1D 66 01 1D 68 64 1D 77 03 1D 6B 43 0D"), ascii("4901234567894"),
                         hex("1B 61 00"), kBarcodeFeed})));

    // Barcode data is bytes, the low eight bits of each character: no code
    // page and no escape character.
    from = p.sim.receivedSize();
    // U+00E9 goes out as E9, U+0141 loses its high byte and becomes 41, and the bar stays 7C,
    // which makes the count of 3.
    ASSERT_EQ(barcode(201, L"\x00e9\x0141|"), 0);
    EXPECT_EQ(toHex(sentBefore(p, from)), toHex(cat({hex("1B 61 00 1D 48 00 1D 68 64 1D 77 06 1D 6B 4B 03 E9 41 7C"),
                                                     hex("1B 61 00"), kBarcodeFeed})));
}

TEST_F(Output, RefusedBarcodesSendNothing)
{
    TcpPrinter p("127.0.19.21");
    ready(p, config(p));
    settled(p);
    // Each row spoils one argument and leaves the others usable, so a row that does not give 106
    // points at the check that is missing.
    struct Row {
        const char* what;
        std::function<long()> call;
    } rows[] = {
        {"alignment", [&] { return barcode(104, L"4901234567894", 100, 300, 5); }},
        {"text position", [&] { return barcode(104, L"4901234567894", 100, 300, -1, 7); }},
        {"symbology", [&] { return barcode(4242, L"4901234567894"); }},
        {"data", [&] { return barcode(104, L"12"); }},
        {"height", [&] { return barcode(104, L"4901234567894", -1); }},
        {"width", [&] { return barcode(104, L"4901234567894", 100, 9999); }},
        {"station", [&] { return barcode(104, L"4901234567894", 100, 300, -1, -11, 1); }},
        {"data beyond the count of the barcode escape", [&] { return barcode(110, kBeyondTheEscape); }},
        {"length", [&] {
             // Called directly because the barcode helper passes the true length of its data,
             // while this row needs a count of -1.
             wchar_t data[] = L"4901234567894";
             return host.fn<decltype(&CPrintBarCode)>("CPrintBarCode")(2, data, 104, 100, 300, -1, -11, -1);
         }},
    };
    // The arguments must be refused before any rotation starts. Under 0x101 a page would otherwise
    // be opened and under 0x103 turned settings sent, and either would show up in the bytes
    // compared below.
    for (long rotateSpecial : {1L, 0x101L, 0x103L}) {
        ASSERT_EQ(set("CSetRotateSpecial", rotateSpecial), 0);
        const size_t from = p.sim.receivedSize();
        for (const Row& row : rows)
            EXPECT_EQ(row.call(), 106) << row.what << " " << rotateSpecial;
        EXPECT_EQ(toHex(sentBefore(p, from)), "") << rotateSpecial;
    }
}

// The type is the byte expected right after 1D 6B. It need not be unique: 110 and 123 both use
// 0x49, and the data for 123 brings its own code set prefix "{B".
struct Symbology {
    long number;
    const wchar_t* data;
    std::uint8_t type; // of GS k
};

TEST_F(Output, EverySymbologyNormalUpsideDownAndRotated)
{
    TcpPrinter p("127.0.19.22");
    ready(p, config(p));
    settled(p);
    const Symbology rows[] = {
        {101, L"01234567890", 0x41},   {102, L"0123456", 0x42}, {103, L"1234567", 0x44},
        {104, L"4901234567894", 0x43}, {106, L"1234", 0x46},    {107, L"A1234B", 0x47},
        {108, L"*ABC*", 0x45},         {109, L"ABC", 0x48},     {110, L"ABC123", 0x49},
        {123, L"{BABC", 0x49},         {201, L"pdf417", 0x4B},
    };
    for (const Symbology& row : rows) {
        // Normal: the model's commands, then the feed of one line.
        ASSERT_EQ(set("CSetRotateSpecial", 1), 0);
        size_t from = p.sim.receivedSize();
        ASSERT_EQ(barcode(row.number, row.data), 0) << row.number;
        bool resent = false;
        // Kept as the reference for the turned cases below: upside down must send these same bytes
        // after its settings, and the rotated page must contain them without the line feed.
        const Bytes normal = sentBefore(p, from, &resent);
        EXPECT_FALSE(resent) << row.number;
        // The iterator arithmetic below steps back six bytes from the end, so a shorter answer has
        // to stop the test here.
        ASSERT_GT(normal.size(), 6u) << row.number;
        // Equal positions mean that the first GS k in the output is the one with the expected
        // type.
        EXPECT_EQ(findIn(normal, Bytes{0x1D, 0x6B, row.type}), findIn(normal, hex("1D 6B"))) << row.number;
        EXPECT_EQ(toHex(Bytes(normal.end() - 6, normal.end())), "1B 61 00 1B 4A 06") << row.number;
        // Drops the three bytes of the line feed 1B 4A 06 but keeps the return to left alignment.
        // On a page the position is set by command, so the feed is not sent there.
        const Bytes commands(normal.begin(), normal.end() - 3);

        // Upside down: the request carries settings that turn the printer,
        // the next one turns it back.
        ASSERT_EQ(set("CSetRotateSpecial", 0x103), 0);
        from = p.sim.receivedSize();
        ASSERT_EQ(barcode(row.number, row.data), 0) << row.number;
        EXPECT_EQ(toHex(sentBefore(p, from, &resent)), toHex(cat({settings(true), normal}))) << row.number;
        EXPECT_TRUE(resent) << row.number;

        // Rotated: one barcode alone on a page, half way across the paper;
        // normal printing afterwards.
        for (long direction : {0x101L, 0x102L}) {
            ASSERT_EQ(set("CSetRotateSpecial", direction), 0);
            from = p.sim.receivedSize();
            ASSERT_EQ(barcode(row.number, row.data), 0) << row.number;
            // The page is 512 dots wide and 300 high, the height being the width asked for the
            // barcode, because the barcode lies on its side. The direction is 33 for 0x101 and 31
            // for 0x102. The vertical position is (512 + 100) / 2 = 306: a band of 100 dots
            // centred on 512 runs from 206 to 306. The final 0C prints the page and leaves page
            // mode.
            EXPECT_EQ(toHex(sentBefore(p, from, &resent)),
                      toHex(cat({baseMode(), hex("1B 4C 1B 57 00 00 00 00 00 02"), word(300), hex("1B 54"),
                                 hex(direction == 0x101 ? "33" : "31"), hex("1B 24 00 00 1D 24"),
                                 word((512 + 100) / 2), commands, hex("0C")})))
                << row.number << " " << direction;
            EXPECT_TRUE(resent) << row.number;
            // The call was synchronous, so the rotated route must not use up an output number
            // either.
            EXPECT_EQ(get("CGetOutputID"), 0);
        }
    }
}

TEST_F(Output, SidewaysBarcodes)
{
    TcpPrinter p("127.0.19.23");
    ready(p, config(p));
    settled(p);
    const Bytes commands = cat({hex("1B 61 00 1D 48 00 1D 68 64 1D 77 03 1D 6B 43 0D"), ascii("4901234567894"),
                                hex("1B 61 00")});

    // With barcode rotation they join the sideways page.
    size_t from = p.sim.receivedSize();
    // 0x1101 is the sideways rotation 0x101 with the bit 0x1000 added, which takes barcodes into
    // the rotation.
    ASSERT_EQ(rotate(0x1101), 0);
    ASSERT_EQ(barcode(104, L"4901234567894"), 0);
    // Refused, it adds nothing to the page.
    ASSERT_EQ(barcode(110, kBeyondTheEscape), 106);
    ASSERT_EQ(barcode(104, L"4901234567894", 100, 300, -1, -11), 0);
    ASSERT_EQ(rotate(1), 0);
    // One page holds both barcodes. The second stands at 215, 112 dots after the first at 103, so
    // the refused one between them left no gap. The page is 300 dots high (2C 01), as wide as the
    // barcodes are long.
    EXPECT_EQ(toHex(sentBefore(p, from)),
              toHex(cat({baseMode(), hex("1B 4C 1B 57 00 00 00 00 00 02 2C 01 1B 54 33"), hex("1B 24 00 00 1D 24"),
                         word(103), commands, hex("1B 24 00 00 1D 24"), word(215), commands, hex("0C")})));

    // Without it they print at once, unturned, and never upside down.
    for (long direction : {0x101L, 0x102L}) {
        from = p.sim.receivedSize();
        ASSERT_EQ(rotate(direction), 0);
        ASSERT_EQ(barcode(104, L"4901234567894"), 0);
        // The wait comes before the rotation is ended. If the barcode were only collected, it
        // would not arrive until rotate(1), and this would fail.
        ASSERT_TRUE(p.sim.waitFor(commands, Ms(kWaitMs), from)) << direction;
        ASSERT_EQ(rotate(1), 0);
        EXPECT_EQ(toHex(sentBefore(p, from)), toHex(cat({settings(false), commands}))) << direction;
    }

    // The rotated route ends a rotation the application began (as
    // designed): what it collected prints with the barcode.
    ASSERT_EQ(set("CSetRotateSpecial", 0x101), 0);
    from = p.sim.receivedSize();
    ASSERT_EQ(rotate(0x101), 0);
    ASSERT_EQ(print(L"ab\n"), 0);
    ASSERT_EQ(barcode(104, L"4901234567894"), 0);
    // The text line stands at 1E 00 = 30 and the barcode at 133, which is 30 more than the 103 of
    // a barcode that comes first. Both are therefore on the same page, and the barcode call itself
    // sends the closing 0C.
    EXPECT_EQ(toHex(sentBefore(p, from)),
              toHex(cat({baseMode(), hex("1B 4C 1B 57 00 00 00 00 00 02 2C 01 1B 54 33 1B 24 00 00 1D 24 1E 00"),
                         ascii("ab"), hex("1B 24 00 00 1D 24"), word(133), commands, hex("0C")})));
}

TEST_F(Output, RotationIsRestoredWhenTheBarcodeFails)
{
    TcpPrinter p("127.0.19.24");
    ready(p, config(p));
    settled(p);
    // Switched off before the cover opens, so that the printer does not announce the change
    // unasked and the barcode call has to find it out.
    p.sim.setStatusOnChange(false);
    coverOpen(p, true);
    for (long rotateSpecial : {0x103L, 0x101L}) {
        ASSERT_EQ(set("CSetRotateSpecial", rotateSpecial), 0);
        // 114 refers the caller to the extended result code, which is 201 for an open cover.
        EXPECT_EQ(barcode(104, L"4901234567894"), 114) << rotateSpecial;
        EXPECT_EQ(get("CGetResultCodeExtended"), 201) << rotateSpecial;
    }
    coverOpen(p, false);
    const size_t from = p.sim.receivedSize();
    // Upright and not sideways: the text prints at once, with upright
    // settings.
    ASSERT_EQ(print(L"next\n"), 0);
    // If the failed 0x101 barcode had left sideways printing on, this line would be collected for
    // a page and the wait would run out.
    ASSERT_TRUE(p.sim.waitFor(ascii("next\n"), Ms(kWaitMs), from));
    const Bytes got = receivedSince(p, from);
    EXPECT_NE(findIn(got, settings(false)), kNone);
    EXPECT_EQ(findIn(got, settings(true)), kNone);
    EXPECT_EQ(findIn(got, hex("1B 4C 1B 57")), kNone);
}

TEST_F(Output, CutsFollowTheConfiguredFormat)
{
    TcpPrinter p("127.0.19.25");
    // Under the first format 100 cuts fully (1D 56 00), 1 to 99 cut partially (1D 56 01), and 0
    // cuts nothing, so that only the base print mode is sent. The two fixed formats ignore the
    // percentage: even 0 cuts.
    struct Row {
        const wchar_t* format;
        long percentage;
        const char* cut; // after the base print mode
    } rows[] = {
        {L"cut according to UPOS Specification", 100, "1D 56 00"},
        {L"cut according to UPOS Specification", 50, "1D 56 01"},
        {L"cut according to UPOS Specification", 1, "1D 56 01"},
        {L"cut according to UPOS Specification", 0, ""},
        {L"all in partial cut", 0, "1D 56 01"},
        {L"all in partial cut", 100, "1D 56 01"},
        {L"all in full cut", 50, "1D 56 00"},
    };
    const wchar_t* opened = nullptr;
    for (const Row& row : rows) {
        // The format belongs to the configuration given at opening, so a new one needs a close, a
        // release and a fresh open. Rows with the same format must stay next to each other to
        // share a session; as listed, seven rows take three opens.
        if (!opened || std::wstring(opened) != row.format) {
            if (opened) {
                ASSERT_EQ(call("CClose"), 0);
                host.release();
            }
            HostConfig c = config(p);
            c.set(L"OptionDefaultCutFormat", row.format);
            ready(p, c);
            settled(p);
            opened = row.format;
        }
        const size_t from = p.sim.receivedSize();
        ASSERT_EQ(call("CCutPaper", row.percentage), 0);
        EXPECT_EQ(toHex(sentBefore(p, from)), toHex(cat({baseMode(), hex(row.cut)})))
            << testing::PrintToString(std::wstring(row.format)) << " " << row.percentage;
    }

    // The device is still open with the full cut format of the last row. Although that format
    // ignores the percentage, values outside 0 to 100 are refused.
    const size_t from = p.sim.receivedSize();
    EXPECT_EQ(call("CCutPaper", 101), 106);
    EXPECT_EQ(call("CCutPaper", -1), 106);
    // During a sideways rotation even a valid percentage is refused, and ending the rotation with
    // nothing collected sends no bytes.
    ASSERT_EQ(rotate(0x101), 0);
    EXPECT_EQ(call("CCutPaper", 100), 106);
    ASSERT_EQ(rotate(1), 0);
    EXPECT_EQ(toHex(sentBefore(p, from)), "");
}

TEST_F(Output, MarkFeedOnAReceiptModelIsRefused)
{
    TcpPrinter p("127.0.19.26");
    HostConfig c = config(p);
    c.set(L"MarkFeed", L"True");
    // With mark feeds allowed the enable ends in a different command, so ready has to be told
    // which bytes to expect last.
    ready(p, c, kMarkFeedSetUp);
    const size_t from = p.sim.receivedSize();
    // The value 2 is a valid argument that this model cannot carry out, hence 111. The values 1
    // and 8 are refused as arguments with 106, so a host can tell the two cases apart.
    EXPECT_EQ(call("CMarkFeed", 2), 111);
    EXPECT_EQ(call("CMarkFeed", 1), 106);
    EXPECT_EQ(call("CMarkFeed", 8), 106);
    EXPECT_EQ(toHex(sentBefore(p, from)), "");
}

TEST_F(Output, MarkFeedOnAKioskGoesStraightToThePrinter)
{
    TcpPrinter p("127.0.19.27", psim::Family::Kiosk8);
    HostConfig c = configFor(p, L"WY-Vimba");
    c.set(L"MarkFeed", L"True");
    ready(p, c, kMarkFeedSetUp);
    // The capability reported, 2, is the one argument that succeeds below, while 1 is refused.
    EXPECT_EQ(get("CGetCapRecMarkFeed"), 2);
    EXPECT_EQ(call("CMarkFeed", 1), 106);
    ASSERT_EQ(rotate(0x101), 0);
    EXPECT_EQ(call("CMarkFeed", 2), 106);
    ASSERT_EQ(rotate(1), 0);
    size_t from = p.sim.receivedSize();
    ASSERT_EQ(call("CMarkFeed", 2), 0);
    ASSERT_TRUE(p.sim.waitFor(hex("1D 0C"), Ms(kWaitMs), from));
    // Nothing else but the kiosk's status polls.
    Bytes got = p.sim.received(from);
    // Polls can arrive before or after the command, so each three-byte poll is cut out wherever it
    // stands. The search starts again after each erase because the offsets have moved. What
    // remains must be exactly one mark feed.
    for (size_t at = findIn(got, hex("10 04 0C")); at != kNone; at = findIn(got, hex("10 04 0C")))
        got.erase(got.begin() + static_cast<long>(at), got.begin() + static_cast<long>(at) + 3);
    EXPECT_EQ(toHex(got), "1D 0C");

    // Output waits in the queue behind an error the host has not answered
    // yet (its events are frozen): the mark feed does not wait, and needs
    // no idle printer, not even a closed cover.
    p.sim.setStatusOnChange(false);
    coverOpen(p, true);
    set("CSetFreezeEvents", 1);
    set("CSetAsyncMode", 1);
    ASSERT_EQ(print(L"queued\n"), 0);
    ASSERT_EQ(print(L"queued too\n"), 0);
    set("CSetAsyncMode", 0);
    // A synchronous cut answers 113 while output is pending. This proves that the queue is really
    // held up before the mark feed is tried.
    EXPECT_EQ(call("CCutPaper", 100), 113);
    from = p.sim.receivedSize();
    ASSERT_EQ(call("CMarkFeed", 2), 0);
    ASSERT_TRUE(p.sim.waitFor(hex("1D 0C"), Ms(kWaitMs), from));
    // Searches everything received since the start, not just since the last offset. The word also
    // begins the second text, so one search covers both jobs.
    EXPECT_EQ(findIn(receivedSince(p, 0), ascii("queued")), kNone);
}

TEST_F(Output, EntryChecksOfTheMethodsAroundTheText)
{
    TcpPrinter p("127.0.19.28");
    // All methods are called through one signature so that the same state can be tried on each.
    // Those without a station ignore the argument, and the flags pick out the ones to which a
    // check applies.
    struct Method {
        const char* name;
        std::function<long(long station)> call;
        bool station; // has a station argument
        bool busy;    // refused in synchronous mode while output is pending
    };
    std::wstring text = L"abc";
    const Method methods[] = {
        {"RotatePrint", [&](long s) { return call("CRotatePrint", s, 0x103); }, true, true},
        {"ValidateData", [&](long s) { return callText("CValidateData", text, s); }, true, false},
        {"PrintBarCode", [&](long s) { return barcode(104, L"4901234567894", 100, 300, -1, -11, s); }, true, true},
        {"CutPaper", [&](long) { return call("CCutPaper", 100); }, false, true},
        {"MarkFeed", [&](long) { return call("CMarkFeed", 2); }, false, false},
        {"TransactionPrint", [&](long s) { return call("CTransactionPrint", s, 11); }, true, true},
    };
    auto all = [&](long expected, const char* state) {
        for (const Method& m : methods)
            EXPECT_EQ(m.call(2), expected) << m.name << " " << state;
    };
    // The states are walked in the order a host passes through them: not opened, opened but not
    // claimed, claimed but not enabled. Each has its own code, and the arguments are valid
    // throughout, so only the state can cause the refusal.
    all(101, "no printer object");
    HostConfig c = config(p);
    ASSERT_EQ(host.open(L"Ptr", c), 0);
    all(103, "not claimed");
    ASSERT_EQ(call("CClaimDevice", 3000), 0);
    all(105, "not enabled");
    set("CSetDeviceEnabled", 1);
    ASSERT_EQ(get("CGetResultCode"), 0);
    // Only the wrong station is tried here. A successful RotatePrint or TransactionPrint would
    // leave a rotation or a transaction open and change the results of the checks that follow.
    for (const Method& m : methods) {
        if (m.station) {
            EXPECT_EQ(m.call(1), 106) << m.name;
        }
    }

    // A cover that opens fails what would print, and nothing is written.
    ASSERT_TRUE(recorder.waitFor(2));
    p.sim.setStatusOnChange(false);
    coverOpen(p, true);
    size_t from = p.sim.receivedSize();
    EXPECT_EQ(barcode(104, L"4901234567894"), 114);
    EXPECT_EQ(get("CGetResultCodeExtended"), 201);
    EXPECT_EQ(call("CCutPaper", 100), 114);
    EXPECT_EQ(get("CGetResultCodeExtended"), 201);

    // An unanswered asynchronous error keeps output pending.
    set("CSetFreezeEvents", 1);
    set("CSetAsyncMode", 1);
    // Queuing succeeds with 0 although the cover is open. The failure comes later as an error
    // event, and with events frozen that event stays unanswered and the job stays pending.
    ASSERT_EQ(print(L"pending\n"), 0);
    set("CSetAsyncMode", 0);
    for (const Method& m : methods) {
        if (m.busy) {
            EXPECT_EQ(m.call(2), 113) << m.name;
        }
    }
    // Validation only inspects the text and prints nothing, so pending output does not hold it up.
    EXPECT_EQ(callText("CValidateData", text), 0);
    // Looks for the barcode command, the cut command and the text separately instead of demanding
    // silence, so other traffic with the printer does not disturb the check.
    EXPECT_EQ(findIn(receivedSince(p, from), hex("1D 6B")), kNone);
    EXPECT_EQ(findIn(receivedSince(p, from), hex("1D 56")), kNone);
    EXPECT_EQ(findIn(receivedSince(p, from), ascii("pending")), kNone);
}

} // namespace
