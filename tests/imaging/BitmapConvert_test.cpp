// Depth conversions and fixed-threshold binarisation, on handles and on row
// images.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "GreyImages.h"

namespace {

// The expected levels fit the usual weights 0.299 red, 0.587 green and 0.114 blue, cut down and
// not rounded: pure green is 0.587 * 255 = 149.685 and must give 149. Equal channels must keep
// their value, so 128, 128, 128 stays 128.
TEST(BitmapConvert, GreyLevelsOfColourPixels)
{
    const struct {
        uint8_t b, g, r;
        int grey;
    } cases[] = {
        {0, 0, 255, 76}, {255, 0, 0, 29}, {0, 255, 0, 149}, {255, 255, 255, 255}, {0, 0, 0, 0}, {128, 128, 128, 128},
    };
    const int n = sizeof cases / sizeof cases[0];
    GreyImage colour(n, 1, 24);
    ASSERT_TRUE(colour.made());
    for (int i = 0; i < n; ++i) {
        // Pixels lie in the row as blue, green, red, so pixel i starts at byte 3 * i.
        colour.row(0)[3 * i] = cases[i].b;
        colour.row(0)[3 * i + 1] = cases[i].g;
        colour.row(0)[3 * i + 2] = cases[i].r;
    }
    // Both grey conversions have to agree on every level of the table.
    for (auto fn : {GetBitmapGray, GetBitmapGrayII}) {
        GreyImage grey;
        ASSERT_EQ(fn(colour.handle(), grey.handle()), 0);
        for (int i = 0; i < n; ++i)
            EXPECT_EQ(grey.row(0)[i], cases[i].grey) << i;
    }
    // The same grey levels decide black and white.
    for (int i = 0; i < n; ++i) {
        // A pixel is white if its grey is strictly above the threshold. Pure red, grey 76, is
        // black at threshold 76 and white at 75.
        GreyImage at, below;
        ASSERT_EQ(GetBitmapBW(colour.handle(), at.handle(), cases[i].grey), 0);
        EXPECT_FALSE(at.white(i, 0)) << i;
        // Grey 0 has no fixed threshold below it: 0 - 1 would be -1, which asks for a computed
        // threshold.
        if (cases[i].grey > 0) {
            ASSERT_EQ(GetBitmapBW(colour.handle(), below.handle(), cases[i].grey - 1), 0);
            EXPECT_TRUE(below.white(i, 0)) << i;
        }
    }
}

TEST(BitmapConvert, DepthsIntoEachOther)
{
    // One source of each depth; each is converted to the other forms and to its own.
    GreyImage mono(10, 2, 1), grey(3, 2, 8), colour(2, 1, 24);
    ASSERT_TRUE(mono.made() && grey.made() && colour.made());
    mono.row(0)[0] = 0xA0; // pixels 0 and 2 white
    // 0x40 sets the second highest bit of the second byte, so the pixel is 8 + 1 = 9.
    mono.row(0)[1] = 0x40; // pixel 9
    grey.row(1)[0] = 7;
    grey.row(1)[2] = 250;
    colour.row(0)[0] = 1;
    colour.row(0)[5] = 9;

    GreyImage g;
    ASSERT_EQ(GetBitmapGray(mono.handle(), g.handle()), 0);
    // A white bit turns into 255 and a black one into 0; the ten values take in the step from the
    // first byte to the second.
    EXPECT_EQ(std::vector<int>(g.row(0), g.row(0) + 10), (std::vector<int>{255, 0, 255, 0, 0, 0, 0, 0, 0, 255}));
    GreyImage c1, c8, c24, g8;
    ASSERT_EQ(GetBitmapColor(mono.handle(), c1.handle()), 0);
    EXPECT_EQ(std::vector<int>(c1.row(0), c1.row(0) + 6), (std::vector<int>{255, 255, 255, 0, 0, 0}));
    ASSERT_EQ(GetBitmapColor(grey.handle(), c8.handle()), 0);
    // Each grey value is repeated in the three colour channels, so pixel 2 with 250 fills bytes 6
    // to 8.
    EXPECT_EQ(std::vector<int>(c8.row(1), c8.row(1) + 9), (std::vector<int>{7, 7, 7, 0, 0, 0, 250, 250, 250}));
    // A source of the target depth comes back as a copy.
    ASSERT_EQ(GetBitmapColor(colour.handle(), c24.handle()), 0);
    // Two colour pixels take 6 bytes, padded to 8, so the padding is compared as well.
    EXPECT_EQ(std::memcmp(c24.row(0), colour.row(0), 8), 0);
    // The copy must have a block of its own, because both images release theirs.
    EXPECT_NE(c24.handle()->head_file, colour.handle()->head_file);
    ASSERT_EQ(GetBitmapGray(grey.handle(), g8.handle()), 0);
    EXPECT_EQ(std::memcmp(g8.row(0), grey.row(0), 8), 0);
    // A 1-bit source is already black and white, so neither a fixed threshold nor a negative
    // request may change it.
    for (int threshold : {0, 255, -1, -2, -4}) {
        GreyImage m;
        ASSERT_EQ(GetBitmapBW(mono.handle(), m.handle(), threshold), 0) << threshold;
        EXPECT_EQ(std::memcmp(m.row(0), mono.row(0), 8), 0);
    }
}

TEST(BitmapConvert, FixedThresholdPacksEveryWidth)
{
    // 128 is white above threshold 127 and black from 128 on; bits past the
    // width stay 0.
    for (int width : {1, 7, 8, 9, 13, 576}) {
        // The widths lie on both sides of a byte boundary: 8 pixels fill one byte, while 9 need a
        // second byte that holds a single pixel.
        GreyImage grey(width, 3, 8, 128);
        ASSERT_TRUE(grey.made());
        for (int threshold : {127, 128}) {
            GreyImage bw;
            ASSERT_EQ(GetBitmapBW(grey.handle(), bw.handle(), threshold), 0);
            for (int y = 0; y < 3; ++y) {
                for (int x = 0; x < width; ++x)
                    ASSERT_EQ(bw.white(x, y), threshold == 127) << width << " " << x;
                // With width 9 and a 4-byte row this checks bits 9 to 31. With width 576 the row
                // is exactly 72 bytes and the loop does not run.
                for (size_t x = width; x < 8 * bw.stride(); ++x)
                    ASSERT_FALSE(bw.white(static_cast<int>(x), y)) << width << " " << x;
            }
        }
    }
}

TEST(BitmapConvert, OtsuThresholdWhenAsked)
{
    // Half of each row is 50 and half is 200, so the computed threshold has to fall between the
    // two groups.
    GreyImage halves(10, 2, 8, 200);
    ASSERT_TRUE(halves.made());
    for (int x = 0; x < 5; ++x)
        halves.row(0)[x] = halves.row(1)[x] = 50;
    GreyImage bw;
    ASSERT_EQ(GetBitmapBW(halves.handle(), bw.handle(), -1), 0);
    for (int x = 0; x < 10; ++x)
        EXPECT_EQ(bw.white(x, 1), x >= 5) << x;

    // One grey level gives no threshold: light stays white, dark black.
    for (int level : {200, 100}) {
        // With a single level there are no two groups to separate, so the result falls back to the
        // middle: 200 is above 127 and white, 100 is black.
        GreyImage flat(4, 4, 8, static_cast<uint8_t>(level)), out;
        ASSERT_EQ(GetBitmapBW(flat.handle(), out.handle(), -1), 0);
        EXPECT_EQ(out.white(0, 0), level > 127);
        GreyImage colour(4, 4, 24, static_cast<uint8_t>(level)), out24;
        // The request -3 is accepted for a colour source and ends in the same fallback.
        ASSERT_EQ(GetBitmapBW(colour.handle(), out24.handle(), -3), 0);
        EXPECT_EQ(out24.white(3, 3), level > 127);
    }
}

TEST(BitmapConvert, RefusalsLeaveTheDestination)
{
    GreyImage grey(4, 4, 8), mono(4, 4, 1);
    ASSERT_TRUE(grey.made() && mono.made());
    BitmapHandleRec empty = null_bitmap_handle;
    // The pointer value 1 is a mark to compare with and must not be followed or released. A
    // refused call has to leave it in place.
    BitmapHandleRec dest = {reinterpret_cast<BMPFileHeadRec*>(1), nullptr, nullptr, nullptr};
    const BitmapHandleRec before = dest;
    // The calls run while this array is being filled, so all of them are over before the first
    // result is checked. One comparison of dest afterwards therefore covers them all.
    const struct {
        int result, expected;
    } cases[] = {
        {GetBitmapBW(grey.handle(), &dest, -5), 1},
        {GetBitmapBW(grey.handle(), &dest, 256), 1},
        {GetBitmapBW(nullptr, &dest, 0), 1},
        {GetBitmapBW(grey.handle(), nullptr, 0), 1},
        {GetBitmapBW(&empty, &dest, 0), 1},
        {GetBitmapGray(&empty, &dest), 1},
        {GetBitmapGray(grey.handle(), nullptr), 1},
        {GetBitmapColor(nullptr, &dest), 1},
        {GetBitmapColor(&empty, &dest), 1},
    };
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i)
        EXPECT_EQ(cases[i].result, cases[i].expected) << i;
    EXPECT_EQ(std::memcmp(&dest, &before, sizeof dest), 0);

    // A top-down source has no size the library can make.
    grey.handle()->head_info->biHeight = -4;
    EXPECT_EQ(GetBitmapBW(grey.handle(), &dest, 0), 1);
    EXPECT_EQ(GetBitmapColor(grey.handle(), &dest), 1);
    EXPECT_EQ(std::memcmp(&dest, &before, sizeof dest), 0);
    // The true height is put back before the image is released.
    grey.handle()->head_info->biHeight = 4;
}

// A row image released with its test.
struct RowImage {
    // Starting from the empty record lets the destructor run even if the conversion failed, since
    // releasing an empty record is allowed.
    BitmapRec image = null_bitmap;
    ~RowImage() { Bitmap_Destory(&image); }
};

TEST(BitmapConvert, RowImagesByFlag)
{
    RowImage colour;
    // Rows without padding are 5 * 3 = 15 bytes long, exactly the size of px, so one memcpy fills
    // a row.
    ASSERT_EQ(Bitmap_New(&colour.image, 5, 2, 24, 0), 0);
    const uint8_t px[5][3] = {{0, 0, 255}, {255, 0, 0}, {0, 255, 0}, {200, 200, 200}, {10, 10, 10}};
    for (int y = 0; y < 2; ++y)
        std::memcpy(colour.image.ScanLine[y], px, sizeof px);

    for (int align : {0, 1}) {
        RowImage grey, bw, back, otsu;
        ASSERT_EQ(GetGrayBitmap(&colour.image, &grey.image, align), 0);
        // Five grey pixels take 5 bytes packed and 8 when padded to a multiple of 4.
        EXPECT_EQ(grey.image.BytesPerLine, align ? 8 : 5);
        EXPECT_EQ(std::vector<int>(grey.image.ScanLine[1], grey.image.ScanLine[1] + 5),
                  (std::vector<int>{76, 29, 149, 200, 10}));
        // Threshold 75 lies just below the grey of pure red, 76, so that pixel must come out
        // white.
        ASSERT_EQ(GetBWBitmap(&colour.image, &bw.image, 75, align), 0);
        EXPECT_EQ(bw.image.BytesPerLine, align ? 4 : 1);
        EXPECT_EQ(bw.image.ScanLine[0][0], 0xB0); // 76, 149, 200 white
        ASSERT_EQ(GetColorBitmap(&bw.image, &back.image, align), 0);
        // Byte 3 belongs to pixel 1, which was black, and byte 6 to pixel 2, which was white.
        EXPECT_EQ(back.image.ScanLine[1][3], 0);
        EXPECT_EQ(back.image.ScanLine[1][6], 255);
        ASSERT_EQ(GetBWBitmap(&grey.image, &otsu.image, -1, align), 0);
        // Otsu splits 10 29 76 | 149 200.
        EXPECT_EQ(otsu.image.ScanLine[0][0], 0x30);
    }

    RowImage dest;
    // Handles accept -2 as a threshold, but row images refuse it.
    EXPECT_EQ(GetBWBitmap(&colour.image, &dest.image, -2, 1), 1);
    EXPECT_EQ(GetBWBitmap(&colour.image, &dest.image, 256, 1), 1);
    EXPECT_EQ(GetBWBitmap(nullptr, &dest.image, 0, 1), 1);
    EXPECT_EQ(GetGrayBitmap(&colour.image, nullptr, 1), 1);
    // This copies the record and not the pixels: both share one buffer. It is a plain BitmapRec so
    // that the buffer is released once, by colour.
    BitmapRec shortRows = colour.image;
    shortRows.BytesPerLine = 14; // five colour pixels need 15
    EXPECT_EQ(GetGrayBitmap(&shortRows, &dest.image, 1), 1);
    // None of the refused calls may have given dest a buffer.
    EXPECT_EQ(dest.image.buffer, nullptr);
}

} // namespace
