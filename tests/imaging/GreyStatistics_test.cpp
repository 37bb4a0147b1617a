// Otsu thresholds and gamma correction of 8-bit images.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "GreyImages.h"

namespace {

// Outside the grey range 0 to 255, so an output that was never written can be told from any real
// threshold.
const int kUnset = -7;

// Rows of a 4000 x 6000 image in thirds of 100, 200 and 250: class sums
// pass 2^31, and 32-bit sums would pick 200.
GreyImage& bigThirds()
{
    // Built on the first call and then shared by the tests of this process, because 24 million
    // pixels are slow to fill. Tests must not change it; the one that applies gamma works on a
    // copy.
    static GreyImage* image = [] {
        GreyImage* g = new GreyImage(4000, 6000, 8);
        for (int y = 0; y < 6000; ++y)
            std::memset(g->row(y), y < 2000 ? 100 : (y < 4000 ? 200 : 250), 4000);
        return g;
    }();
    return *image;
}

TEST(Otsu, ThresholdOfTwoAndThreeClasses)
{
    GreyImage halves(10, 4, 8, 200);
    ASSERT_TRUE(halves.made());
    for (int y = 0; y < 2; ++y)
        std::memset(halves.row(y), 50, 10);
    ASSERT_TRUE(bigThirds().made());

    // The threshold is the highest grey of the darker class. For the thirds, splitting after 100
    // gives a between-class variance of 1/3 * 2/3 * 125^2, about 3472; splitting after 200 gives
    // 2/3 * 1/3 * 100^2, about 2222. So 100 wins.
    const struct {
        GreyImage* image;
        int expected;
    } cases[] = {{&halves, 50}, {&bigThirds(), 100}};
    // The whole-image, rectangle and BitmapRec calls must agree. t is reset before each, so a
    // result left by the previous call cannot pass.
    for (const auto& c : cases) {
        int t = kUnset;
        EXPECT_EQ(GetBitmapBWThresholdOtsu(c.image->handle(), &t), 0);
        EXPECT_EQ(t, c.expected);
        t = kUnset;
        EXPECT_EQ(GetBitmapBWThresholdOtsuEx(c.image->handle(), 0, 0, c.image->width(), c.image->height(), &t), 0);
        EXPECT_EQ(t, c.expected);
        BitmapRec view = null_bitmap;
        ASSERT_EQ(IMGZoomBitmapHandleRecToBitmapRec(c.image->handle(), &view), 0);
        t = kUnset;
        EXPECT_EQ(GetBWThresholdOtsu(&view, &t), 0);
        EXPECT_EQ(t, c.expected);
        IMGZoomBitmapRecScanLineFree(&view);
    }
}

TEST(Otsu, RectanglesAreClippedToTheImage)
{
    // Left half 40 / 180 in rows, right half all 90.
    GreyImage img(20, 10, 8, 90);
    ASSERT_TRUE(img.made());
    for (int y = 0; y < 10; ++y)
        std::memset(img.row(y), y < 5 ? 40 : 180, 10);
    // In the fourth case columns 5 to 19 and rows 3 to 6 remain, 60 pixels. Splitting after 90
    // parts means of 80 and 180 and beats splitting after 40, with means of 40 and 108. The last
    // two cases use the limits of int, where column + width does not fit an int; INT_MIN is
    // written as a difference because 2147483648 is no int literal.
    const struct {
        int column, row, width, height, expected;
    } cases[] = {
        {0, 0, 10, 10, 40},
        {-100, -100, 110, 200, 40},        // clipped to the left half
        {10, 0, 10, 10, kUnset},           // one grey level: no threshold
        {5, 3, 100, 4, 90},                // ten 40, forty 90, ten 180
        {20, 0, 5, 5, kUnset},             // outside
        {0, 0, -5, 10, kUnset},
        {2147483647, 0, 2147483647, 1, kUnset},
        {-2147483647 - 1, 0, -1, 3, kUnset},
    };
    for (const auto& c : cases) {
        int t = kUnset;
        // Finding no threshold is not an error: the call returns 0 and leaves t as it was.
        EXPECT_EQ(GetBitmapBWThresholdOtsuEx(img.handle(), c.column, c.row, c.width, c.height, &t), 0);
        EXPECT_EQ(t, c.expected) << c.column << " " << c.row << " " << c.width << " " << c.height;
    }
}

TEST(Otsu, WideImagesAreSampled)
{
    // 10001 columns: every third from column 0, all of them 50.
    GreyImage wide(10001, 2, 8, 200);
    ASSERT_TRUE(wide.made());
    for (int x = 0; x < 10001; x += 3)
        wide.row(0)[x] = wide.row(1)[x] = 50;
    // The whole-image call samples only columns holding 50, sees a single grey level and leaves t
    // unset. The rectangle call on the same area also meets the 200s and finds 50.
    int t = kUnset;
    EXPECT_EQ(GetBitmapBWThresholdOtsu(wide.handle(), &t), 0);
    EXPECT_EQ(t, kUnset);
    EXPECT_EQ(GetBitmapBWThresholdOtsuEx(wide.handle(), 0, 0, 10001, 2, &t), 0);
    EXPECT_EQ(t, 50);
}

TEST(Otsu, Refusals)
{
    GreyImage grey(4, 4, 8), colour(4, 4, 24);
    // Shared by the refused calls and checked once after them, so none of them may write to it.
    int t = kUnset;
    BitmapHandleRec empty = null_bitmap_handle;
    EXPECT_EQ(GetBitmapBWThresholdOtsu(nullptr, &t), 1);
    EXPECT_EQ(GetBitmapBWThresholdOtsu(grey.handle(), nullptr), 1);
    EXPECT_EQ(GetBitmapBWThresholdOtsu(colour.handle(), &t), 1);
    EXPECT_EQ(GetBitmapBWThresholdOtsu(&empty, &t), 1);
    EXPECT_EQ(GetBitmapBWThresholdOtsuEx(colour.handle(), 0, 0, 4, 4, &t), 1);
    EXPECT_EQ(GetBitmapBWThresholdOtsuEx(grey.handle(), 0, 0, 4, 4, nullptr), 1);
    BitmapRec view = null_bitmap;
    ASSERT_EQ(IMGZoomBitmapHandleRecToBitmapRec(grey.handle(), &view), 0);
    // Each bad view is a fresh copy with one field spoilt, so a refusal can only be due to that
    // field.
    BitmapRec bad = view;
    bad.buffer = nullptr;
    EXPECT_EQ(GetBWThresholdOtsu(&bad, &t), 1);
    bad = view;
    bad.biBitCount = 24;
    EXPECT_EQ(GetBWThresholdOtsu(&bad, &t), 1);
    bad = view;
    bad.biHeight = 0;
    EXPECT_EQ(GetBWThresholdOtsu(&bad, &t), 1);
    EXPECT_EQ(GetBWThresholdOtsu(&view, nullptr), 1);
    EXPECT_EQ(GetBWThresholdOtsu(nullptr, &t), 1);
    EXPECT_EQ(t, kUnset);
    IMGZoomBitmapRecScanLineFree(&view);
}

// width x height pixels at (width + 3) & ~3 bytes a row, padding 0xEE.
std::vector<uint8_t> greyRows(int width, int height, std::vector<uint8_t> values)
{
    // Rounds up to a multiple of 4: a width of 5 gives 8. The values run on from row to row, so 5
    // x 3 pixels repeat three values exactly five times and their mean is exact.
    const size_t stride = (width + 3) & ~3;
    std::vector<uint8_t> rows(stride * height, 0xEE);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            rows[y * stride + x] = values[(y * width + x) % values.size()];
    return rows;
}

TEST(Gamma, CurveByMeanBrightness)
{
    const double savedGamma = g_Gray_gma;
    g_Gray_gma = 0.5;
    // Pixel 0 is probed; the others set the mean.
    const struct {
        bool second;
        std::vector<uint8_t> values;
        int expected;
    } cases[] = {
        {false, {64, 100, 136}, 146},        // mean 100: 0.4
        {true, {64, 100, 136}, 168},         // 0.3
        {false, {150}, 185},                 // mean 150: 0.6
        {true, {150}, 195},                  // g_Gray_gma
        {true, {240, 240, 200, 240}, 245},   // mean 229: 0.6
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> rows = greyRows(5, 3, c.values);
        ASSERT_EQ((c.second ? BitmapGrayGammaII : BitmapGrayGamma)(rows.data(), 5, 3), 0);
        EXPECT_EQ(rows[0], c.expected) << c.second << " " << int(c.values[0]);
        // Bytes 5 to 7 of each 8-byte row are padding and must keep their marker.
        for (int y = 0; y < 3; ++y)
            for (int x = 5; x < 8; ++x)
                EXPECT_EQ(rows[y * 8 + x], 0xEE);
    }
    g_Gray_gma = savedGamma;
}

TEST(Gamma, BrightImagesBarelyChangeAndEndsStay)
{
    // Mean 210 with every value present: the curve is 1.0.
    std::vector<uint8_t> values(256 * 3);
    // Pixel 3 * i holds grey level i, and the two 255s after it keep the image bright.
    for (int i = 0; i < 256; ++i) {
        values[3 * i] = static_cast<uint8_t>(i);
        values[3 * i + 1] = values[3 * i + 2] = 255;
    }
    std::vector<uint8_t> before = greyRows(768, 1, values), rows = before;
    ASSERT_EQ(BitmapGrayGamma(rows.data(), 768, 1), 0);
    for (size_t i = 0; i < rows.size(); ++i)
        ASSERT_LE(std::abs(before[i] - rows[i]), 1) << i;
    EXPECT_EQ(rows[0], 0);
    EXPECT_EQ(rows[1], 255);

    // 0 and 1 are unchanged by any positive exponent, so black and white stay put however strong
    // the curve is.
    std::vector<uint8_t> ends = greyRows(4, 1, {0, 255, 0, 0}); // dark: 0.4
    ASSERT_EQ(BitmapGrayGammaII(ends.data(), 4, 1), 0);
    EXPECT_EQ(ends, (std::vector<uint8_t>{0, 255, 0, 0}));
}

TEST(Gamma, MeanOfALargeImageIn64Bits)
{
    // Mean 183 (middle gamma 0.6: 100 -> 145); a 32-bit sum would wrap to a
    // dark mean (0.4: 100 -> 175).
    GreyImage& big = bigThirds();
    ASSERT_TRUE(big.made());
    GreyImage copy;
    // Gamma rewrites the pixels in place, so the shared image is copied first.
    ASSERT_EQ(BitmapCopy(big.handle(), copy.handle()), 0);
    // A width of 4000 needs no padding, so the rows follow each other without gaps. The grey sum
    // is 8,000,000 * 550 = 4.4 billion; in 32 bits it would wrap to 105,032,704, a mean of about
    // 4.
    ASSERT_EQ(BitmapGrayGamma(copy.row(0), 4000, 6000), 0);
    EXPECT_EQ(copy.row(0)[0], 145);
    // The very last pixel shows that the curve reached the end: 250 gives 251.99, cut to 251.
    EXPECT_EQ(copy.row(5999)[3999], 251);
}

TEST(Gamma, Refusals)
{
    uint8_t row[4] = {1, 2, 3, 4};
    // Both functions must refuse a null buffer and a size of zero or less before touching a pixel.
    for (auto fn : {BitmapGrayGamma, BitmapGrayGammaII}) {
        EXPECT_EQ(fn(nullptr, 4, 1), 1);
        EXPECT_EQ(fn(row, 0, 1), 1);
        EXPECT_EQ(fn(row, 4, -1), 1);
    }
    EXPECT_EQ(row[0], 1);
}

} // namespace
