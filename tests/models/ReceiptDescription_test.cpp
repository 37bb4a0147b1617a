/*
 * Checks the data that a model description carries rather than the commands it builds: start
 * values from the ModelInfo base, conversion tables, the values common to all receipt models and
 * those that differ. BareModel adds no data of its own and so exposes the base values, while the
 * Model_ classes show what is set on top. The tally tests cover both the base behaviour, which
 * appends records and ignores reports, and LumoII, which keeps its own list and reads reports.
 */
#include <gtest/gtest.h>

#include "ReceiptTestUtil.h"

namespace {

// A bare description: only what the base gives, so nothing a drawer-only
// device reads is left undefined.
class BareModel : public ModelInfo {
public:
    // These overrides return empty or neutral results and touch no field, so whatever the test
    // below reads was set by ModelInfo itself.
    mutil::MBufClassRef<mutil::MByteBuffer> getBasePrintMode(int, int&) const override { return {}; }
    mutil::MBufClassRef<mutil::MByteBuffer> getPrintMode(int, int) const override { return {}; }
    mutil::MBufClassRef<mutil::MByteBuffer> getPrinterSettings(int, int, int, int, int, int, int&) const override
    {
        return {};
    }
    int getCodePage(int cs, int) const override { return cs; }
    int addPrintData(mutil::MByteBuffer*, PrintDataOp, int, void*) const override { return 0; }
    int parseRTS(const mutil::MByteBuffer*, int*) const override { return 0; }
    int parseASB(const mutil::MByteBuffer*, int*) const override { return 0; }
    int isASB(const mutil::MByteBuffer*) const override { return 0; }
};

TEST(ModelInfoBase, EveryFieldHasADefinedStartValue)
{
    BareModel m;
    EXPECT_EQ(m.lineWidth, 80);
    EXPECT_EQ(m.leftMargin, 7);
    EXPECT_EQ(m.rightMargin, 9);
    EXPECT_EQ(m.tallyIntervalHours, 0);
    EXPECT_EQ(m.recLineChars, 0);
    EXPECT_EQ(m.recLineSpacing, 0);
    EXPECT_EQ(m.asyncBlockSize, 0);
    EXPECT_EQ(m.barcodeWidth, 0);
    EXPECT_EQ(m.presenterEnable, 0);
    EXPECT_EQ(m.presentStartLength, 0);
    EXPECT_EQ(m.presenterWaitTime, 0);
    EXPECT_EQ(m.presenterMode, 0);
    EXPECT_EQ(m.code128CodeSet, 0);
    EXPECT_EQ(m.crCommand, 0);
    EXPECT_EQ(m.capPowerReporting, 0);
    EXPECT_EQ(m.serviceDescription, L"QALV Printer Service");
    EXPECT_EQ(m.defaultCharacterSet, 850);
    EXPECT_EQ(m.recBarCodeRotationList, L"0");
    EXPECT_EQ(m.dotsPerLine, 0);
    EXPECT_EQ(m.pageWidthFactor, 0.0);
    EXPECT_EQ(m.dpiVertical, 0);
    EXPECT_EQ(m.dpiHorizontal, 0);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(m.ioSupport[i], 0);
    // With both resolutions at 0 there is no scale to convert by, and the table is expected to
    // hold zeros rather than leftover memory.
    for (int i = 0; i < MAPMODE_TABLE_SIZE; ++i)
        EXPECT_EQ(m.unitsToDotsV[i], 0);
    EXPECT_EQ(m.optionText2.substr(0, 6), L"0,1,2,");
    EXPECT_EQ(m.optionText4.substr(0, 6), L"71,70,");
    EXPECT_EQ(m.optionText4.substr(m.optionText4.size() - 3), L"2,1");
    EXPECT_TRUE(m.tallyFilePath.empty());
    EXPECT_TRUE(m.tallyRecords.empty());
    EXPECT_NE(m.halftoneOptions, nullptr);
    // The pointer is the shared record returned by instance(), not a copy made for this model.
    EXPECT_EQ(m.halftoneOptions, BmpHalftoneProcFun::instance());
    EXPECT_EQ(m.bitmapInfo.flashSupported, 0);
    EXPECT_TRUE(m.bitmapInfo.families.empty());
}

TEST(ModelInfoBase, InitTallyInfoAppendsWithoutClearing)
{
    BareModel m;
    m.InitTallyInfo();
    // An assertion that stops the test, because front() and back() on an empty vector are
    // undefined.
    ASSERT_EQ(m.tallyRecords.size(), 8u);
    EXPECT_EQ(m.tallyRecords.front().name, "Receipt Lines Front");
    EXPECT_EQ(m.tallyRecords.back().name, "Max Temp Reached");
    for (const TALLY_RECORD& r : m.tallyRecords)
        EXPECT_EQ(r.value, "0");
    // The second call adds the same eight names again, giving 16. A caller that wants a fresh list
    // has to clear it first.
    m.InitTallyInfo();
    EXPECT_EQ(m.tallyRecords.size(), 16u);
}

TEST(ModelInfoBase, BaseTallyParsersChangeNothing)
{
    Model_Orvel m;
    m.InitTallyInfo();
    // Nine lines with colons in the places TallyCounters reads, so a parser that did process the
    // text would change some of the values. Unchanged zeros therefore mean the report was ignored,
    // not that it was unreadable.
    const std::string text = "a\r\nb\r\nc\r\nPaper:12.5m\r\ne\r\nCuts:3k\r\ng\r\nTime:2d\r\nMax:1\r\n";
    mutil::MByteBuffer report = bufferOf(text);
    m.GetTallyInfo(report);
    m.UpdateTallyInfo(&report);
    // The report must also keep its full length: the base does not consume it, whereas LumoII
    // empties the buffer it has read.
    EXPECT_EQ(report.length(), static_cast<int>(text.size()));
    for (const TALLY_RECORD& r : m.tallyRecords)
        EXPECT_EQ(r.value, "0");
}

TEST(ModelInfoBase, SidewaysMaxCharsByFont)
{
    Model_Orvel m;
    EXPECT_EQ(m.recSidewaysMaxChars, 116);
    const struct {
        int font;
        int expected;
    } cases[] = {{3, 116}, {-1, 116}, {0, 910}, {1, 364}, {2, 303}, {7, 303}};
    // One model is carried through all cases, so their order matters. Fonts 3 and -1 run while the
    // start value 116 is still in place and must leave it there, and font 7 must still read the
    // 303 that font 2 gave just before it.
    for (const auto& c : cases) {
        m.calculateSideWaysMaxChars(c.font);
        EXPECT_EQ(m.recSidewaysMaxChars, c.expected) << "font " << c.font;
    }
}

int convert(int value, const int* table, int mapMode)
{
    // Each map mode owns three consecutive ints, used as factor, addend and divisor. Modes count
    // from 1, so mode 2 starts at index 3; a mode of 0 would point before the table.
    const int* row = table + 3 * (mapMode - 1);
    // Integer division truncates, so rounding has to come from the addend. At 180 dpi 100 dots in
    // mode 3 are 100 * 1000 / 180 = 555.6, and the expected 556 is reached only if the addend
    // lifts the quotient.
    return (value * row[0] + row[1]) / row[2];
}

TEST(ModelInfoBase, MapModeTablesConvertBothWays)
{
    Model_Orvel orvel; // 203 x 203
    Model_Tevan tevan; // vertical 180, horizontal 203
    // Tevan has different resolutions on its two axes, so it reveals a table built from the wrong
    // one: 100 dots in mode 2 are 100 * 1440 / 180 = 800 vertically but 100 * 1440 / 203 = 709
    // horizontally. Orvel has 203 on both and could not show the difference.
    const struct {
        const ModelInfo* model;
        const int* table;
        int mapMode;
        int value;
        int expected;
    } cases[] = {
        {&orvel, orvel.dotsToUnitsV, 1, 100, 100},  {&orvel, orvel.unitsToDotsV, 1, 100, 100},
        {&orvel, orvel.dotsToUnitsV, 2, 100, 709},  {&orvel, orvel.unitsToDotsV, 2, 709, 100},
        {&orvel, orvel.dotsToUnitsV, 4, 30, 375},   {&orvel, orvel.unitsToDotsV, 4, 375, 30},
        {&tevan, tevan.dotsToUnitsV, 2, 100, 800},  {&tevan, tevan.dotsToUnitsV, 3, 100, 556},
        {&tevan, tevan.dotsToUnitsV, 4, 100, 1411}, {&tevan, tevan.dotsToUnitsH, 2, 100, 709},
        {&tevan, tevan.unitsToDotsH, 3, 1000, 203}, {&tevan, tevan.unitsToDotsV, 3, 1000, 180},
    };
    for (const auto& c : cases)
        EXPECT_EQ(convert(c.value, c.table, c.mapMode), c.expected)
            << c.model->modelName.c_str() << " mode " << c.mapMode << " value " << c.value;
    EXPECT_EQ(orvel.twipsPerDot, 7);
    // Follows the vertical resolution: 1440 / 180 = 8, where Tevan's horizontal 203 would give 7.
    EXPECT_EQ(tevan.twipsPerDot, 8);
}

TEST(ReceiptDescription, CommonValues)
{
    for (const auto& e : allReceiptModels()) {
        SCOPED_TRACE(e.name);
        const ModelInfo& m = *e.model;
        // Widens the name one char at a time, which is correct only because the names are plain
        // ASCII.
        const std::wstring model = L"OLM-" + std::wstring(e.name, e.name + std::char_traits<char>::length(e.name));
        EXPECT_EQ(m.modelName, model);
        EXPECT_EQ(m.deviceDescription, L"QALV " + model + L" POS Printer");
        EXPECT_EQ(m.deviceName, model + L" Printer");
        EXPECT_EQ(m.drawerDescription, L"QALV " + model + L" Cash Drawer");
        EXPECT_EQ(m.drawerName, model + L" Drawer");
        EXPECT_EQ(m.serviceDescription, L"QALV Printer Service");
        EXPECT_EQ(m.capPowerReporting, 1);
        EXPECT_EQ(m.capRec2Color, 1);
        // Eight flags are summed to save eight lines. The total of 8 means that every one is set,
        // provided each holds 0 or 1.
        EXPECT_EQ(m.capRecBold + m.capRecEmptySensor + m.capRecLeft90 + m.capRecNearEndSensor + m.capRecPapercut +
                      m.capRecRight90 + m.capRecRotate180 + m.capRecUnderline,
                  8);
        EXPECT_EQ(m.capRecItalic, 0);
        EXPECT_EQ(m.capRecStamp, 0);
        EXPECT_EQ(m.capStatus, 1);
        EXPECT_EQ(m.capStatusMultiDrawerDetect, 0);
        EXPECT_EQ(m.capReverseVideo, 1);
        EXPECT_EQ(m.capSubSuperscript, 0);
        EXPECT_EQ(m.maxWidthScale, 6);
        EXPECT_EQ(m.maxHeightScale, 6);
        EXPECT_EQ(m.defaultCharacterSet, 850);
        EXPECT_EQ(m.characterSetList, L"437,850,852,858,860,863,865,866,932,1252");
        EXPECT_EQ(m.recLineCharsList, L"42,56");
        EXPECT_EQ(m.recBarCodeRotationList, L"0,180,R90,L90");
        EXPECT_EQ(m.recBitmapRotationList, L"0,180,R90,L90");
        EXPECT_EQ(m.code128CodeSetList, L"Code C,Code A");
        EXPECT_EQ(m.recSidewaysMaxChars, 116);
        // Both line lengths come from the same print width: 42 * 12 = 504 and 56 * 9 = 504 dots,
        // each within the 512 of dotsPerLine. A change to a font width or to dotsPerLine has to
        // keep these in step.
        EXPECT_EQ(m.fontACharsPerLine, 42);
        EXPECT_EQ(m.fontBCharsPerLine, 56);
        EXPECT_EQ(m.maxFeedDots, 640000);
        EXPECT_EQ(m.maxLineSpacingDots, 180);
        EXPECT_EQ(m.cutterDistanceDots, 112);
        EXPECT_EQ(m.lineGapDots, 6);
        EXPECT_EQ(m.dotsPerLine, 512);
        EXPECT_EQ(m.rotatedGapDots, 3);
        EXPECT_EQ(m.hriTextHeightDots, 24);
        EXPECT_EQ(m.fontAWidth, 12);
        EXPECT_EQ(m.fontAHeight, 24);
        EXPECT_EQ(m.fontBWidth, 9);
        EXPECT_EQ(m.fontBHeight, 17);
        EXPECT_EQ(m.leftMargin, 7);
        EXPECT_EQ(m.rightMargin, 9);
        EXPECT_EQ(m.lineWidth, 80);
        EXPECT_EQ(m.use2ST, 0);
        EXPECT_EQ(m.ioSupport[0], 1);
        EXPECT_EQ(m.ioSupport[1], 1);
        EXPECT_EQ(m.ioSupport[2], 3);
        EXPECT_EQ(m.ioSupport[3], 3);
        EXPECT_EQ(m.bitmapInfo.families.size(), 6u);
        EXPECT_EQ(m.bitmapInfo.flashSupported, 1);
    }
}

TEST(ReceiptDescription, PerModelValues)
{
    const struct {
        const char* name;
        int markFeed;
        int dpiV;
        int dpiH;
        // Comparing the truncated product avoids testing a floating-point factor for equality. For
        // 577 the factor must lie from 577 / 512, about 1.127, to just under 578 / 512, about
        // 1.129; for 512 it is 1 or slightly more.
        int pageArea; // trunc(512 x factor)
    } expected[] = {
        {"Orvel", 1, 203, 203, 577}, {"OrvelII", 1, 203, 203, 577}, {"Kesta", 1, 203, 203, 577},
        {"Lumo", 0, 180, 180, 512},  {"LumoII", 0, 180, 180, 512},  {"Sarik", 1, 203, 203, 512},
        {"Tevan", 1, 180, 203, 577},
    };
    const auto models = allReceiptModels();
    // The loop indexes expected by the position in models, so a different count must stop the test
    // before it reads past the table.
    ASSERT_EQ(models.size(), 7u);
    for (size_t i = 0; i < models.size(); ++i) {
        SCOPED_TRACE(models[i].name);
        const ModelInfo& m = *models[i].model;
        // Confirms that both lists are in the same order; otherwise the values below would be
        // compared with another model's row.
        EXPECT_STREQ(models[i].name, expected[i].name);
        EXPECT_EQ(m.capRecMarkFeed, expected[i].markFeed);
        EXPECT_EQ(m.dpiVertical, expected[i].dpiV);
        EXPECT_EQ(m.dpiHorizontal, expected[i].dpiH);
        EXPECT_EQ(static_cast<int>(m.dotsPerLine * m.pageWidthFactor), expected[i].pageArea);
    }
}

TEST(ReceiptDescription, ReceiptCalLineWidthChangesNothing)
{
    Model_Orvel m;
    // A width of 58 would alter the line lengths if the receipt models recalculated them, so the
    // values that depend on it are all read again.
    m.calLineWidth(58, 0, 0);
    EXPECT_EQ(m.dotsPerLine, 512);
    EXPECT_EQ(m.fontACharsPerLine, 42);
    EXPECT_EQ(m.fontBCharsPerLine, 56);
    EXPECT_EQ(m.recLineCharsList, L"42,56");
    EXPECT_EQ(m.recSidewaysMaxChars, 116);
}

TEST(ReceiptDescription, LumoIIKeepsSevenCountersAndWritesNoFile)
{
    Model_LumoII m;
    m.InitTallyInfo();
    // Called twice on purpose: LumoII ends up with seven records both times, so it replaces its
    // list where the base would append to it.
    m.InitTallyInfo();
    ASSERT_EQ(m.tallyRecords.size(), 7u);
    for (const TALLY_RECORD& r : m.tallyRecords)
        EXPECT_NE(r.name, "Receipt Lines Back");

    std::string fourteen;
    for (int i = 0; i < 14; ++i)
        fourteen += "v" + std::to_string(i) + "\r\n";
    mutil::MByteBuffer report = bufferOf(fourteen);
    // Fourteen lines are one of the accepted layouts. The first seven, v0 to v6, go to the seven
    // records in order and the other seven are not stored.
    m.UpdateTallyInfo(&report);
    EXPECT_TRUE(report.isEmpty());
    int i = 0;
    for (const TALLY_RECORD& r : m.tallyRecords)
        EXPECT_EQ(r.value, "v" + std::to_string(i++)) << r.name;

    std::string sixteen;
    for (int k = 0; k < 16; ++k)
        sixteen += "w\r\n";
    mutil::MByteBuffer full = bufferOf(sixteen);
    m.GetTallyInfo(full);
    // Sixteen lines of three bytes each make 48, so the buffer was not consumed. The v0 checked
    // next is left from the earlier report, which shows that this one changed no record.
    EXPECT_EQ(full.length(), 48);
    EXPECT_EQ(m.tallyRecords.front().value, "v0");
    EXPECT_TRUE(m.tallyFilePath.empty());
}

} // namespace
