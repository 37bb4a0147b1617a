// The zoom workers on BitmapRec images: coordinate maps, interpolation
// values worked out from the tables, edge rules, and what they refuse.
#include <gtest/gtest.h>

#include <vector>

#include "ImageZoomInner.h"
#include "ZoomAxis.h"
#include "ZoomTestImage.h"

namespace {

using imaging::ZoomAxis;
using Row = std::vector<int>;

TEST(ZoomMaps, NearestNeighbourColumnsAndRows)
{
    const struct {
        int from, to;
        Row map;
    } cases[] = {
        {4, 8, {0, 1, 1, 2, 2, 3, 3, 3}},
        {8, 4, {0, 2, 4, 6}},
        {3, 7, {0, 0, 1, 1, 2, 2, 2}},
        {8, 16, {0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 7}},
        {2, 4, {0, 1, 1, 1}},
        {1, 3, {0, 0, 0}},
        {5, 5, {0, 1, 2, 3, 4}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + " -> " + std::to_string(c.to));
        // Columns through the 8-bit worker, rows through the 1-bit one, and
        // the same map for colour.
        ZoomTestImage src8(c.from, 1, 8);
        ZoomTestImage src1(1, c.from, 1);
        ZoomTestImage src24(c.from, 1, 24);
        for (int i = 0; i < c.from; ++i) {
            src8.set8(i, 0, i);
            src1.setBit(0, i, i % 2);
            src24.set24(i, 0, i, 100 + i, 200 + i);
        }
        ZoomTestImage dst8(c.to, 1, 8), dst1(1, c.to, 1), dst24(c.to, 1, 24);
        ASSERT_EQ(ImageZoom8BitsNear(src8.rec(), dst8.rec()), 1);
        ASSERT_EQ(ImageZoom1BitsNear(src1.rec(), dst1.rec()), 1);
        ASSERT_EQ(ImageZoom24BitsNear(src24.rec(), dst24.rec()), 1);
        EXPECT_EQ(dst8.values(0), c.map);
        for (int i = 0; i < c.to; ++i) {
            EXPECT_EQ(dst1.bit(0, i), c.map[i] % 2 == 1) << i;
            EXPECT_EQ(dst24.get24(i, 0, 0), c.map[i]);
            EXPECT_EQ(dst24.get24(i, 0, 1), 100 + c.map[i]);
            EXPECT_EQ(dst24.get24(i, 0, 2), 200 + c.map[i]);
        }
    }
}

TEST(ZoomMaps, BilinearWeightsInTenths)
{
    ZoomAxis axis;
    ASSERT_TRUE(axis.bilinear(3, 10));
    EXPECT_EQ(axis[1].pos, 3);
    EXPECT_EQ(axis[1].FrontRate, 7);
    EXPECT_EQ(axis[1].BackRate, 3);
    EXPECT_EQ(axis[2].pos, 6);
    EXPECT_EQ(axis.last(), 2);

    ASSERT_TRUE(axis.bilinear(4, 2)); // positions 0, 0.5, 1, 1.5
    EXPECT_EQ(axis[1].BackRate, 5);
    EXPECT_EQ(axis.last(), 1);
    ASSERT_TRUE(axis.bilinear(3, 1));
    EXPECT_EQ(axis.last(), -1);
}

TEST(ZoomMaps, CubicInterpolatedRange)
{
    const struct {
        int to, from, reach, first, last;
    } cases[] = {
        {10, 5, 2, 3, 5},  // positions 1.5, 2, 2.5 lie inside 1 .. 3
        {10, 5, 3, 3, 3},  // colour keeps a pixel more off the far edge
        {8, 2, 2, 8, 7},   // narrower than 3: nothing interpolated
        {4, 3, 2, 2, 1},   // position 1.5 is past the last usable one
        {20, 10, 2, 3, 15},
    };
    for (const auto& c : cases) {
        ZoomAxis axis;
        ASSERT_TRUE(axis.cubic(c.to, c.from, c.reach));
        EXPECT_EQ(axis.first(), c.first) << c.from << " -> " << c.to;
        EXPECT_EQ(axis.last(), c.last) << c.from << " -> " << c.to;
    }
    ZoomAxis axis;
    ASSERT_TRUE(axis.cubic(10, 5, 2));
    EXPECT_EQ(axis[3].pos, 1);
    EXPECT_EQ(axis[3].BackRate, 5);
}

TEST(ZoomNearest, OneBitClearsPaddingDeeperRowsKeepIt)
{
    ZoomTestImage src1(3, 2, 1), dst1(6, 4, 1, 0, 0xFF);
    src1.setBit(0, 0, true);
    src1.setBit(2, 1, true);
    ASSERT_EQ(ImageZoom1BitsNear(src1.rec(), dst1.rec()), 1);
    // Columns 0,1,1,2,2,2; rows 0,1,1,1.
    EXPECT_EQ(dst1.row(0)[0], 0x80);
    for (int y = 1; y < 4; ++y)
        EXPECT_EQ(dst1.row(y)[0], 0x1C) << y;
    for (int y = 0; y < 4; ++y)
        for (int i = 1; i < 4; ++i)
            EXPECT_EQ(dst1.row(y)[i], 0) << y << " " << i;

    ZoomTestImage src8(3, 1, 8, 0, 7), dst8(5, 2, 8, 0, 0xEE);
    ASSERT_EQ(ImageZoom8BitsNear(src8.rec(), dst8.rec()), 1);
    for (int y = 0; y < 2; ++y) {
        EXPECT_EQ(dst8.values(y), Row(5, 7));
        EXPECT_EQ(dst8.row(y)[5], 0xEE);
    }
}

TEST(ZoomBilinear, UniformImagesKeepTheirValue)
{
    const int sizes[][4] = {{2, 2, 4, 4}, {10, 7, 3, 13}, {5, 3, 17, 2}, {1, 1, 4, 3}, {6, 6, 6, 6}};
    for (const auto& s : sizes) {
        SCOPED_TRACE(std::to_string(s[0]) + "x" + std::to_string(s[1]) + " -> " + std::to_string(s[2]) +
                     "x" + std::to_string(s[3]));
        ZoomTestImage src(s[0], s[1], 8, 0, 100), dst(s[2], s[3], 8);
        ASSERT_EQ(ImageZoom8BitsBilinear(src.rec(), dst.rec()), 1);
        for (int y = 0; y < s[3]; ++y)
            EXPECT_EQ(dst.values(y), Row(s[2], 100));
    }
}

TEST(ZoomBilinear, FourRegionsOfAUniformNine)
{
    // Positions 0, 0.5, 1, 1.5 on both axes: weights 5/5 give 10; past the
    // last interpolated column and row only the remaining pixels count.
    ZoomTestImage src(2, 2, 8, 0, 9), dst(4, 4, 8);
    ASSERT_EQ(ImageZoom8BitsBilinear(src.rec(), dst.rec()), 1);
    EXPECT_EQ(dst.values(0), (Row{9, 10, 9, 9}));
    EXPECT_EQ(dst.values(1), (Row{10, 10, 10, 10}));
    EXPECT_EQ(dst.values(2), (Row{9, 10, 9, 9}));
    EXPECT_EQ(dst.values(3), (Row{9, 10, 9, 9}));
}

TEST(ZoomBilinear, OneBitIsTheEightBitValueFrom161Up)
{
    // A set pixel before a clear one, in rows weighted 10/0.
    const struct {
        int from, to, setColumn, column, value;
    } cases[] = {
        {2, 4, 0, 1, 127},  // weights 5/5
        {10, 3, 3, 1, 178}, // weights 7/3
        {10, 3, 4, 1, 76},  // 7/3 with the set pixel behind
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        ZoomTestImage src8(c.from, 2, 8), src1(c.from, 2, 1);
        for (int y = 0; y < 2; ++y) {
            src8.set8(c.setColumn, y, 255);
            src1.setBit(c.setColumn, y, true);
        }
        ZoomTestImage dst8(c.to, 2, 8), dst1(c.to, 2, 1);
        ASSERT_EQ(ImageZoom8BitsBilinear(src8.rec(), dst8.rec()), 1);
        ASSERT_EQ(ImageZoom1BitsBilinear(src1.rec(), dst1.rec()), 1);
        EXPECT_EQ(dst8.get8(c.column, 0), c.value);
        EXPECT_EQ(dst1.bit(c.column, 0), c.value >= 161);
    }
}

// Colour is zoomed byte by byte: each channel equals the 8-bit zoom of that
// channel, edges included.
TEST(ZoomBilinear, ColourChannelsAreZoomedAlike)
{
    const int sw = 7, sh = 5, dw = 17, dh = 11;
    ZoomTestImage src24(sw, sh, 24), dst24(dw, dh, 24);
    std::vector<ZoomTestImage*> planes;
    ZoomTestImage p0(sw, sh, 8), p1(sw, sh, 8), p2(sw, sh, 8);
    for (int y = 0; y < sh; ++y)
        for (int x = 0; x < sw; ++x) {
            const int b = (x * 37 + y * 11) % 256, g = (255 - x * 29) & 255, r = (y * 53 + 7) % 256;
            src24.set24(x, y, b, g, r);
            p0.set8(x, y, b);
            p1.set8(x, y, g);
            p2.set8(x, y, r);
        }
    ASSERT_EQ(ImageZoom24BitsBilinear(src24.rec(), dst24.rec()), 1);
    ZoomTestImage* in[3] = {&p0, &p1, &p2};
    for (int c = 0; c < 3; ++c) {
        ZoomTestImage out(dw, dh, 8);
        ASSERT_EQ(ImageZoom8BitsBilinear(in[c]->rec(), out.rec()), 1);
        for (int y = 0; y < dh; ++y)
            for (int x = 0; x < dw; ++x)
                ASSERT_EQ(dst24.get24(x, y, c), out.get8(x, y)) << c << " " << x << " " << y;
    }
}

// Source columns 0 0 0 255 255, all rows alike, zoomed 5x5 -> 10x10:
// columns and rows 3..5 are interpolated (positions 1.5, 2, 2.5).
TEST(ZoomCubic, EightBitEdgeOfTwoColumns)
{
    ZoomTestImage src(5, 5, 8), dst(10, 10, 8);
    for (int y = 0; y < 5; ++y)
        for (int x = 3; x < 5; ++x)
            src.set8(x, y, 255);
    ASSERT_EQ(ImageZoom8BitsCubic(src.rec(), dst.rec()), 1);
    const Row nearest = {0, 0, 0, 0, 0, 0, 255, 255, 255, 255};
    const Row halfRow = {0, 0, 0, 0, 0, 126, 255, 255, 255, 255}; // tenths 5: 127 -> 126
    const Row wholeRow = {0, 0, 0, 0, 0, 127, 255, 255, 255, 255};
    const Row expected[10] = {nearest, nearest, nearest, halfRow, wholeRow, halfRow,
                              nearest, nearest, nearest, nearest};
    for (int y = 0; y < 10; ++y)
        EXPECT_EQ(dst.values(y), expected[y]) << y;
}

TEST(ZoomCubic, UniformWhiteLosesOneAtHalfTenths)
{
    ZoomTestImage src(5, 5, 8, 0, 255), dst(10, 10, 8);
    ASSERT_EQ(ImageZoom8BitsCubic(src.rec(), dst.rec()), 1);
    EXPECT_EQ(dst.get8(3, 3), 254);
    EXPECT_EQ(dst.get8(4, 4), 255);
    EXPECT_EQ(dst.get8(0, 0), 255);
}

TEST(ZoomCubic, ColourInterpolatesOneColumnAndRowLess)
{
    // Blue 0 0 255 255 255, green its inverse, red 77 everywhere: with
    // colour's bounds only column 3 and row 3 are interpolated.
    ZoomTestImage src(5, 5, 24), dst(10, 10, 24);
    const int blue[5] = {0, 0, 255, 255, 255};
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 5; ++x)
            src.set24(x, y, blue[x], 255 - blue[x], 77);
    ASSERT_EQ(ImageZoom24BitsCubic(src.rec(), dst.rec()), 1);
    const Row nearestB = {0, 0, 0, 0, 255, 255, 255, 255, 255, 255};
    const Row row3B = {0, 0, 0, 126, 255, 255, 255, 255, 255, 255};
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x) {
            const int b = (y == 3 ? row3B : nearestB)[x];
            const int g = (y == 3 && x == 3) ? 126 : 255 - b;
            const int r = (y == 3 && x == 3) ? 76 : 77;
            EXPECT_EQ(dst.get24(x, y, 0), b) << x << " " << y;
            EXPECT_EQ(dst.get24(x, y, 1), g) << x << " " << y;
            EXPECT_EQ(dst.get24(x, y, 2), r) << x << " " << y;
        }
}

TEST(ZoomCubic, OneBitLeftEdgeReadsTheRowAbove)
{
    // Pixel 0 set in source rows 0 and 1 only. Destination row 3 is
    // interpolated from rows 0..3: one bit takes rows 0 and 1 at the left
    // edge, eight bits average rows 1 and 2.
    ZoomTestImage src1(5, 5, 1), src8(5, 5, 8), dst1(10, 10, 1), dst8(10, 10, 8);
    for (int y = 0; y < 2; ++y) {
        src1.setBit(0, y, true);
        src8.set8(0, y, 255);
    }
    ASSERT_EQ(ImageZoom1BitsCubic(src1.rec(), dst1.rec()), 1);
    ASSERT_EQ(ImageZoom8BitsCubic(src8.rec(), dst8.rec()), 1);
    EXPECT_TRUE(dst1.bit(0, 3));
    EXPECT_EQ(dst8.get8(0, 3), 127);
    EXPECT_FALSE(dst1.bit(0, 4)); // rows 1 and 2 there
}

TEST(ZoomCubic, NarrowSourceUsesEdgeRulesOnly)
{
    ZoomTestImage src(2, 6, 8), dst(8, 12, 8);
    for (int y = 0; y < 6; ++y) {
        src.set8(0, y, 10 * y);
        src.set8(1, y, 200);
    }
    ASSERT_EQ(ImageZoom8BitsCubic(src.rec(), dst.rec()), 1);
    // Row 3 (position 1.5): rows 1 and 2 of pixel 0 averaged in every column.
    EXPECT_EQ(dst.values(3), Row(8, 15));
    EXPECT_EQ(dst.values(0), (Row{0, 0, 0, 0, 200, 200, 200, 200}));
}

TEST(ZoomWorkers, RefuseWhatTheyCannotZoom)
{
    using Worker = int (*)(const BitmapRec*, BitmapRec*) noexcept;
    const struct {
        Worker worker;
        int bits;
    } workers[] = {
        {ImageZoom1BitsNear, 1},      {ImageZoom8BitsNear, 8},      {ImageZoom24BitsNear, 24},
        {ImageZoom1BitsBilinear, 1},  {ImageZoom8BitsBilinear, 8},  {ImageZoom24BitsBilinear, 24},
        {ImageZoom1BitsCubic, 1},     {ImageZoom8BitsCubic, 8},     {ImageZoom24BitsCubic, 24},
        {ImageZoomNear, 0},           {ImageZoomBilinear, 0},       {ImageZoomCubic, 0},
    };
    for (const auto& w : workers) {
        const int bits = w.bits ? w.bits : 8;
        const int other = bits == 8 ? 24 : 8;
        ZoomTestImage src(4, 4, bits), dst(6, 6, bits), wrongSrc(4, 4, other), wrongDst(6, 6, other),
            src4(4, 4, 4), dst4(6, 6, 4);
        EXPECT_EQ(w.worker(src.rec(), dst.rec()), 1);
        EXPECT_EQ(w.worker(nullptr, dst.rec()), 0);
        EXPECT_EQ(w.worker(src.rec(), nullptr), 0);
        if (w.bits) {
            EXPECT_EQ(w.worker(wrongSrc.rec(), wrongDst.rec()), 0);
        }
        EXPECT_EQ(w.worker(src.rec(), wrongDst.rec()), 0);
        EXPECT_EQ(w.worker(src4.rec(), dst4.rec()), 0);
        BitmapRec flat = *dst.rec();
        flat.biHeight = 0;
        EXPECT_EQ(w.worker(src.rec(), &flat), 0);
        flat = *dst.rec();
        flat.biWidth = -1;
        EXPECT_EQ(w.worker(src.rec(), &flat), 0);
        BitmapRec empty = *src.rec();
        empty.biWidth = 0;
        EXPECT_EQ(w.worker(&empty, dst.rec()), 0);
        empty = *src.rec();
        empty.ScanLine = nullptr;
        EXPECT_EQ(w.worker(&empty, dst.rec()), 0);
    }
}

TEST(ZoomFileMode, RowTablesOfItsOwnAndTheCallersBack)
{
    ZoomTestImage src(4, 3, 8), dst(8, 6, 8);
    for (int x = 0; x < 4; ++x)
        for (int y = 0; y < 3; ++y)
            src.set8(x, y, 10 * y + x);
    BitmapRec s = *src.rec(), d = *dst.rec();
    s.ScanLine = nullptr; // only buffer and BytesPerLine count
    uint8_t* sentinel[1] = {nullptr};
    d.ScanLine = sentinel;
    ASSERT_EQ(ImageZoomFileMode(&s, &d, imaging::kZoomNearest), 1);
    EXPECT_EQ(s.ScanLine, nullptr);
    EXPECT_EQ(d.ScanLine, sentinel);
    EXPECT_EQ(dst.values(0), (Row{0, 1, 1, 2, 2, 3, 3, 3}));
    EXPECT_EQ(dst.values(5), (Row{20, 21, 21, 22, 22, 23, 23, 23}));
    EXPECT_EQ(ImageZoomFileMode(&s, &d, imaging::kZoomBilinear), 1);
    EXPECT_EQ(ImageZoomFileMode(&s, &d, imaging::kZoomCubic), 1);

    ZoomTestImage colour(8, 6, 24);
    BitmapRec c = *colour.rec();
    const struct {
        BitmapRec* source;
        BitmapRec* dest;
        int method;
    } refused[] = {
        {&s, &d, 7}, {&s, &d, 0}, {&s, &c, imaging::kZoomNearest}, {nullptr, &d, 3}, {&s, nullptr, 3},
    };
    for (const auto& r : refused)
        EXPECT_EQ(ImageZoomFileMode(r.source, r.dest, r.method), 0) << r.method;

    BitmapRec bad = s;
    bad.buffer = nullptr;
    EXPECT_EQ(ImageZoomFileMode(&bad, &d, 3), 0);
    bad = s;
    bad.BytesPerLine = 3; // rows shorter than their four pixels
    EXPECT_EQ(ImageZoomFileMode(&bad, &d, 3), 0);
    bad = d;
    bad.biHeight = 0;
    EXPECT_EQ(ImageZoomFileMode(&s, &bad, 3), 0);
    EXPECT_EQ(d.ScanLine, sentinel);
}

TEST(ZoomFileMode, TallOneBitImage)
{
    // 70000 rows: row tables hold pointers, not 32-bit words.
    ZoomTestImage src(8, 70000, 1), dst(16, 70000, 1);
    for (int y = 0; y < 70000; y += 3)
        src.setBit(y % 8, y, true);
    BitmapRec s = *src.rec(), d = *dst.rec();
    for (int method = 1; method <= 3; ++method)
        ASSERT_EQ(ImageZoomFileMode(&s, &d, method), 1) << method;
    ASSERT_EQ(ImageZoomFileMode(&s, &d, imaging::kZoomNearest), 1);
    const int map[16] = {0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 7};
    for (int y = 0; y < 70000; ++y)
        for (int x = 0; x < 16; ++x)
            ASSERT_EQ(dst.bit(x, y), y % 3 == 0 && map[x] == y % 8) << x << " " << y;
}

} // namespace
