// The three weight tables against their definitions and the values images
// depend on.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

#include "CubicBilinearTable.h"

namespace {

TEST(ZoomTables, BilinearSpotValuesAndQuirks)
{
    const struct {
        int w, v, expected;
    } cases[] = {
        {1, 9, 1},     {1, 8, 0},     {5, 9, 5},     {5, 255, 127}, {7, 255, 178}, {10, 222, 223},
        {10, 229, 230}, {10, 221, 221}, {10, 230, 230}, {10, 255, 255}, {0, 255, 0},  {9, 254, 229},
        {9, 255, 229}, {3, 0, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BilinearTable[c.w][c.v], c.expected) << "[" << c.w << "][" << c.v << "]";

    for (int w = 0; w <= 10; ++w)
        for (int v = 0; v < 256; ++v) {
            // Integer division truncates: weight 1 gives 10 / 10 = 1 at value 9 but 9 / 10 = 0 at
            // value 8.
            int expected = w * (v + 1) / 10;
            // With v + 1 two halves of 255 would each give 128 and sum to 256, beyond a byte. This
            // form gives 127 each.
            if (v == 255)
                expected = 255 * w / 10;
            // Full weight returns the value itself except for 222 to 229, which come out one
            // higher.
            if (w == 10)
                expected = (v >= 222 && v <= 229) ? v + 1 : v;
            ASSERT_EQ(BilinearTable[w][v], expected) << "[" << w << "][" << v << "]";
        }
}

TEST(ZoomTables, BilinearPairsNeverLeaveAByte)
{
    for (int w = 0; w <= 10; ++w)
        for (int a = 0; a < 256; ++a)
            for (int b = 0; b < 256; ++b) {
                // Weights w and 10 - w are added without clamping, so every pair of values has to
                // fit a byte.
                const int sum = BilinearTable[w][a] + BilinearTable[10 - w][b];
                ASSERT_TRUE(sum >= 0 && sum <= 255) << w << " " << a << " " << b;
            }
}

// Takes a distance, which must not be negative. Both branches meet at 0 for d = 1, and between 1
// and 2 the result is negative: kernel(1.5) is -0.125.
double kernel(double d)
{
    if (d <= 1)
        return d * d * d - 2 * d * d + 1;
    if (d < 2)
        return -d * d * d + 5 * d * d - 8 * d + 4;
    return 0;
}

// Fixed point with 1024 as one: kernel(0.5) = 0.625 gives 640.
int kernelQ(double d)
{
    return static_cast<int>(std::lround(kernel(d) * 1024));
}

TEST(ZoomTables, CubicKernelRowsAreTheKernelsDistinctValues)
{
    std::set<int> values;
    for (int i = 0; i <= 20; ++i)
        values.insert(kernelQ(i / 10.0));
    // Of the 21 distances, 1.0 and 2.0 share the value 0, which leaves 20. The set is sorted, so
    // the table must be ascending, and this check keeps the comparison below within its 20
    // entries.
    ASSERT_EQ(values.size(), 20u);
    EXPECT_TRUE(std::equal(values.begin(), values.end(), std::begin(imaging::kCubicKernel)));
}

TEST(ZoomTables, CubicTableSetRoundsHalfAwayFromZero)
{
    EXPECT_EQ(CubicTableSet[19][255], 255);
    EXPECT_EQ(CubicTableSet[13][255], 127);
    EXPECT_EQ(CubicTableSet[0][17], -3);
    EXPECT_EQ(CubicTableSet[3][4], -1);
    EXPECT_EQ(CubicTableSet[9][200], 0);
    for (int k = 0; k < 20; ++k)
        for (int v = 0; v < 256; ++v) {
            const double exact = v * imaging::kCubicKernel[k] / 1024.0;
            // Negative values are rounded by magnitude. For row 3 and value 4, 4 * -128 / 1024 is
            // -0.5 and must give -1, where floor(x + 0.5) would give 0.
            const int expected = static_cast<int>(exact < 0 ? -std::floor(-exact + 0.5) : std::floor(exact + 0.5));
            ASSERT_EQ(CubicTableSet[k][v], expected) << "[" << k << "][" << v << "]";
        }
}

TEST(ZoomTables, CubicTableHoldsTheKernelRowsOfEachOffset)
{
    const signed char expected[11][4] = {
        {9, 19, 9, 9}, {5, 18, 10, 8}, {2, 17, 11, 7}, {0, 16, 12, 6}, {1, 15, 13, 4}, {3, 14, 14, 3},
        {4, 13, 15, 1}, {6, 12, 16, 0}, {7, 11, 17, 2}, {8, 10, 18, 5}, {9, 9, 19, 9},
    };
    for (int t = 0; t <= 10; ++t) {
        // Distances from a point t tenths past the second of four neighbours. For t = 5 they are
        // 1.5, 0.5, 0.5 and 1.5, with kernel values -128, 640, 640 and -128, which sum to 1024.
        const double d[4] = {1 + t / 10.0, t / 10.0, 1 - t / 10.0, 2 - t / 10.0};
        for (int j = 0; j < 4; ++j) {
            EXPECT_EQ(CubicTable[t][j], expected[t][j]) << t << " " << j;
            EXPECT_EQ(imaging::kCubicKernel[CubicTable[t][j]], kernelQ(d[j])) << t << " " << j;
        }
    }
}

} // namespace
