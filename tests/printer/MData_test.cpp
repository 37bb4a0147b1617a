// The print-data parser on the registered model descriptions: exact bytes
// in printing mode, results in strict mode, columns, wrap, feeds, cuts,
// logos, barcodes and bitmap placeholders.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "BarCodeEscape.h"
#include "MData.h"
#include "MPrinterBitmap.h"
#include "PrintDataTestSupport.h"

using namespace printdata_test;
using mutil::MByteBuffer;
using mutil::MClassRef;

namespace {

// Base print-mode command in font A.
const std::string B = "1B 21 00 1D 42 00 1B 72 00";

struct Parsed {
    long result = 0;
    std::vector<std::string> buffers; // hex of each data buffer
    std::string all;                  // hex of all buffers in order
    size_t bitmaps = 0;
};

Parsed parse(OposPrinter& p, const std::string& data, bool strict = false)
{
    MByteBuffer buffer = bytesOf(data);
    PrintData record;
    MData parser(&p);
    Parsed r;
    r.result = parser.parseData(strict, buffer, record);
    MByteBuffer joined;
    for (auto& b : record.data) {
        r.buffers.push_back(hex(b.ref()));
        joined.append(b.ref());
    }
    r.all = hex(joined);
    r.bitmaps = record.bitmaps.size();
    return r;
}

std::string text(const std::string& s)
{
    return hex(s);
}

struct Row {
    const char* name;
    std::string data;
    std::string after; // bytes after the leading base command
};

class PrintingMode : public ::testing::TestWithParam<Row> {};

TEST_P(PrintingMode, ExactBytes)
{
    auto p = printerOn();
    const Row& row = GetParam();
    Parsed r = parse(*p, row.data);
    EXPECT_EQ(r.result, 0);
    EXPECT_EQ(r.all, cat({B, row.after}));
}

const std::string ESC = "\x1b|";

INSTANTIATE_TEST_SUITE_P(
    Receipt, PrintingMode,
    ::testing::Values(
        Row{"Bold", ESC + "bCab\n", cat({"1B 21 08 1D 42 00 61 62 0A", B})},
        Row{"Underline", ESC + "uCab\n", cat({"1B 21 80 1B 2D 02 1D 42 00 61 62 0A", B})},
        Row{"SingleUnderline", ESC + "1uCab\n", cat({"1B 21 80 1B 2D 01 1D 42 00 61 62 0A", B})},
        Row{"UnderlineOff", ESC + "uCa" + ESC + "!uCb\n",
            cat({"1B 21 80 1B 2D 02 1D 42 00 61 1B 21 00 1D 42 00 62 0A"})},
        Row{"DoubleWidth", ESC + "2Cab\n", cat({"1B 21 20 1D 42 00 61 62 0A", B})},
        Row{"DoubleBoth", ESC + "4Ca\n", cat({"1B 21 30 1D 42 00 61 0A", B})},
        Row{"WidthScale3", ESC + "3hCa\n", cat({"1B 21 20 1D 42 00 1D 21 20 61 0A", B})},
        Row{"HeightScale3", ESC + "3vCa\n", cat({"1B 21 10 1D 42 00 1D 21 02 61 0A", B})},
        Row{"Reverse", ESC + "rvCa\n", cat({"1B 21 00 1D 42 01 61 0A", B})},
        Row{"Normal", ESC + "bCa" + ESC + "Nb\n", "1B 21 08 1D 42 00 61 1B 21 00 1D 42 00 62 0A"},
        Row{"ColourOffMidLine", ESC + "rCa" + ESC + "0rCb\n",
            "1B 21 00 1D 42 00 1B 72 01 1B 43 00 61 1B 72 00 1B 21 00 1D 42 00 62 0A"},
        Row{"Centre", ESC + "cAabc\n", cat({times(19, "20"), "61 62 63 0A"})},
        Row{"Right", ESC + "rAabc\n", cat({times(39, "20"), "61 62 63 0A"})},
        Row{"LeftAndRight", "ab" + ESC + "rAcd\n", cat({"61 62", times(38, "20"), "63 64 0A"})},
        Row{"Wrap", std::string(43, 'x') + "\n", cat({times(42, "78"), "0A 78 0A"})},
        Row{"LineEnds", "ab\r\ncd\rx", "61 62 0A 63 64 0D 78"},
        Row{"CrWithoutText", "\r\rab\n\n", "61 62 0A 0A"},
        Row{"Cut", ESC + "P", "1D 56 00"},
        Row{"PartialCut", ESC + "50P", "1D 56 01"},
        Row{"NoCut", ESC + "0P", ""},
        Row{"CutAbove100", ESC + "120P", "1D 56 00"},
        Row{"CutEndsLine", "ab" + ESC + "P", "61 62 0A 1D 56 00"},
        Row{"FeedCut", ESC + "fP", "1B 64 04 1D 56 00"},
        Row{"Feed3", ESC + "3lF", "1B 64 03"},
        Row{"Feed", ESC + "lF", "1B 64 01"},
        Row{"Feed0", ESC + "0lF", "1B 64 01"},
        Row{"FeedAfterText", "ab" + ESC + "3lF", "61 62 0A 1B 64 02"},
        Row{"FeedAfterText10", "ab" + ESC + "10lF", "61 62 0A 1B 64 09"},
        Row{"FeedAfterEndedLine", "ab\n" + ESC + "3lF", "61 62 0A 1B 64 03"},
        Row{"FeedOneAfterText", "ab" + ESC + "lF", "61 62 0A"},
        Row{"Feed10", ESC + "10lF", "1B 64 0A"},
        Row{"FeedOver255", ESC + "300lF", "1B 64 FF 1B 64 2D"},
        Row{"FeedUnitsDots", ESC + "100uF", "1B 4A 64"},
        Row{"FeedUnitsLines", ESC + "600uF", "1B 64 14"},
        Row{"FeedUnitsBoth", ESC + "610uF", "1B 64 14 1B 4A 0A"},
        Row{"FeedUnitsAfterText", "a" + ESC + "60uF", "61 0A 1B 64 02"},
        Row{"Embedded", ESC + "4Eabcd\n", "61 62 63 64 0A"},
        Row{"EmbeddedPastEnd", ESC + "100Eab\n", ""},
        Row{"EmptyBitmapSlot", ESC + "5B", ""},
        Row{"UnknownTerminator", ESC + "Zab\n", "61 62 0A"},
        Row{"NoTerminator", ESC + "3x\nab\n", "61 62 0A"},
        Row{"CutOffPrefix", "a" + ESC + "3", "61"},
        Row{"TwoBytesOnly", ESC, "1B 7C"},
        Row{"StampUnsupported", "ab" + ESC + "sLcd\n", "61 62 63 64 0A"},
        Row{"NegatedNonAttribute", ESC + "!P", "1D 56 00"},
        Row{"FullThreeColumns", ESC + "rA" + std::string(21, 'r') + ESC + "cA" + std::string(21, 'c') + "\n",
            cat({times(21, "63"), times(21, "72"), "0A"})},
        Row{"ThreeColumnsFillTheLine",
            std::string(10, 'a') + ESC + "cA" + std::string(10, 'c') + ESC + "rA" + std::string(20, 'r') + "\n",
            cat({times(10, "61"), "20", times(10, "63"), "20", times(20, "72"), "0A"})},
        Row{"ThreeColumnsWithoutSeparators",
            ESC + "rA" + std::string(10, 'r') + ESC + "cA" + std::string(20, 'c') + ESC + "lA" + std::string(12, 'l') +
                "\n",
            cat({times(12, "6C"), "20", times(20, "63"), times(10, "72"), "0A"})}),
    [](const ::testing::TestParamInfo<Row>& i) { return std::string(i.param.name); });

struct StrictRow {
    std::string data;
    long result;
};

class StrictMode : public ::testing::TestWithParam<StrictRow> {};

TEST_P(StrictMode, Result)
{
    auto p = printerOn();
    EXPECT_EQ(parse(*p, GetParam().data, true).result, GetParam().result) << text(GetParam().data);
}

INSTANTIATE_TEST_SUITE_P(
    Receipt, StrictMode,
    ::testing::Values(StrictRow{ESC + "bCa", 0}, StrictRow{ESC + "5Ca", 106},
                      StrictRow{ESC + "5C" + ESC + "!P", 111}, StrictRow{ESC + "!P" + ESC + "5C", 111},
                      StrictRow{ESC + "3x", 111}, StrictRow{ESC + "21B", 111}, StrictRow{ESC + "0B", 111},
                      StrictRow{ESC + "5B", 0}, StrictRow{ESC + "120P", 106}, StrictRow{ESC + "0uC", 106},
                      StrictRow{ESC + "3uC", 106}, StrictRow{ESC + "!rC", 111}, StrictRow{ESC + "2rC", 106},
                      StrictRow{ESC + "100Eab", 111}, StrictRow{ESC + "10E0123456789", 0},
                      StrictRow{ESC + "iC", 111}, StrictRow{ESC + "tbC", 111}, StrictRow{ESC + "tpC", 111},
                      StrictRow{ESC + "C", 106}, StrictRow{ESC + "!2C", 111}, StrictRow{ESC + "0hC", 106},
                      StrictRow{ESC + "7vC", 106}, StrictRow{ESC + "6hC", 0}, StrictRow{ESC + "sL", 111},
                      StrictRow{ESC + "sP", 111}, StrictRow{ESC + "fP", 0}, StrictRow{ESC + "xP", 111},
                      StrictRow{ESC + "3lA", 111}, StrictRow{ESC + "!lA", 111}, StrictRow{ESC + "cA", 0},
                      StrictRow{ESC + "lxF", 111}, StrictRow{ESC + "F", 111}, StrictRow{ESC + "uF", 0},
                      StrictRow{ESC + "G", 111}, StrictRow{ESC + "3N", 111}, StrictRow{ESC + "0R", 111},
                      StrictRow{ESC + "5Rs1he", 111}, StrictRow{ESC + "99999999999999999999lF", 0},
                      StrictRow{ESC + "5C" + ESC + "0uC", 106}, StrictRow{ESC, 0}));

TEST(MData, StrictModeWritesNothingDifferent)
{
    // The same sequences carried out in both modes give the same bytes.
    auto p = printerOn();
    const std::string data = ESC + "bCab" + ESC + "cAcd\n" + ESC + "fP";
    EXPECT_EQ(parse(*p, data, true).all, parse(*p, data, false).all);
}

TEST(MData, AttributesDoNotCarryOverToTheNextParse)
{
    auto p = printerOn();
    EXPECT_EQ(parse(*p, ESC + "bCa").all, cat({B, "1B 21 08 1D 42 00 61", B}));
    EXPECT_EQ(parse(*p, "b\n").all, cat({B, "62 0A"}));
    EXPECT_EQ(p->printMode().currentPrintMode(), p->printMode().basePrintMode());
}

TEST(MData, FontBBaseModeCarriesIntoAttributes)
{
    auto p = printerOn(L"OLM-Orvel", 56);
    EXPECT_EQ(parse(*p, ESC + "bCa\n").all,
              "1B 21 01 1D 42 00 1B 72 00 1B 21 09 1D 42 00 61 0A 1B 21 01 1D 42 00 1B 72 00");
}

TEST(MData, NarrowLineIsCentredOnThePaper)
{
    auto p = printerOn();
    p->properties().doRecLineChars(30);
    EXPECT_EQ(parse(*p, "ab\ncd\n").all, cat({B, times(6, "20"), "61 62 0A", times(6, "20"), "63 64 0A"}));
}

TEST(MData, DoubleSizeCharactersCountTwoCells)
{
    auto p = printerOn();
    const std::string mode = "1B 21 30 1D 42 00";
    EXPECT_EQ(parse(*p, ESC + "4C" + std::string(22, 'x') + "\n").all,
              cat({B, mode, times(21, "78"), "0A", B, mode, "78 0A", B}));
}

TEST(MData, ARunOfWideCharactersWrapsWhereEachCharacterWould)
{
    auto p = printerOn();
    // Five cells a character: eight to a line of 42.
    const std::string wide = ESC + "5hC";
    EXPECT_EQ(parse(*p, wide + std::string(17, 'x') + "\n").all,
              parse(*p, wide + std::string(8, 'x') + "\n" + std::string(8, 'x') + "\n" + "x\n").all);
}

TEST(MData, OverflowingRightColumnMovesToTheNextLine)
{
    auto p = printerOn();
    Parsed r = parse(*p, "ab" + ESC + "rA" + std::string(40, 'r') + "\n");
    // 39 cells fit beside "ab" and its separator; the 40th moves the column.
    EXPECT_EQ(r.all, cat({B, "61 62 0A", "20 20", times(39, "72"), B, "72 0A"}));
}

TEST(MData, DoubleByteCharacterIsNeverSplitAcrossLines)
{
    auto p = printerOn();
    p->properties().setCharacterSet(932);
    // 41 cells, then a two-byte character: it goes whole to the next line.
    EXPECT_EQ(parse(*p, std::string(41, 'a') + "\x82\xa0" + "b\n").all,
              cat({B, times(41, "61"), "0A", "82 A0 62 0A"}));
    // The same bytes in a single-byte code page fill the line byte by byte.
    p->properties().setCharacterSet(437);
    EXPECT_EQ(parse(*p, std::string(41, 'a') + "\x82\xa0" + "b\n").all,
              cat({B, times(41, "61"), "82 0A A0 62 0A"}));
}

TEST(MData, CutFormatOverridesTheData)
{
    struct {
        int format;
        std::string data;
        std::string after;
    } rows[] = {{1, ESC + "P", "1D 56 01"},  {1, ESC + "0P", "1D 56 01"}, {3, ESC + "0P", "1D 56 00"},
                {3, ESC + "50P", "1D 56 00"}, {2, ESC + "99P", "1D 56 01"}, {2, ESC + "100P", "1D 56 00"}};
    for (const auto& row : rows) {
        auto p = printerOn();
        p->config().setCutFormat(row.format);
        EXPECT_EQ(parse(*p, row.data).all, cat({B, row.after})) << row.format << " " << text(row.data);
    }
}

// Sums the feed of a stream of ESC d / ESC J commands in dots.
long long fedDots(const PrintData& record, int spacing, int& commands)
{
    long long dots = 0;
    commands = 0;
    for (const auto& b : record.data) {
        const unsigned char* x = b->getConstBuffer();
        for (int i = 0; i + 2 < b->length(); ++i) {
            if (x[i] == 0x1B && x[i + 1] == 0x64) {
                dots += static_cast<long long>(x[i + 2]) * spacing;
                ++commands;
                i += 2;
            } else if (x[i] == 0x1B && x[i + 1] == 0x4A) {
                dots += x[i + 2];
                ++commands;
                i += 2;
            }
        }
    }
    return dots;
}

TEST(MData, HugeFeedIsCappedAndSentInSeveralCommands)
{
    auto p = printerOn();
    for (const std::string digits : {"99999999999999999999", "2147483647", "30000"}) {
        MByteBuffer data = bytesOf(ESC + digits + "lF");
        PrintData record;
        MData parser(p.get());
        EXPECT_EQ(parser.parseData(false, data, record), 0);
        int commands = 0;
        EXPECT_EQ(fedDots(record, 30, commands), 640000) << digits;
        // 21333 lines of 30 dots and 10 dots: 84 line commands, one dot command.
        EXPECT_EQ(commands, 85) << digits;
    }
}

TEST(MData, LogoIsSplicedIntoTheLine)
{
    auto p = printerOn();
    p->images().setTopLogo(L"HELLO");
    p->images().setBottomLogo(L"\x1b|bCz");
    EXPECT_EQ(parse(*p, "ab" + ESC + "tLcd\n").all, cat({B, "61 62 48 45 4C 4C 4F 63 64 0A"}));
    EXPECT_EQ(parse(*p, "a" + ESC + "bLb\n").all, cat({B, "61 1B 21 08 1D 42 00 7A 62 0A", B}));
    // Converted at print time, in the current code page.
    p->images().setTopLogo(L"\u00e9");
    EXPECT_EQ(parse(*p, ESC + "tL").all, cat({B, "82"}));
    p->images().setTopLogo(std::wstring());
    EXPECT_EQ(parse(*p, "a" + ESC + "tLb").all, cat({B, "61 62"}));
}

TEST(MData, SelfReferringLogoExpandsABoundedNumberOfTimes)
{
    auto p = printerOn();
    p->images().setTopLogo(L"A\x1b|tL");
    Parsed r = parse(*p, ESC + "tL\n");
    const int n = MData::MaxLogoExpansions;
    EXPECT_EQ(r.all, cat({B, times(42, "41"), "0A", times(n - 42, "41"), "0A"}));
    EXPECT_EQ(parse(*p, ESC + "tL\n", true).result, 111);

    // Many logo sequences in one logo: also bounded.
    std::wstring wide;
    for (int i = 0; i < 100; ++i)
        wide += L"\x1b|tL";
    p->images().setTopLogo(wide);
    EXPECT_EQ(parse(*p, ESC + "tL", true).result, 111);
}

TEST(MData, BitmapPlaceholdersReferToTheStoredBitmaps)
{
    auto p = printerOn();
    MClassRef<MPrinterBitmap> five(new MPrinterBitmap(p.get(), nullptr));
    MClassRef<MPrinterBitmap> one(new MPrinterBitmap(p.get(), nullptr));
    p->images().storeBitmap(4, five);
    p->images().storeBitmap(0, one);

    MByteBuffer data = bytesOf("ab" + ESC + "5B" + ESC + "1B" + ESC + "5Bcd\n");
    PrintData record;
    MData parser(p.get());
    EXPECT_EQ(parser.parseData(true, data, record), 0);
    ASSERT_EQ(record.data.size(), 5u);
    EXPECT_EQ(hex(record.data[0].ref()), cat({B, "61 62 0A"}));
    EXPECT_EQ(hex(record.data[1].ref()), "00 42 4D 00 04 00 04");
    EXPECT_EQ(hex(record.data[2].ref()), "00 42 4D 00 04 01 00");
    EXPECT_EQ(hex(record.data[3].ref()), "00 42 4D 00 04 02 04");
    EXPECT_EQ(hex(record.data[4].ref()), "63 64 0A");
    ASSERT_EQ(record.bitmaps.size(), 3u);
    EXPECT_EQ(record.bitmaps[0].ptr(), five.ptr());
    EXPECT_EQ(record.bitmaps[1].ptr(), one.ptr());
    EXPECT_EQ(record.bitmaps[2].ptr(), five.ptr());
    for (int i = 1; i <= 3; ++i)
        EXPECT_TRUE(PrintData::isPlaceholder(record.data[i].ref()));
    EXPECT_FALSE(PrintData::isPlaceholder(record.data[4].ref()));

    // Replacing the slot leaves the request with the bitmap it referred to.
    MPrinterBitmap* old = five.ptr();
    five.Release();
    p->images().storeBitmap(4, new MPrinterBitmap(p.get(), nullptr));
    EXPECT_EQ(record.bitmaps[0].ptr(), old);
    EXPECT_EQ(old->refCount(), 2);

    // A second parse into the same record starts it afresh.
    MByteBuffer again = bytesOf("x");
    MData second(p.get());
    second.parseData(false, again, record);
    EXPECT_EQ(record.data.size(), 1u);
    EXPECT_EQ(record.bitmaps.size(), 0u);
}

std::string barcodeSequence(int symbology, int height, int width, int alignment, int textPosition,
                            const std::string& data)
{
    BarCodeEscape b;
    b.symbology = symbology;
    b.height = height;
    b.width = width;
    b.alignment = alignment;
    b.textPosition = textPosition;
    b.data = bytesOf(data);
    MByteBuffer out;
    EXPECT_TRUE(b.write(out));
    return std::string(reinterpret_cast<const char*>(out.getConstBuffer()), static_cast<size_t>(out.length()));
}

TEST(MData, BarcodeSequenceBecomesTheModelsCommands)
{
    auto p = printerOn();
    p->ResultCode = 0;
    const std::string ean = barcodeSequence(104, 100, 300, -2, -13, "4901234567894");
    Parsed r = parse(*p, "ab" + ean + "cd\n", true);
    EXPECT_EQ(r.result, 0);
    EXPECT_EQ(r.all, cat({B, "61 62 0A", "1B 61 01 1D 48 02 1D 66 01 1D 68 64 1D 77 03",
                          "1D 6B 43 0D", text("4901234567894"), "1B 61 00", "1B 4A 06", "63 64 0A"}));

    // Refused by the model: nothing printed, strict 111, the method's
    // result codes untouched.
    const std::string bad = barcodeSequence(104, 100, 300, 5, -13, "4901234567894");
    EXPECT_EQ(parse(*p, bad + "x").all, cat({B, "78"}));
    EXPECT_EQ(parse(*p, bad, true).result, 111);
    EXPECT_EQ(p->ResultCode.load(), 0);

    // Upside down without the barcode rotation flag: refused.
    p->printMode().setUpsideDown(1);
    EXPECT_EQ(parse(*p, ean, true).result, 111);
    p->printMode().setRotation(0x1000);
    EXPECT_EQ(parse(*p, ean, true).result, 0);
}

TEST(MData, BarcodeCountPastTheEndDropsTheRest)
{
    auto p = printerOn();
    Parsed r = parse(*p, "ab" + ESC + "50Rs104h1w1a-1t-11d12e\n", true);
    EXPECT_EQ(r.result, 111);
    EXPECT_EQ(r.all, cat({B, "61 62 0A"}));
    EXPECT_EQ(parse(*p, ESC + "5Rs1h2e", true).result, 111);
}

TEST(MData, EmbeddedDataOnAKioskModelIsPrinted)
{
    auto p = printerOn(L"WY-Halvo", 50);
    Parsed r = parse(*p, ESC + "3Eabc\n", true);
    EXPECT_EQ(r.result, 0);
    ASSERT_FALSE(r.buffers.empty());
    EXPECT_NE(r.all.find("61 62 63 0A"), std::string::npos);
}

TEST(MData, ParseOperationTurnsResultsIntoFailures)
{
    auto p = printerOn();
    struct {
        std::string data;
        int code;
    } rows[] = {{ESC + "bCa", 0}, {ESC + "5Ca", 106}, {ESC + "iC", 111}};
    for (const auto& row : rows) {
        MByteBuffer data = bytesOf(row.data);
        PrintData record;
        int code = 0;
        try {
            p->parseData(true, data, record);
        } catch (mutil::MOposException* e) {
            code = e->GetErrorCode();
            delete e;
        }
        EXPECT_EQ(code, row.code) << text(row.data);
    }
}

} // namespace
