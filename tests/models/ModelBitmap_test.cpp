#include <gtest/gtest.h>

#include "ModelBitmap.h"
#include "ReceiptTestUtil.h"

namespace {

using mutil::MBufClassRef;
using mutil::MByteBuffer;

TEST(ModelBitmap, BuildersWriteHeadersAndCounts)
{
    const struct {
        PBIBuilderFn fn;
        int m, width, height;
        const char* bytes;
        int result;
    } cases[] = {
        {PBICF_PrintRasterBitImage_Line, 0, 16, 2, "1B 7B 00 1D 76 30 00 02 00 02 00", 4},
        {PBICF_PrintRasterBitImage_Line, 3, 100, 30, "1B 7B 00 1D 76 30 03 0D 00 1E 00", 390},
        {PBICF_PrintRasterBitImage_Line, 0, 512, 300, "1B 7B 00 1D 76 30 00 40 00 2C 01", 19200},
        {PBICF_PrintRasterBitImage_Print, 0, 100, 30, "", 0},
        {PBICF_DownloadedBitImage_Line, 0, 100, 30, "1B 7B 00 1D 2A 0D 04", 416},
        {PBICF_DownloadedBitImage_Line, 3, 1, 1, "1B 7B 00 1D 2A 01 01", 8},
        {PBICF_DownloadedBitImage_Print, 0, 100, 30, "1B 7B 00 1D 2F 00", 0},
        {PBICF_DownloadedBitImage_Print, 3, 100, 30, "1B 7B 00 1D 2F 03", 0},
        {PBICF_SelectBitImageMode_Line, 33, 300, 0, "1B 7B 00 1B 2A 21 2C 01", 900},
        {PBICF_SelectBitImageMode_Line, 0, 300, 0, "1B 7B 00 1B 2A 00 2C 01", 300},
        {PBICF_SelectBitImageMode_Print, 0, 100, 8, "1B 4A 18", 0},
        {PBICF_SelectBitImageMode_Print, 33, 100, 24, "1B 4A 18", 0},
        {PBICF_SelectBitImageMode_Print, 33, 100, 10, "1B 4A 0A", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(hexNorm(c.bytes));
        MBufClassRef<MByteBuffer> out;
        EXPECT_EQ(c.fn(out, c.m, c.width, c.height), c.result);
        ASSERT_TRUE(out.IsSet()); // an empty handle gets a buffer
        EXPECT_EQ(hexOf(out.ref()), hexNorm(c.bytes));
    }
}

TEST(ModelBitmap, OneRasterRowAndOneColumnBand)
{
    // A 16 x 2 raster image: header then its four data bytes.
    MBufClassRef<MByteBuffer> raster;
    const int n = PBICF_PrintRasterBitImage_Line(raster, 0, 16, 2);
    const unsigned char rows[] = {0xFF, 0x00, 0x00, 0xFF};
    raster->append(rows, 0, n);
    PBICF_PrintRasterBitImage_Print(raster, 0, 16, 2);
    EXPECT_EQ(hexOf(raster.ref()), "1B 7B 00 1D 76 30 00 02 00 02 00 FF 00 00 FF");

    // One 24-dot band, 2 columns wide, appended to bytes already there.
    MBufClassRef<MByteBuffer> band(new MByteBuffer());
    band->append(0x41);
    const int m = PBICF_SelectBitImageMode_Line(band, 33, 2, 0);
    EXPECT_EQ(m, 6);
    const unsigned char cols[] = {0x80, 0x00, 0x01, 0xFF, 0xFF, 0xFF};
    band->append(cols, 0, m);
    PBICF_SelectBitImageMode_Print(band, 33, 2, 24);
    EXPECT_EQ(hexOf(band.ref()), "41 1B 7B 00 1B 2A 21 02 00 80 00 01 FF FF FF 1B 4A 18");
}

TEST(ModelBitmap, BitsToBytes)
{
    const int cases[][2] = {{0, 0}, {1, 1}, {8, 1}, {9, 2}, {512, 64}};
    for (const auto& c : cases)
        EXPECT_EQ(BitsToBytes(c[0]), c[1]) << c[0];
}

TEST(ModelBitmap, PrintModeSizeFields)
{
    EXPECT_EQ(PMODE_GetHeight(0), 1);
    EXPECT_EQ(PMODE_GetWidth(0), 1);
    EXPECT_EQ(PMODE_GetHeight(0x50000), 6);
    EXPECT_EQ(PMODE_GetWidth(0x50000), 1);
    EXPECT_EQ(PMODE_GetWidth(0xF00000), 16);
    EXPECT_EQ(PMODE_GetHeight(0xF00000), 1);
    EXPECT_EQ(PMODE_GetHeight(0x7FFFFFFF), 16);
    EXPECT_EQ(PMODE_GetHeight(0x1FFFF), 2);
}

TEST(ModelBitmap, FamiliesOfEveryReceiptModel)
{
    const struct {
        int type, mode, xs, ys, band, maxW, maxH, maxS;
        PBIBuilderFn line, print;
    } expected[] = {
        {34, 3, 2, 2, -1, 256, 2040, 12288, PBICF_DownloadedBitImage_Line, PBICF_DownloadedBitImage_Print},
        {35, 0, 1, 1, -1, 512, 2040, 12288, PBICF_DownloadedBitImage_Line, PBICF_DownloadedBitImage_Print},
        {64, 3, 2, 2, -1, 256, 65535, 8192, PBICF_PrintRasterBitImage_Line, PBICF_PrintRasterBitImage_Print},
        {65, 0, 1, 1, -1, 512, 65535, 8192, PBICF_PrintRasterBitImage_Line, PBICF_PrintRasterBitImage_Print},
        {16, 0, 2, 3, 8, 256, -1, -1, PBICF_SelectBitImageMode_Line, PBICF_SelectBitImageMode_Print},
        {17, 33, 1, 1, 24, 512, -1, -1, PBICF_SelectBitImageMode_Line, PBICF_SelectBitImageMode_Print},
    };
    for (const auto& e : allReceiptModels()) {
        const auto& f = e.model->bitmapInfo.families;
        ASSERT_EQ(f.size(), 6u) << e.name;
        for (size_t i = 0; i < 6; ++i) {
            SCOPED_TRACE(std::string(e.name) + " family " + std::to_string(i));
            const PBIData& d = f[i].ref();
            EXPECT_EQ(d.type, expected[i].type);
            EXPECT_EQ(d.mode, expected[i].mode);
            EXPECT_EQ(d.xScale, expected[i].xs);
            EXPECT_EQ(d.yScale, expected[i].ys);
            EXPECT_EQ(d.bandDots, expected[i].band);
            EXPECT_EQ(d.maxWidth, expected[i].maxW);
            EXPECT_EQ(d.maxHeight, expected[i].maxH);
            EXPECT_EQ(d.maxSize, expected[i].maxS);
            EXPECT_EQ(d.lineFn, expected[i].line);
            EXPECT_EQ(d.printFn, expected[i].print);
        }
    }
}

TEST(ModelBitmap, ChoiceOfFamilies)
{
    for (const auto& e : allReceiptModels()) {
        SCOPED_TRACE(e.name);
        for (int n : {0, 1, 5, -1}) {
            std::vector<const PBIData*> out = {nullptr};
            EXPECT_TRUE(e.model->getPBIArray(out, n, 0));
            ASSERT_EQ(out.size(), 2u);
            EXPECT_EQ(out[0]->type, 16);
            EXPECT_EQ(out[1]->type, 34);
            EXPECT_EQ(out[0], e.model->bitmapInfo.families[4].ptr());

            EXPECT_TRUE(e.model->getPBIArray(out, n, 1));
            ASSERT_EQ(out.size(), 2u);
            EXPECT_EQ(out[0]->type, 17);
            EXPECT_EQ(out[1]->type, 35);
        }
    }
}

TEST(ModelBitmap, PageModeCommands)
{
    Model_Orvel orvel;
    Model_Sarik sarik;
    Model_LumoII lumo;
    Model_Tevan tevan;
    const struct {
        const ModelInfo* model;
        PageModeCtrlOp op;
        int a, b;
        const char* bytes;
    } cases[] = {
        {&orvel, PMC_ENTER_PAGE_MODE, 0, 0, "1B 4C"},
        {&orvel, PMC_PRINT_PAGE, 0, 0, "0C"},
        {&orvel, PMC_SET_PRINT_AREA, 600, 0, "1B 57 00 00 00 00 41 02 58 02"},
        {&tevan, PMC_SET_PRINT_AREA, 600, 0, "1B 57 00 00 00 00 41 02 58 02"},
        {&sarik, PMC_SET_PRINT_AREA, 600, 0, "1B 57 00 00 00 00 00 02 58 02"},
        {&lumo, PMC_SET_PRINT_AREA, 600, 0, "1B 57 00 00 00 00 00 02 58 02"},
        {&orvel, PMC_SET_DIRECTION, 0x33, 0, "1B 54 33"},
        {&orvel, PMC_SET_DIRECTION, 0x131, 0, "1B 54 31"},
        {&orvel, PMC_SET_POSITION, 10, 300, "1B 24 0A 00 1D 24 2C 01"},
        {&orvel, static_cast<PageModeCtrlOp>(5), 1, 2, ""},
        {&orvel, static_cast<PageModeCtrlOp>(-1), 1, 2, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(hexNorm(c.bytes));
        MByteBuffer out;
        c.model->addPageModeControl(&out, c.op, c.a, c.b);
        EXPECT_EQ(hexOf(out), hexNorm(c.bytes));
    }
}

} // namespace
