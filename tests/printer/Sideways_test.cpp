// Sideways printing inside the service: the rotation state, the sideways
// parser's lines, cells and barcodes, the column alignment of a sideways
// line, ValidateData, and the end of a transaction that cannot resume its
// rotation. Nothing here reaches a printer; the page bytes are checked
// through the host (tests/integration).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "MData.h"
#include "MPrinterBitmap.h"
#include "PrintDataTestSupport.h"
#include "RotatedPrintData.h"

using namespace printdata_test;
using mutil::MByteBuffer;

namespace {

// A printer that passes every entry check, on a model whose description
// the test may change: the previous values come back at the end.
class SidewaysService : public ::testing::Test {
protected:
    // The entry flags are set by hand instead of through open, claim and enable, so a test can
    // clear one of them to see a call refused. With State at 2 RotatePrint goes through;
    // EntryChecks sets 3 to have it refused.
    void SetUp() override
    {
        p = printerOn(L"OLM-Sarik");
        p->opened = 1;
        p->Claimed = 1;
        p->DeviceEnabled = 1;
        p->State = 2;
        saved.barcodes = p->model()->recBarCodeRotationList;
        saved.bitmaps = p->model()->recBitmapRotationList;
        saved.right90 = p->model()->capRecRight90;
    }
    void TearDown() override
    {
        // These three fields are all that is put back. A test that changes anything else in the
        // model description has to add it to saved and restore it here.
        p->model()->recBarCodeRotationList = saved.barcodes;
        p->model()->recBitmapRotationList = saved.bitmaps;
        p->model()->capRecRight90 = saved.right90;
    }

    // The result starts at -1, so a call that leaves it unwritten cannot pass for success, which
    // is 0. Station 2 is the one that accepts a rotation; EntryChecks shows station 1 refused with
    // 106.
    long rotate(long value, long station = 2)
    {
        long r = -1;
        p->RotatePrint(station, value, &r);
        return r;
    }
    // Each byte is widened to one wide character without any decoding, which is enough because the
    // test data is plain ASCII with escape characters.
    long validate(const std::string& data)
    {
        std::wstring text(data.begin(), data.end());
        long r = -1;
        p->ValidateData(2, &text[0], static_cast<long>(text.size()), &r);
        return r;
    }
    // Lines and barcodes come back in the record, but requests for stored bitmaps are queued in
    // the printer's own sidewaysCollector. A test that parses such data has to look there and
    // clear the queue itself.
    RotatedPrintData parse(const std::string& data)
    {
        MByteBuffer bytes = bytesOf(data);
        RotatedPrintData record;
        p->parseRotatedData(false, bytes, record);
        return record;
    }

    std::unique_ptr<OposPrinter> p;
    struct {
        std::wstring barcodes;
        std::wstring bitmaps;
        int right90;
    } saved;
};

// Has to stay above kBarcode, whose initialiser reads it: constants of one source file are
// initialised in the order they are written.
const std::string kEsc = "\x1b";
// The standard barcode as the escape sequence PrintBarCode writes.
const std::string kBarcode = kEsc + "|034Rs104h100w300a-2t-13d4901234567894e";

// Each row runs its steps in order and then compares the state that is left. Left counts as
// sideways and upside down at once, right as sideways only. Upside down may pass straight into a
// sideways rotation, but a sideways one has to go back to normal first: after 0x103 and 0x101, the
// step 0x102 gives 106 and the state stays that of 0x101.
TEST_F(SidewaysService, RotationStates)
{
    struct Step {
        long value;
        long rc;
    };
    struct Row {
        const char* what;
        std::vector<Step> steps;
        int upsideDown;
        int sideways;
        int rotateBarcodes;
        int rotation;
    } rows[] = {
        {"right", {{0x101, 0}}, 0, 1, 0, 0x101},
        {"left", {{0x102, 0}}, 1, 1, 0, 0x102},
        {"upside down", {{0x103, 0}}, 1, 0, 0, 0x103},
        {"right then left", {{0x101, 0}, {0x102, 106}}, 0, 1, 0, 0x101},
        {"left then right", {{0x102, 0}, {0x101, 106}}, 1, 1, 0, 0x102},
        {"right then upside down", {{0x101, 0}, {0x103, 106}}, 0, 1, 0, 0x101},
        {"upside down then right then left", {{0x103, 0}, {0x101, 0}, {0x102, 106}}, 0, 1, 0, 0x101},
        {"upside down then normal", {{0x103, 0}, {1, 0}}, 0, 0, 0, 1},
        {"normal while normal", {{1, 0}}, 0, 0, 0, 1},
        {"no such rotation", {{0x104, 106}, {0, 106}, {0x1104, 106}}, 0, 0, 0, 0},
        {"continuing", {{0x101, 0}, {0x101, 0}}, 0, 1, 0, 0x101},
        {"right with barcodes", {{0x1101, 0}}, 0, 1, 1, 0x1101},
        {"right with bitmaps", {{0x2101, 0}}, 0, 1, 0, 0x2101},
        {"upside down with barcodes", {{0x1103, 0}}, 1, 0, 0, 0x1103},
        // Barcodes follow the rotation in force, not an earlier one.
        {"barcodes, then normal, then right", {{0x1101, 0}, {1, 0}, {0x101, 0}}, 0, 1, 0, 0x101},
        {"continuing with barcodes", {{0x101, 0}, {0x1101, 0}}, 0, 1, 1, 0x1101},
        {"continuing without barcodes", {{0x1102, 0}, {0x102, 0}}, 1, 1, 0, 0x102},
        {"a refused switch keeps barcodes", {{0x1101, 0}, {0x1102, 106}}, 0, 1, 1, 0x1101},
        {"a refused switch adds none", {{0x101, 0}, {0x1102, 106}}, 0, 1, 0, 0x101},
    };
    for (const Row& row : rows) {
        // The state is written directly, since rotate(1) would leave the rotation at 1. The row
        // whose steps are all refused expects 0, which shows that a refusal stores nothing.
        p->printMode().setUpsideDown(0);
        p->printMode().setSideways(0);
        p->printMode().setRotateBarcodes(0);
        p->printMode().setRotation(0);
        int n = 0;
        for (const Step& step : row.steps)
            EXPECT_EQ(rotate(step.value), step.rc) << row.what << " step " << n++;
        EXPECT_EQ(p->printMode().upsideDown(), row.upsideDown) << row.what;
        EXPECT_EQ(p->printMode().sideways(), row.sideways) << row.what;
        EXPECT_EQ(p->printMode().rotateBarcodes(), row.rotateBarcodes) << row.what;
        EXPECT_EQ(p->printMode().rotation(), row.rotation) << row.what;
    }
}

// The settings flag stays set until something clears it, so it is put to 0 before each step that
// is checked; otherwise a 1 from an earlier switch would satisfy the next check.
TEST_F(SidewaysService, EnteringStartsEmptyAndEveryChangeResendsTheSettings)
{
    ASSERT_EQ(rotate(0x101), 0);
    // This byte stands for collected output. If repeating 0x101 started the rotation afresh, the
    // byte would be lost and the length below would be 0.
    p->sidewaysCollector().data()->append(static_cast<unsigned char>('x'));
    p->printMode().setSettingsDirty(0);
    ASSERT_EQ(rotate(0x101), 0);
    EXPECT_EQ(p->sidewaysCollector().data()->length(), 1) << "continuing keeps what was collected";
    EXPECT_EQ(p->printMode().settingsDirty(), 0);

    // The byte is taken out again so that the return to normal happens with nothing collected.
    // Leaving the rotation then removes the buffer itself, hence the null check instead of a
    // length of 0.
    p->sidewaysCollector().data()->clear();
    ASSERT_EQ(rotate(1), 0);
    EXPECT_TRUE(p->sidewaysCollector().data() == nullptr);
    EXPECT_EQ(p->printMode().settingsDirty(), 1);
    p->printMode().setSettingsDirty(0);
    ASSERT_EQ(rotate(0x103), 0);
    EXPECT_EQ(p->printMode().settingsDirty(), 1);
    p->printMode().setSettingsDirty(0);
    ASSERT_EQ(rotate(1), 0);
    EXPECT_EQ(p->printMode().settingsDirty(), 1);
}

// The lists name the angles at which the model can turn barcodes and bitmaps. With "0,180" for
// barcodes, 0x1101 fails because a quarter turn is missing, while 0x1103 succeeds because 180 is
// there. A refused request leaves the mode as it was.
TEST_F(SidewaysService, RotationsTheModelLacks)
{
    p->model()->recBarCodeRotationList = L"0,180";
    p->model()->recBitmapRotationList = L"0";
    EXPECT_EQ(rotate(0x1101), 106);
    EXPECT_EQ(p->printMode().sideways(), 0);
    EXPECT_EQ(rotate(0x2103), 106);
    EXPECT_EQ(p->printMode().upsideDown(), 0);
    EXPECT_EQ(rotate(0x1103), 0);
    ASSERT_EQ(rotate(1), 0);

    // The capability is asked after "continuing", before the switch.
    ASSERT_EQ(rotate(0x101), 0);
    // Taken away while the rotation is in force: repeating 0x101 still succeeds because nothing is
    // switched, and only a new entry from normal is refused.
    p->model()->capRecRight90 = 0;
    EXPECT_EQ(rotate(0x101), 0);
    ASSERT_EQ(rotate(1), 0);
    EXPECT_EQ(rotate(0x101), 106);
    EXPECT_EQ(p->printMode().sideways(), 0);
}

TEST_F(SidewaysService, EntryChecks)
{
    EXPECT_EQ(rotate(0x101, 1), 106);
    // Without a place for the result the call is refused, and the code can be read from ResultCode
    // alone.
    p->RotatePrint(2, 0x101, nullptr);
    EXPECT_EQ(p->ResultCode.load(), 106);
    EXPECT_EQ(p->printMode().sideways(), 0);
    p->DeviceEnabled = 0;
    EXPECT_EQ(rotate(0x101), 105);
    EXPECT_EQ(validate("x"), 105);
    // Enabled again before State changes, because a disabled device would answer 105 and hide the
    // 113 expected next.
    p->DeviceEnabled = 1;
    // Synchronous output is refused while asynchronous output is pending;
    // validation prints nothing and is not.
    p->State = 3;
    EXPECT_EQ(rotate(0x101), 113);
    EXPECT_EQ(validate("x"), 0);
}

// Line ends and feeds decide the line count. Text without a line end still makes a line, and
// "\r\n" ends one line, not two. A feed closes a line that has text and then adds its count of
// empty ones, so "a", five feeds and "b" give 1 + 5 + 1 = 7; a count of 30 is cut to 20.
TEST_F(SidewaysService, ParsedLines)
{
    struct Row {
        std::string data;
        size_t lines;
        size_t cells;     // of the first line
        // Index of the column's first cell, or -1 without such a column. Cells are kept in the
        // order left, centre, right whatever order the data has: "r" sent to the right and then
        // "l" to the left give two cells with the right column starting at 1.
        int centerStart;  // of the first line
        int rightStart;
        int maxHeight;
    } rows[] = {
        {"ab\ncd\n", 2, 2, -1, -1, 1},
        {"ab", 1, 2, -1, -1, 1},
        {"a\rb\r\n", 2, 1, -1, -1, 1},
        {"\n\n", 2, 0, -1, -1, 1},
        {"a" + kEsc + "|5lFb\n", 7, 1, -1, -1, 1},
        {kEsc + "|30lF", 20, 0, -1, -1, 1},
        {kEsc + "|lF", 1, 0, -1, -1, 1},
        {kEsc + "|0lF", 0, 0, -1, -1, 1},
        {"ab" + kEsc + "|0lF", 1, 2, -1, -1, 1},
        {kEsc + "|cAabc" + kEsc + "|rAxy\n", 1, 5, 0, 3, 1},
        {"l" + kEsc + "|cAc" + kEsc + "|rAr\n", 1, 3, 1, 2, 1},
        {kEsc + "|rAr" + kEsc + "|lAl\n", 1, 2, -1, 1, 1},
        // Wide characters are followed by filler cells.
        {kEsc + "|2Ca\n", 1, 2, -1, -1, 1},
        {kEsc + "|3Ca\n", 1, 1, -1, -1, 2},
        {kEsc + "|4Cab\n", 1, 4, -1, -1, 2},
        {kEsc + "|4Ca" + kEsc + "|Nb\n", 1, 3, -1, -1, 2},
        // Rejected sequences print nothing.
        {kEsc + "|P" + kEsc + "|2uF" + kEsc + "|5Cx\n", 1, 1, -1, -1, 1},
    };
    for (const Row& row : rows) {
        const RotatedPrintData r = parse(row.data);
        ASSERT_EQ(r.lines.size(), row.lines) << hex(row.data);
        EXPECT_TRUE(r.barcodes.empty());
        // A feed count of 0 on its own makes no line at all, and front() must not be called on an
        // empty list.
        if (row.lines == 0)
            continue;
        const RotatedPrintLine& line = r.lines.front().ref();
        EXPECT_EQ(line.chars.size(), row.cells) << hex(row.data);
        EXPECT_EQ(line.centerStart, row.centerStart) << hex(row.data);
        EXPECT_EQ(line.rightStart, row.rightStart) << hex(row.data);
        EXPECT_EQ(line.maxHeight, row.maxHeight) << hex(row.data);
        EXPECT_EQ(r.sidewaysMaxChars, 116);
    }

    // Every cell carries its own mode; a filler stands for the second half.
    const RotatedPrintData r = parse(kEsc + "|bCa" + kEsc + "|2Cb\n");
    ASSERT_EQ(r.lines.size(), 1u);
    const std::vector<RotatedPrintChar>& c = r.lines[0]->chars;
    ASSERT_EQ(c.size(), 3u);
    EXPECT_EQ(c[0].ch, 'a');
    EXPECT_EQ(c[0].mode, p->printMode().basePrintMode() | 0x8);
    EXPECT_EQ(c[1].ch, 'b');
    EXPECT_EQ(c[1].mode, PMODE_SetWidth(p->printMode().basePrintMode() | 0x8, 2));
    EXPECT_TRUE(c[2].isFiller());
    EXPECT_EQ(hex(r.baseMode.ref()), "1B 21 00 1D 42 00 1B 72 00");
}

// The mode is set directly, without RotatePrint, so just the parser is under test. A barcode takes
// no line of its own: it records the index of the line open at that point, here 1, which "y" then
// fills.
TEST_F(SidewaysService, BarcodesTakeTheirPlaceAmongTheLines)
{
    p->printMode().setSideways(1);
    p->printMode().setRotation(0x1101);
    RotatedPrintData r = parse("x\n" + kBarcode + "y\n");
    ASSERT_EQ(r.lines.size(), 2u);
    ASSERT_EQ(r.barcodes.size(), 1u);
    const RotatedPrintBarcode& b = r.barcodes[0].ref();
    EXPECT_EQ(b.lineIndex, 1);
    EXPECT_EQ(b.height, 100);
    EXPECT_EQ(b.width, 300);
    EXPECT_EQ(b.alignment, -2);
    EXPECT_EQ(b.textPosition, -13);
    EXPECT_EQ(r.maxBarcodeWidth, 300);
    // Built left-aligned and without the line feed; the page places it.
    EXPECT_EQ(hex(b.commands), "1B 61 00 1D 48 02 1D 66 01 1D 68 64 1D 77 03 1D 6B 43 0D " +
                                   hex(std::string("4901234567894")) + " 1B 61 00");

    // Without the barcode flag only the rotation RotateSpecial names takes
    // barcodes.
    struct {
        int rotation;
        int rotateSpecial;
        size_t barcodes;
    } rows[] = {{0x101, 1, 0}, {0x101, 0x101, 1}, {0x2101, 0x101, 1}, {0x102, 0x101, 0}, {0x1102, 1, 1}};
    // Sideways is still set from above; only these two values vary. RotateSpecial is compared
    // without the bitmap flag, so 0x2101 matches 0x101, whereas the barcode flag in 0x1102 is
    // enough whatever RotateSpecial holds.
    for (const auto& row : rows) {
        p->printMode().setRotation(row.rotation);
        p->properties().setRotateSpecial(row.rotateSpecial);
        EXPECT_EQ(parse(kBarcode).barcodes.size(), row.barcodes) << std::hex << row.rotation;
    }
}

// The same data is judged in both modes, and sideways is the stricter. Checking goes on after a
// 106, since a later unknown sequence raises the result to 111. In the last row the length prefix
// agrees with its data, 20 characters before the digits, 11 digits and the closing "e" making 32,
// so the count is not what gets it refused.
TEST_F(SidewaysService, ValidationOfNormalAndSidewaysData)
{
    const long tb = (p->model()->capSubSuperscript & 1) ? 0 : 111;
    struct Row {
        std::string data;
        long normal;
        long sideways;
    } rows[] = {
        {kEsc + "|bCab" + kEsc + "|N\n", 0, 0},
        {kEsc + "|5C", 106, 111},
        {kEsc + "|C", 106, 111},
        {kEsc + "|2rC", 106, 111},
        {kEsc + "|5C" + kEsc + "|!P", 111, 111},
        {kEsc + "|tbC", tb, 111},
        {kEsc + "|P", 0, 111},
        {kEsc + "|3uF", 0, 111},
        {kEsc + "|3lF", 0, 0},
        {kEsc + "|tL", 0, 0},
        {kEsc + "|2B", 0, 0},
        {kEsc + "|21B", 111, 111},
        {kEsc + "|Z", 111, 111},
        {kEsc + "|5", 111, 111},
        {kBarcode, 0, 0},
        {kEsc + "|032Rs104h100w300a-2t-13d49012345678e", 111, 111},
    };
    // Carries the barcode flag, without which the sideways check of kBarcode would depend on
    // RotateSpecial.
    p->printMode().setRotation(0x1101);
    for (const Row& row : rows) {
        p->printMode().setSideways(0);
        EXPECT_EQ(validate(row.data), row.normal) << hex(row.data);
        p->printMode().setSideways(1);
        EXPECT_EQ(validate(row.data), row.sideways) << hex(row.data);
    }
    // Sideways was switched on by the setter alone, so no buffer existed beforehand, and
    // validating must not have created one.
    EXPECT_TRUE(p->sidewaysCollector().data() == nullptr);
}

TEST_F(SidewaysService, StoredBitmapsWaitForThePageAndValidationQueuesNone)
{
    // Storage counts from 0 and the escape sequence from 1, so slot 1 is what "|2B" prints. Slot 2
    // stays empty, which is why "|3B" below adds no request.
    p->images().storeBitmap(1, new MPrinterBitmap(p.get(), nullptr));
    p->printMode().setSideways(1);
    EXPECT_EQ(validate("a" + kEsc + "|2Bb\n"), 0);
    EXPECT_TRUE(p->sidewaysCollector().bitmaps().empty());

    const RotatedPrintData r = parse("a" + kEsc + "|2Bb\n" + kEsc + "|3B");
    EXPECT_EQ(r.lines.size(), 2u);
    ASSERT_EQ(p->sidewaysCollector().bitmaps().size(), 1u);
    // Refers into the collector's queue, so clearBitmaps may run only after the last use of it.
    const PrintData& request = p->sidewaysCollector().bitmaps().front().ref();
    ASSERT_EQ(request.data.size(), 1u);
    EXPECT_EQ(hex(request.data[0].ref()), "00 42 4D 00 04 00 00");
    ASSERT_EQ(request.bitmaps.size(), 1u);
    // Compares pointers: the request shares the stored bitmap and holds no copy.
    EXPECT_EQ(request.bitmaps[0].ptr(), p->images().bitmap(1).ptr());

    // Cleared output forgets them.
    p->sidewaysCollector().clearBitmaps();
}

// The centre column starts at (116 - length) / 2, so "abc" lands at 56 and ends at 59. If the left
// column reaches that far, the centre follows it after one blank: 60 cells put it at 61. The right
// column ends at 116, or directly follows the left one when the two do not fit, as with 100 + 20 =
// 120.
TEST(RotatedPrintLine, ColumnsAlignedOnTheSidewaysLine)
{
    const int W = 116;
    const RotatedPrintChar blank(0, ' ');
    struct Row {
        const char* what;
        std::string left, center, right;
        // Where each column's first cell lands, -1 when it has none.
        int centerAt;
        int rightAt;
        int used;
    } rows[] = {
        {"left only", "ab", "", "", -1, -1, 2},
        {"centred", "", "abc", "", 56, -1, 59},
        {"left and right", "ab", "", "xyz", -1, 113, 116},
        {"all three", "ab", "cd", "ef", 57, 114, 116},
        {"centre after a long left column", std::string(60, 'l'), "c", "", 61, -1, 62},
        {"full line", std::string(116, 'l'), "", "", -1, -1, 116},
        {"longer than the line", std::string(100, 'l'), "", std::string(20, 'r'), -1, 100, 120},
        {"trailing blanks", "ab  ", "", "", -1, -1, 2},
    };
    for (const Row& row : rows) {
        RotatedPrintLine line;
        for (char c : row.left)
            line.chars.emplace_back(0, static_cast<unsigned char>(c));
        // The start is taken before the column's cells are added, so it is the index of the first
        // one. An empty column leaves it untouched.
        if (!row.center.empty())
            line.centerStart = static_cast<int>(line.chars.size());
        for (char c : row.center)
            line.chars.emplace_back(0, static_cast<unsigned char>(c));
        if (!row.right.empty())
            line.rightStart = static_cast<int>(line.chars.size());
        for (char c : row.right)
            line.chars.emplace_back(0, static_cast<unsigned char>(c));

        // The return value is the position behind the last cell that is not blank, while the line
        // itself is padded to the full width: "ab" with two trailing blanks gives 2, yet 116
        // cells.
        EXPECT_EQ(line.alignColumns(W, blank), row.used) << row.what;
        std::string cells;
        for (const RotatedPrintChar& c : line.chars)
            cells += static_cast<char>(c.ch);
        EXPECT_EQ(cells.size(), std::max<size_t>(W, row.left.size() + row.center.size() + row.right.size()))
            << row.what;
        EXPECT_EQ(cells.substr(0, row.left.size()), row.left) << row.what;
        if (row.centerAt >= 0) {
            EXPECT_EQ(cells.substr(static_cast<size_t>(row.centerAt), row.center.size()), row.center) << row.what;
        }
        if (row.rightAt >= 0) {
            // Compared up to the end of the line, so padding behind the right column would fail
            // here.
            EXPECT_EQ(cells.substr(static_cast<size_t>(row.rightAt)), row.right) << row.what;
        }
    }
}

TEST_F(SidewaysService, TransactionThatCannotResumeItsRotationIsDropped)
{
    long r = -1;
    p->TransactionPrint(2, 11, &r);
    ASSERT_EQ(r, 0);
    ASSERT_EQ(rotate(0x101), 0);
    // Ending the transaction has to enter the rotation anew, which the model now refuses. The
    // collected output is then dropped and the printer goes back to normal, with the settings
    // marked to be sent again.
    p->model()->capRecRight90 = 0;
    p->TransactionPrint(2, 12, &r);
    EXPECT_EQ(r, 106);
    EXPECT_FALSE(p->transaction().active());
    EXPECT_TRUE(p->transaction().collected() == nullptr);
    EXPECT_EQ(p->printMode().sideways(), 0);
    EXPECT_EQ(p->printMode().settingsDirty(), 1);
}

} // namespace
