// Property values at open, line metrics in dots and MapMode conversion,
// on the registered model descriptions.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <memory>

#include "ModelInfo.h"
#include "ModelRegistry.h"
#include "OposPrinter.h"
#include "SyncedModels.h"

namespace {

using upostest::modelNamed;

// A printer attached to a model with the configured line values, as the
// open leaves it just before InitProperties.
std::unique_ptr<OposPrinter> printerOn(const wchar_t* name, int lineChars = 42, int spacing = 30)
{
    // The values go into the registered description itself, which later tests look up again by
    // name. Both are therefore written on each call; a spacing of 60 left by one test would
    // otherwise be the starting value of the next.
    std::unique_ptr<OposPrinter> p(new OposPrinter());
    p->config().setModel(modelNamed(name));
    p->model()->recLineChars = lineChars;
    p->model()->recLineSpacing = spacing;
    return p;
}

// Expected metrics for one model. The line width is lineChars times the 12 dots of a large-font
// character, 42 * 12 = 504 or 50 * 12 = 600. The sideways count divides the model's full dot width
// by the spacing, so it does not follow from lineWidthDots.
struct ModelMetrics {
    const wchar_t* model;
    int lineChars;
    int sidewaysMaxLines;
    int lineWidthDots;
};

class InitPerModel : public ::testing::TestWithParam<ModelMetrics> {};

TEST_P(InitPerModel, PropertiesAtOpen)
{
    const ModelMetrics& m = GetParam();
    auto p = printerOn(m.model, m.lineChars);
    ASSERT_NE(p->model(), nullptr);
    p->InitProperties();

    EXPECT_EQ(p->properties().recLineChars(), m.lineChars);
    // The configured count fits the large font in each row, so that font stays selected and its 24
    // by 12 dot cell sets the heights and widths below.
    EXPECT_EQ(p->printMode().fontLineChars(), p->model()->fontACharsPerLine);
    EXPECT_EQ(p->printMode().lineHeightDots(), 24);
    EXPECT_EQ(p->properties().recLineHeight(), 24);
    EXPECT_EQ(p->printMode().lineSpacingDots(), 30);
    EXPECT_EQ(p->properties().recLineSpacing(), 30);
    EXPECT_EQ(p->printMode().charWidthDots(), 12);
    EXPECT_EQ(p->printMode().lineWidthDots(), m.lineWidthDots);
    EXPECT_EQ(p->properties().recLineWidth(), m.lineWidthDots);
    // 136 dots hold four whole lines of 30; the 16 dots left over do not count.
    EXPECT_EQ(p->properties().recLinesToPaperCut(), (112 + 24) / 30);
    EXPECT_EQ(p->properties().recSidewaysMaxLines(), m.sidewaysMaxLines);
    EXPECT_EQ(p->printMode().settingsDirty(), 1);

    EXPECT_EQ(p->ServiceObjectVersion.load(), 1014001);
    EXPECT_EQ(p->CapPowerReporting.load(), p->model()->capPowerReporting);
    EXPECT_EQ(p->DeviceName, p->model()->deviceName);
    EXPECT_EQ(p->DeviceDescription, p->model()->deviceDescription);
    EXPECT_EQ(p->ServiceObjectDescription, p->model()->serviceDescription);
    EXPECT_EQ(p->properties().characterSet(), p->model()->defaultCharacterSet);
}

// The quotients truncate to whole lines: 577 / 30 is 19, 512 / 30 is 17 and 608 / 30 is 20.
INSTANTIATE_TEST_SUITE_P(Models, InitPerModel,
                         ::testing::Values(ModelMetrics{L"OLM-Orvel", 42, 577 / 30, 504},
                                           ModelMetrics{L"OLM-Kesta", 42, 577 / 30, 504},
                                           ModelMetrics{L"OLM-Tevan", 42, 577 / 30, 504},
                                           ModelMetrics{L"OLM-Sarik", 42, 512 / 30, 504},
                                           ModelMetrics{L"OLM-LumoII", 42, 512 / 30, 504},
                                           ModelMetrics{L"WY-Halvo", 50, 608 / 30, 600},
                                           ModelMetrics{L"WY-Vimba", 50, 608 / 30, 600}));

TEST(InitProperties, FixedValues)
{
    auto p = printerOn(L"OLM-Orvel");
    // Map mode and error level are moved off 1 first, so the checks below prove that
    // InitProperties resets them and not merely that they start at 1.
    p->properties().setMapMode(3);
    p->output().setErrorLevel(2);
    p->InitProperties();

    const PrinterProperties& props = p->properties();
    EXPECT_EQ(props.capability(8548), 998); // CapCharacterSet
    // CapCoverSensor, CapMapCharacterSet, CapTransaction, CapRecPresent,
    // CapRecBarCode, CapRecBitmap, CapRecColor, CapRecDhigh, CapRecDwide,
    // CapRecDwideDhigh
    for (long cap : {8504, 8558, 8549, 8527, 8516, 8517, 8553, 8519, 8520, 8521})
        EXPECT_EQ(props.capability(cap), 1) << cap;
    // CapJrnPresent, CapSlpPresent, CapConcurrentJrnRec, CapRecPageMode,
    // CapSlpFullslip, CapSlpBothSidesPrint, CapRecCartridgeSensor
    for (long cap : {8513, 8544, 8501, 8560, 8540, 8555, 8552})
        EXPECT_EQ(props.capability(cap), 0) << cap;
    EXPECT_EQ(p->properties().mapMode(), 1);
    EXPECT_EQ(p->output().errorLevel(), 1);
    EXPECT_EQ(p->properties().rotateSpecial(), 1);
    EXPECT_EQ(p->properties().recCartridgeState(), 268435456);
    EXPECT_EQ(p->properties().recCurrentCartridge(), 1);
    EXPECT_EQ(p->status().sueJamPaperError(), 100034);
    EXPECT_EQ(p->status().sueVoltageInvalid(), 100035);
    EXPECT_EQ(p->status().suePaperStationJam(), 100036);
    EXPECT_EQ(p->status().suePRSTJam(), 100037);
    EXPECT_EQ(p->status().sueAutoPaperOn(), 100038);
}

TEST(LineMetrics, SmallFontAboveFontACount)
{
    auto p = printerOn(L"OLM-Orvel");
    p->InitProperties();
    // Cleared here because InitProperties leaves the flag set; otherwise the check at the end
    // could not tell that the change of line length sets it again.
    p->printMode().setSettingsDirty(0);
    // One character more than the 42 of the large font forces the small one, which has 56 columns.
    // The line is still 43 characters wide: 43 * 9 = 387 dots.
    p->properties().doRecLineChars(43);

    EXPECT_EQ(p->printMode().fontLineChars(), 56);
    EXPECT_EQ(p->printMode().basePrintMode() & 1, 1);
    EXPECT_EQ(p->printMode().lineHeightDots(), 17);
    EXPECT_EQ(p->printMode().charWidthDots(), 9);
    EXPECT_EQ(p->printMode().lineWidthDots(), 387);
    // The default spacing comes from the large font's height.
    EXPECT_EQ(p->printMode().lineSpacingDots(), 30);
    EXPECT_EQ(p->properties().recLinesToPaperCut(), (112 + 17) / 30);
    EXPECT_EQ(p->printMode().settingsDirty(), 1);

    // Going back to a count the large font can hold must clear the font bit and restore the
    // height, so the choice is made anew on each call.
    p->properties().doRecLineChars(42);
    EXPECT_EQ(p->printMode().basePrintMode() & 1, 0);
    EXPECT_EQ(p->printMode().lineHeightDots(), 24);
}

TEST(LineMetrics, SpacingStaysBetweenLineHeightAndLargest)
{
    // Requests below the 24-dot line height, negative ones included, are raised to 24, and those
    // above 180 are cut to 180. Both limits themselves are accepted unchanged.
    struct Case {
        int requested;
        int expected;
    } cases[] = {{10, 24}, {24, 24}, {50, 50}, {180, 180}, {300, 180}, {-5, 24}};
    auto p = printerOn(L"OLM-Sarik");
    p->InitProperties();
    for (const Case& c : cases) {
        p->properties().doRecLineSpacingDots(c.requested);
        EXPECT_EQ(p->printMode().lineSpacingDots(), c.expected) << c.requested;
        EXPECT_EQ(p->properties().recLineSpacing(), c.expected) << c.requested;
        // The sideways count follows the spacing actually used, not the request: 10 becomes 24 and
        // gives 512 / 24 = 21 lines, 300 becomes 180 and gives 2.
        EXPECT_EQ(p->properties().recSidewaysMaxLines(), 512 / c.expected) << c.requested;
    }
}

TEST(LineMetrics, ConfiguredSpacingAtOpen)
{
    auto p = printerOn(L"OLM-Orvel", 42, 60);
    p->InitProperties();
    EXPECT_EQ(p->printMode().lineSpacingDots(), 60);
    EXPECT_EQ(p->properties().recLineSpacing(), 60);
    // Doubling the spacing halves the count: 136 / 60 is 2.
    EXPECT_EQ(p->properties().recLinesToPaperCut(), (112 + 24) / 60);
}

TEST(MapMode, ConversionsAt203Dpi)
{
    // The modes are dots, 1/1440 inch, 1/1000 inch and 1/100 mm. At 203 dpi, 30 dots are 30 * 1440
    // / 203 = 212.8, rounded to 213.
    struct Case {
        int mapMode;
        int dots;
        int units;
    } cases[] = {{1, 30, 30}, {2, 30, 213}, {3, 30, 148}, {4, 30, 375}, {4, 0, 0}};
    auto p = printerOn(L"OLM-Orvel");
    ModelInfo* m = p->model();
    for (const Case& c : cases) {
        p->properties().setMapMode(c.mapMode);
        EXPECT_EQ(p->properties().mmConvert(c.dots, m->dotsToUnitsV), c.units) << c.mapMode;
        // The way back needs rounding too: 375 * 203 / 2540 is 29.97, and truncation would lose a
        // dot.
        EXPECT_EQ(p->properties().mmConvert(c.units, m->unitsToDotsV), c.dots) << c.mapMode;
        EXPECT_EQ(p->properties().mmConvert(c.dots, m->dotsToUnitsH), c.units) << c.mapMode;
    }
}

TEST(MapMode, AxesOfDifferentResolution)
{
    auto p = printerOn(L"OLM-Tevan");
    p->InitProperties();
    // Set after InitProperties, which would put the map mode back to 1.
    p->properties().setMapMode(4);
    p->properties().mapModeConvert(1);
    // Vertical 180 dpi, horizontal 203 dpi.
    EXPECT_EQ(p->properties().recLineHeight(), (24 * 2540 + 90) / 180);
    // Half the divisor is added before dividing, which rounds positive values: 76290 / 180 gives
    // 423. The width below uses 203 and its half, 101, because it runs along the other axis.
    EXPECT_EQ(p->properties().recLineSpacing(), (30 * 2540 + 90) / 180);
    EXPECT_EQ(p->properties().recLineWidth(), (504 * 2540 + 101) / 203);
}

TEST(MapMode, UnitsBackToDots)
{
    auto p = printerOn(L"OLM-Orvel");
    p->InitProperties();
    p->properties().setMapMode(4);
    p->properties().mapModeConvert(1);
    EXPECT_EQ(p->properties().recLineHeight(), 300);
    EXPECT_EQ(p->properties().recLineSpacing(), 375);
    // With the dot values wiped, the 24 and 30 expected below can come only from the unit
    // properties, 300 and 375.
    p->printMode().setLineHeightDots(0);
    p->printMode().setLineSpacingDots(0);
    p->properties().mapModeConvert(0);
    EXPECT_EQ(p->printMode().lineHeightDots(), 24);
    EXPECT_EQ(p->printMode().lineSpacingDots(), 30);
}

TEST(MapMode, LargeValuesDoNotOverflow)
{
    auto p = printerOn(L"OLM-Orvel");
    p->properties().setMapMode(4);
    const int big = INT_MAX / 100;
    // The product is about 54 billion and needs 64 bits, while the quotient, about 268 million,
    // fits an int again.
    const int64_t expected = (static_cast<int64_t>(big) * 2540 + 101) / 203;
    EXPECT_EQ(p->properties().mmConvert(big, p->model()->dotsToUnitsV), static_cast<int>(expected));
    // Integer division truncates toward zero, so -76099 / 203 is -374, whereas +30 dots give 375.
    EXPECT_EQ(p->properties().mmConvert(-30, p->model()->dotsToUnitsV), (-30 * 2540 + 101) / 203);
}

TEST(BasePrintMode, FollowsTheFont)
{
    auto p = printerOn(L"OLM-Orvel");
    p->InitProperties();
    // 56 columns need the small font, which sets bit 0 of the mode byte.
    p->properties().doRecLineChars(56);
    mutil::MBufClassRef<mutil::MByteBuffer> b = p->getBasePrintMode();
    ASSERT_TRUE(b.IsSet());
    // The length is asserted first because the three reads below need that many bytes: ESC, '!'
    // and the mode value.
    ASSERT_GE(b->length(), 3);
    EXPECT_EQ(b->get(0), 0x1B);
    EXPECT_EQ(b->get(1), 0x21);
    EXPECT_EQ(b->get(2), 0x01);
    EXPECT_EQ(p->printMode().basePrintMode(), 1);
}

} // namespace
