/*
 * Checks the byte sequences that set up the font, the print style and the character set.
 * getBasePrintMode picks the font from the characters per line, getPrintMode turns a packed style
 * word into commands, and getPrinterSettings builds a longer prefix that contains the base mode
 * bytes. Most cases run on every receipt model, since only the code page numbers are expected to
 * differ between them.
 */
#include <gtest/gtest.h>

#include "ReceiptTestUtil.h"

namespace {

TEST(ReceiptPrintMode, BasePrintModeSelectsFont)
{
    // The font switches just above 42 characters: 42 and the unset value 0 choose font A, while 43
    // already chooses font B although its full line is 56.
    const struct {
        int lineChars;
        const char* bytes;
        int fontB;
    } cases[] = {
        {42, "1B 21 00 1D 42 00 1B 72 00", 0},
        {0, "1B 21 00 1D 42 00 1B 72 00", 0},
        {43, "1B 21 01 1D 42 00 1B 72 00", 1},
        {56, "1B 21 01 1D 42 00 1B 72 00", 1},
    };
    for (const auto& e : allReceiptModels())
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(e.name) + " " + std::to_string(c.lineChars));
            int fontB = -1;
            auto b = e.model->getBasePrintMode(c.lineChars, fontB);
            ASSERT_TRUE(b.IsSet());
            EXPECT_EQ(hexOf(b.ref()), hexNorm(c.bytes));
            EXPECT_EQ(fontB, c.fontB);
        }
}

TEST(ReceiptPrintMode, PrintModeWord)
{
    // The low byte goes into 1B 21, and 0x100 only matters together with 0x80: 0x180 sends 2D 02,
    // 0x100 alone adds nothing. Bits 16 to 19 and 20 to 23 are two scale digits. A digit of 1 is
    // covered by the 10 or 20 flag in 1B 21, so 0x110000 gives just 30; larger digits also send 1D
    // 21, each capped at 5, which is why 0x770000 and 0xFF0000 both end in 55.
    const struct {
        int word;
        const char* bytes;
    } cases[] = {
        {0, "1B 21 00 1D 42 00"},
        {0x88, "1B 21 88 1B 2D 01 1D 42 00"},
        {0x180, "1B 21 80 1B 2D 02 1D 42 00"},
        {0x100, "1B 21 00 1D 42 00"},
        {0x110000, "1B 21 30 1D 42 00"},
        {0x010000, "1B 21 10 1D 42 00"},
        {0x100000, "1B 21 20 1D 42 00"},
        {0x020000, "1B 21 10 1D 42 00 1D 21 02"},
        {0x200000, "1B 21 20 1D 42 00 1D 21 20"},
        {0x770000, "1B 21 30 1D 42 00 1D 21 55"},
        {0xFF0000, "1B 21 30 1D 42 00 1D 21 55"},
        {0x540000, "1B 21 30 1D 42 00 1D 21 54"},
        {0x2200, "1B 21 00 1D 42 01 1B 72 01 1B 43 00"},
        {0x200, "1B 21 00 1D 42 01"},
        {0xCC01, "1B 21 01 1D 42 00"},
        {0x1C00, "1B 21 00 1D 42 00"},
        {0x3389, "1B 21 89 1B 2D 02 1D 42 01 1B 72 01 1B 43 00"},
    };
    for (const auto& e : allReceiptModels())
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(e.name) + " word " + std::to_string(c.word));
            auto b = e.model->getPrintMode(c.word, 1);
            ASSERT_TRUE(b.IsSet());
            EXPECT_EQ(hexOf(b.ref()), hexNorm(c.bytes));
        }
}

TEST(ReceiptPrintMode, PrinterSettingsPrefix)
{
    Model_Orvel orvel;
    Model_LumoII lumo;
    // Oversized values are cut to their low byte, not capped: spacing 300 - 256 = 44 is sent as 2C
    // and international set 259 - 256 as 03. A negative set leaves out 1B 52, a character set
    // without a table entry leaves out 1B 74, and every nonzero upsideDown is sent as 01.
    const struct {
        const ModelInfo* model;
        int cs, intl, lineChars, spacing, upsideDown;
        const char* bytes;
        int fontB;
    } cases[] = {
        {&orvel, 437, -1, 42, 30, 0,
         "1B 3D 01 1B 4A 00 1B 61 00 1B 74 00 1B 21 00 1D 42 00 1B 72 00 1B 7B 00 1B 33 1E", 0},
        {&lumo, 998, 0, 56, 24, 1,
         "1B 3D 01 1B 4A 00 1B 61 00 1B 74 13 1B 52 00 1B 21 01 1D 42 00 1B 72 00 1B 7B 01 1B 33 18", 1},
        // No character set, an unknown one, a wide spacing and a large international set.
        {&orvel, -1, 259, 43, 300, 5,
         "1B 3D 01 1B 4A 00 1B 61 00 1B 52 03 1B 21 01 1D 42 00 1B 72 00 1B 7B 01 1B 33 2C", 1},
        {&orvel, 936, -1, 42, 0, 0, "1B 3D 01 1B 4A 00 1B 61 00 1B 21 00 1D 42 00 1B 72 00 1B 7B 00 1B 33 00", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(hexNorm(c.bytes));
        int fontB = -1;
        auto b = c.model->getPrinterSettings(c.cs, c.intl, c.lineChars, c.spacing, c.upsideDown, 1, fontB);
        ASSERT_TRUE(b.IsSet());
        EXPECT_EQ(hexOf(b.ref()), hexNorm(c.bytes));
        EXPECT_EQ(fontB, c.fontB);
    }
}

// ESC t n in the settings prefix; -1 = no ESC t.
int escT(const ModelInfo& m, int characterSet)
{
    int fontB = 0;
    auto b = m.getPrinterSettings(characterSet, -1, 42, 30, 0, 0, fontB);
    const auto v = bytesOf(b.ref());
    // Adding 2 to i instead of subtracting it from the unsigned size keeps the test correct for a
    // buffer shorter than two bytes.
    for (size_t i = 0; i + 2 < v.size(); ++i)
        if (v[i] == 0x1B && v[i + 1] == 0x74)
            return v[i + 2];
    return -1;
}

TEST(ReceiptPrintMode, CodePageTables)
{
    // The three arrays are read by the same index, so an entry added to one needs a partner in the
    // others. The tables part at 932, 998 and 999: the Lumo pair maps 998 to 19, as for 858, and
    // has no entry for 932.
    const int codePages[] = {437, 850, 852, 858, 860, 863, 865, 866, 932, 998, 999, 1252, 936, 0};
    const int tableA[] = {0, 2, 18, 19, 3, 4, 5, 17, 1, -1, -1, 16, -1, -1};
    const int tableB[] = {0, 2, 18, 19, 3, 4, 5, 17, -1, 19, 16, 16, -1, -1};
    for (const auto& e : allReceiptModels()) {
        const std::string name = e.name;
        const int* expected = (name == "Lumo" || name == "LumoII") ? tableB : tableA;
        for (size_t i = 0; i < sizeof codePages / sizeof codePages[0]; ++i)
            EXPECT_EQ(escT(*e.model, codePages[i]), expected[i]) << name << " " << codePages[i];
    }
}

TEST(ReceiptPrintMode, ConversionCodePage)
{
    // Only 998 and 999 are translated, to 858 and 1252; other numbers, -1 included, come back as
    // they went in.
    const int cases[][2] = {{998, 858}, {999, 1252}, {932, 932}, {936, 936}, {437, 437}, {-1, -1}};
    for (const auto& e : allReceiptModels())
        for (const auto& c : cases)
            EXPECT_EQ(e.model->getCodePage(c[0], 5), c[1]) << e.name << " " << c[0];
}

} // namespace
