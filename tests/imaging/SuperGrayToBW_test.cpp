// Adaptive binarisation: what turns black on a light background, what the
// variants leave alone, and the presets GetBitmapBW writes.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <functional>
#include <set>
#include <utility>

#include "GreyImages.h"

namespace {

using Pixels = std::set<std::pair<int, int>>;
using Binarize = std::function<int(BitmapHandleRec*, BitmapHandleRec*)>;

// 40 x 40 of grey 240 with a 10 x 10 square of 20 at columns and rows
// 15..24, and the listed pixels 20 as well.
void paint(GreyImage& grey, const Pixels& dark = {})
{
    // Forty bytes are written to each of forty rows, so the image passed in must be 8-bit and at
    // least that large.
    for (int y = 0; y < 40; ++y)
        std::memset(grey.row(y), 240, 40);
    for (int y = 15; y < 25; ++y)
        std::memset(grey.row(y) + 15, 20, 10);
    // Pairs are (column, row), so second selects the row. These pixels go in last, or the
    // background would cover them.
    for (const auto& p : dark)
        grey.row(p.second)[p.first] = 20;
}

// Collects coordinates instead of counting, so a failed comparison shows which pixels differ.
Pixels blackPixels(GreyImage& bw)
{
    Pixels black;
    for (int y = 0; y < bw.height(); ++y)
        for (int x = 0; x < bw.width(); ++x)
            if (!bw.white(x, y))
                black.insert({x, y});
    return black;
}

// Both ends are included: rect(20, 24, 15, 24) is 5 columns by 10 rows. Columns come first, then
// rows, unlike the column, row, width and height that SuperGrayToBWII takes.
Pixels rect(int x0, int x1, int y0, int y1)
{
    Pixels p;
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x)
            p.insert({x, y});
    return p;
}

Pixels square(int from, int to)
{
    return rect(from, to, from, to);
}

// The first 5 and last 6 rows and columns of a 40 x 40 image.
Pixels edges()
{
    // What remains inside is 29 x 29, columns and rows 5 to 33.
    Pixels p;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x)
            if (y < 5 || y >= 34 || x < 5 || x >= 34)
                p.insert({x, y});
    return p;
}

Pixels unite(Pixels a, const Pixels& b)
{
    a.insert(b.begin(), b.end());
    return a;
}

// edgesBlack tells a variant that blackens the border from those that leave it at its preset. The
// lambda binds an empty excluded rectangle, which gives SuperGrayToBWII the same signature as the
// other two.
const struct Variant {
    const char* name;
    Binarize run;
    bool edgesBlack;
} kVariants[] = {
    {"SuperGrayToBW", SuperGrayToBW, true},
    {"SuperGrayToBWII", [](BitmapHandleRec* g, BitmapHandleRec* b) { return SuperGrayToBWII(g, 0, 0, 0, 0, b); },
     false},
    {"SuperGrayToBWIII", SuperGrayToBWIII, false},
};

TEST(SuperGrayToBW, DarkAreasTurnBlackLonePixelsDoNot)
{
    // A lone dark pixel is found, then set back between four white ones;
    // a dark pair stays.
    const Pixels pair = {{27, 30}, {28, 30}};
    for (const Variant& v : kVariants) {
        SCOPED_TRACE(v.name);
        // The target starts all white, so every black pixel found afterwards was written by the
        // call.
        GreyImage grey(40, 40, 8), bw(40, 40, 1, 0xFF);
        ASSERT_TRUE(grey.made() && bw.made());
        paint(grey, unite({{10, 10}}, pair));
        ASSERT_EQ(v.run(grey.handle(), bw.handle()), 0);
        // The lone pixel at (10, 10) is missing from the expected set because it must end up white
        // again.
        Pixels expected = unite(square(15, 24), pair);
        if (v.edgesBlack)
            expected = unite(expected, edges());
        EXPECT_EQ(blackPixels(bw), expected);
    }
}

TEST(SuperGrayToBW, SmallImagesHaveNothingToProcess)
{
    for (const Variant& v : kVariants) {
        // A border of 5 and 6 columns uses up all 11, so even an image of solid grey 20 has no
        // inner pixel to judge. The border alone decides the result: all 11 * 5 = 55 pixels black,
        // or none.
        GreyImage grey(11, 5, 8, 20), bw(11, 5, 1, 0xFF);
        ASSERT_EQ(v.run(grey.handle(), bw.handle()), 0) << v.name;
        EXPECT_EQ(blackPixels(bw).size(), v.edgesBlack ? 55u : 0u) << v.name;
    }
}

TEST(SuperGrayToBW, ExcludedRectangleKeepsItsPreset)
{
    // An excluded width of 5 from column 15 covers 15 to 19 and leaves 20 to 24 of the square. In
    // the INT_MAX case column + width does not fit an int, and INT_MIN + INT_MAX is -1, left of
    // the image. Both must act like an empty rectangle.
    const struct {
        int column, row, width, height;
        Pixels black;
    } cases[] = {
        {0, 0, 40, 40, {}},
        {15, 15, 10, 10, {}},
        {15, 15, 5, 10, rect(20, 24, 15, 24)}, // the square's left half
        {0, 0, 0, 0, square(15, 24)},
        {INT_MAX, INT_MAX, INT_MAX, INT_MAX, square(15, 24)},
        {INT_MIN, INT_MIN, INT_MAX, INT_MAX, square(15, 24)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.column) + " " + std::to_string(c.width));
        GreyImage grey(40, 40, 8), bw(40, 40, 1, 0xFF);
        paint(grey);
        ASSERT_EQ(SuperGrayToBWII(grey.handle(), c.column, c.row, c.width, c.height, bw.handle()), 0);
        EXPECT_EQ(blackPixels(bw), c.black);
    }
}

TEST(SuperGrayToBW, ImagesThatDoNotFit)
{
    // One target is a column too narrow and one is a row too tall, so a larger target is refused
    // just like a smaller one.
    GreyImage grey(40, 40, 8, 20), colour(40, 40, 24), mono(40, 40, 1, 0xFF), small(39, 40, 1, 0xFF),
        low(40, 41, 1, 0xFF), grey8(40, 40, 8);
    ASSERT_TRUE(grey.made() && colour.made() && mono.made() && small.made() && low.made());
    for (const Variant& v : kVariants) {
        SCOPED_TRACE(v.name);
        EXPECT_EQ(v.run(grey.handle(), small.handle()), 1);
        EXPECT_EQ(v.run(grey.handle(), low.handle()), 1);
        EXPECT_EQ(v.run(grey.handle(), grey8.handle()), 1);
        EXPECT_EQ(v.run(colour.handle(), mono.handle()), 1);
        EXPECT_EQ(v.run(mono.handle(), mono.handle()), 1);
        EXPECT_EQ(v.run(nullptr, mono.handle()), 1);
        EXPECT_EQ(v.run(grey.handle(), nullptr), 1);
        // Refused calls must not have written the border either: both targets are still entirely
        // white.
        EXPECT_TRUE(blackPixels(small).empty());
        EXPECT_TRUE(blackPixels(mono).empty());
    }
}

TEST(SuperGrayToBW, PresetsOfGetBitmapBW)
{
    // The presets are globals that each call overwrites. -2 returns after -4, so its values have
    // to be written anew and cannot be left over from the earlier -2.
    const struct {
        int threshold;
        double gamma;
        int background, c0, c1, c2, dark;
    } cases[] = {
        {-3, 0.5, 220, 40, 20, 20, 85},
        {-2, 0.4, 230, 50, 15, 15, 70},
        {-4, 0.5, 220, 40, 20, 20, 85},
        {-2, 0.4, 230, 50, 15, 15, 70},
    };
    GreyImage grey(40, 40, 8);
    paint(grey, {{10, 10}});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.threshold);
        // Starts without an image; the call has to create one, which blackPixels then reads.
        GreyImage bw;
        ASSERT_EQ(GetBitmapBW(grey.handle(), bw.handle(), c.threshold), 0);
        EXPECT_EQ(g_Gray_gma, c.gamma);
        EXPECT_EQ(g_BW_BKThres, c.background);
        EXPECT_EQ(g_BW_c0, c.c0);
        EXPECT_EQ(g_BW_c1, c.c1);
        EXPECT_EQ(g_BW_c2, c.c2);
        EXPECT_EQ(g_BW_thres, c.dark);
        // Neither the border nor the lone pixel at (10, 10) may be black.
        EXPECT_EQ(blackPixels(bw), square(15, 24));
        // Gamma-corrected on a copy: the source is as it was.
        EXPECT_EQ(grey.row(20)[20], 20);
        EXPECT_EQ(grey.row(0)[0], 240);
    }

    // Colour sources take the Otsu threshold and leave the presets.
    g_BW_thres = 71;
    GreyImage colour(40, 40, 24, 240), bw;
    for (int y = 15; y < 25; ++y)
        std::memset(colour.row(y) + 45, 20, 30);
    // Three bytes a pixel: offset 45 is column 15 and 30 bytes are 10 columns.
    ASSERT_EQ(GetBitmapBW(colour.handle(), bw.handle(), -3), 0);
    EXPECT_EQ(g_BW_thres, 71);
    EXPECT_EQ(blackPixels(bw), square(15, 24));
    // The global outlives this test, so it is put back to 70 for those that run after it.
    g_BW_thres = 70;
}

} // namespace
