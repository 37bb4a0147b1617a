// ImageZoom on library handles: sizes, resolution, refusals, and the
// nearest-neighbour zoom of a one-bit file image as printing uses it.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <vector>

#include "BitmapProcessing.h"
#include "BmpSpec.h"

namespace {

// A BitmapNew image released with its test.
class NewImage {
public:
    // The result is kept, not asserted, because the gtest ASSERT macros cannot be used in a
    // constructor. A test checks made() before it uses info(), row() or stride(), which
    // dereference head_info.
    NewImage(int width, int height, int bits) { m_result = BitmapNew(&m_handle, width, height, bits); }
    ~NewImage() { BitmapDestory(&m_handle); }
    // A copy would hand the same pointers to BitmapDestory a second time.
    NewImage(const NewImage&) = delete;
    NewImage& operator=(const NewImage&) = delete;

    bool made() const { return m_result == 0; }
    BitmapHandleRec* handle() { return &m_handle; }
    BMPInfoHeadRec& info() { return *m_handle.head_info; }
    // Rows count from image_data in stored order. The stride comes from the current header, so
    // changing biWidth through info() also moves every row address.
    uint8_t* row(int y) { return m_handle.image_data + y * stride(); }
    size_t stride() const
    {
        return BitmapRowStride(m_handle.head_info->biWidth, m_handle.head_info->biBitCount);
    }

private:
    BitmapHandleRec m_handle = {};
    int m_result;
};

TEST(ImageZoom, ResolutionFollowsTheSize)
{
    // Each axis scales by destination size over source size and truncates toward zero: 100 * 3 / 9
    // gives 33, and -2835 * 2 / 4 = -1417.5 gives -1417. An unset resolution of 0 stays 0, and an
    // unchanged height leaves 7 as it is.
    const struct {
        int sw, sh, dw, dh, xPels, yPels, xOut, yOut;
    } cases[] = {
        {10, 6, 20, 12, 2835, 3780, 5670, 7560},        // twice the size, twice the resolution
        {9, 9, 3, 3, 2835, 100, 945, 33},               // a third, truncated
        {5, 5, 7, 5, 0, 7, 0, 7},
        {1, 1, 100, 1, INT_MAX, INT_MIN, INT_MAX, INT_MIN}, // held to 32 bits
        {4, 4, 2, 8, -2835, 2835, -1417, 5670},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.sw) + " -> " + std::to_string(c.dw));
        NewImage src(c.sw, c.sh, 8), dst(c.dw, c.dh, 8);
        ASSERT_TRUE(src.made() && dst.made());
        src.info().biXPelsPerMeter = c.xPels;
        src.info().biYPelsPerMeter = c.yPels;
        for (int method = 1; method <= 3; ++method) {
            // Both fields are reset for each method, so a value left by the method before cannot
            // pass as this one's result.
            dst.info().biXPelsPerMeter = 1;
            dst.info().biYPelsPerMeter = 1;
            ASSERT_EQ(ImageZoom(src.handle(), dst.handle(), method), 0) << method;
            // The unary plus makes a temporary. EXPECT_EQ takes its arguments by reference, and a
            // reference cannot be bound to a field of a packed record.
            EXPECT_EQ(+dst.info().biXPelsPerMeter, c.xOut);
            EXPECT_EQ(+dst.info().biYPelsPerMeter, c.yOut);
        }
    }
}

TEST(ImageZoom, RefusalsLeaveTheResolution)
{
    NewImage grey(4, 4, 8), colour(8, 8, 24), grey8(8, 8, 8), mono(8, 8, 1);
    ASSERT_TRUE(grey.made() && colour.made() && grey8.made() && mono.made());
    // A zoom from 4 to 8 columns would write 2000, so a refusal that had already touched the
    // destination would show against the 77 set below.
    grey.info().biXPelsPerMeter = 1000;
    for (NewImage* d : {&colour, &grey8, &mono}) {
        d->info().biXPelsPerMeter = 77;
        d->info().biYPelsPerMeter = 78;
    }
    EXPECT_NE(ImageZoom(grey.handle(), colour.handle(), 3), 0);
    EXPECT_NE(ImageZoom(grey.handle(), mono.handle(), 2), 0);
    // Methods 1 to 3 are the accepted range; 0 and 4 are its direct neighbours.
    for (int method : {7, 0, 4, -1})
        EXPECT_NE(ImageZoom(grey.handle(), grey8.handle(), method), 0) << method;
    for (NewImage* d : {&colour, &grey8, &mono}) {
        EXPECT_EQ(+d->info().biXPelsPerMeter, 77);
        EXPECT_EQ(+d->info().biYPelsPerMeter, 78);
    }

    EXPECT_EQ(ImageZoom(nullptr, grey8.handle(), 3), 1);
    EXPECT_EQ(ImageZoom(grey.handle(), nullptr, 3), 1);
    BitmapHandleRec empty = null_bitmap_handle;
    EXPECT_EQ(ImageZoom(&empty, grey8.handle(), 3), 1);
    EXPECT_EQ(ImageZoom(grey.handle(), &empty, 3), 1);
    // An info header size of 108 is refused with the same code 1 as an empty handle. It goes back
    // to 40 before the size cases, which expect 240 instead.
    grey.info().biSize = 108;
    EXPECT_EQ(ImageZoom(grey.handle(), grey8.handle(), 3), 1);
    grey.info().biSize = 40;

    const struct {
        int w, h;
    } sizes[] = {{4, -5}, {4, 0}, {0, 4}, {-3, 4}};
    for (const auto& s : sizes) {
        // Only the header changes while the pixel buffer keeps its 4 x 4 size, so the refusal has
        // to come before any row is touched. Each bad size is tried as source and as destination,
        // then the whole header is put back for the next case.
        const BMPInfoHeadRec saved = grey.info();
        grey.info().biWidth = s.w;
        grey.info().biHeight = s.h;
        EXPECT_EQ(ImageZoom(grey.handle(), grey8.handle(), 3), 240) << s.w << "x" << s.h;
        EXPECT_EQ(ImageZoom(grey8.handle(), grey.handle(), 3), 240) << s.w << "x" << s.h;
        grey.info() = saved;
    }
}

// The 8 x 2 one-bit picture of a printed bitmap, borrowed from its file
// image and zoomed to 16 x 4 as the printer's bitmap building does.
TEST(ImageZoom, OneBitFileImageNearest)
{
    upostest::BmpSpec layout;
    layout.width = 8;
    layout.height = 2;
    layout.bits = 1;
    layout.customRows = true;
    // Eight one-bit pixels fill one byte and three bytes pad the row to four. The first row has
    // its left half set, the second its right half.
    layout.rows = {0xF0, 0, 0, 0, 0x0F, 0, 0, 0};
    std::vector<uint8_t> file = layout.bytes();
    // The handle points into the vector after loading, so the vector must neither be resized nor
    // released while src is in use.
    BitmapHandleRec src = null_bitmap_handle;
    ASSERT_EQ(BitmapLoadFromMemory(&src, file.data()), 0);
    NewImage dst(16, 4, 1);
    ASSERT_TRUE(dst.made());
    // The pattern has set bits in every byte, padding included. The expected rows hold 0 in bytes
    // 2 and 3, so the one-bit zoom has to write the padding as well.
    std::memset(dst.row(0), 0xAA, 4 * dst.stride());
    ASSERT_EQ(ImageZoom(&src, dst.handle(), 3), 0);
    // Columns 0,1,1,2,2,3,3,4,4,5,5,6,6,7,7,7; rows 0,1,1,1.
    const uint8_t expected[4][4] = {{0xFE, 0x00, 0, 0}, {0x01, 0xFF, 0, 0}, {0x01, 0xFF, 0, 0}, {0x01, 0xFF, 0, 0}};
    // Source columns 0 to 3 land on destination columns 0 to 6, so 0xF0 becomes seven set bits,
    // 0xFE 0x00. Source columns 4 to 7 land on columns 7 to 15, so 0x0F becomes 0x01 0xFF.
    for (int y = 0; y < 4; ++y)
        EXPECT_EQ(std::vector<uint8_t>(dst.row(y), dst.row(y) + 4), std::vector<uint8_t>(expected[y], expected[y] + 4))
            << y;
    BitmapInit(&src); // borrowed: the buffer stays the test's
}

TEST(ImageZoom, OddWidthsKeepTheirPadding)
{
    // 7 and 13 pixels: 8-bit rows of 8 and 16 bytes, 24-bit rows of 24 and 40.
    for (int bits : {8, 24}) {
        NewImage src(7, 3, bits), dst(13, 5, bits);
        ASSERT_TRUE(src.made() && dst.made());
        const int bpp = bits / 8;
        for (int y = 0; y < 3; ++y)
            for (int i = 0; i < 7 * bpp; ++i)
                src.row(y)[i] = static_cast<uint8_t>(16 * y + i + 1);
        // The padding is marked once, before the loop, since none of the three methods may write
        // it. That is 3 bytes a row at 8 bits (13 of 16) and 1 byte at 24 bits (39 of 40).
        for (int y = 0; y < 5; ++y)
            std::memset(dst.row(y) + 13 * bpp, 0x5A, dst.stride() - 13 * bpp);
        for (int method = 1; method <= 3; ++method) {
            ASSERT_EQ(ImageZoom(src.handle(), dst.handle(), method), 0) << bits << " " << method;
            for (int y = 0; y < 5; ++y)
                for (size_t i = 13 * bpp; i < dst.stride(); ++i)
                    ASSERT_EQ(dst.row(y)[i], 0x5A) << bits << " " << method << " " << y << " " << i;
        }
        // Nearest neighbour takes over a source pixel unmixed, so its corner can be compared byte
        // by byte: column 12 comes from 6 and row 4 from 2.
        ASSERT_EQ(ImageZoom(src.handle(), dst.handle(), 3), 0);
        // Last column and row of the destination come from the source's.
        for (int c = 0; c < bpp; ++c)
            EXPECT_EQ(dst.row(4)[12 * bpp + c], src.row(2)[6 * bpp + c]);
    }
}

TEST(ImageZoom, TallImages)
{
    // 60000 rows and more: every row table holds full pointers.
    for (int bits : {1, 8, 24}) {
        NewImage src(8, 60000, bits), dst(5, 90001, bits);
        ASSERT_TRUE(src.made() && dst.made());
        // Only the last source row is marked, and the check below reads the last destination row,
        // 90000. A row table that went wrong far from its start would miss the mark.
        src.row(59999)[0] = 0xFF;
        for (int method = 1; method <= 3; ++method)
            ASSERT_EQ(ImageZoom(src.handle(), dst.handle(), method), 0) << bits << " " << method;
        ASSERT_EQ(ImageZoom(src.handle(), dst.handle(), 3), 0);
        // The top bit serves all three depths: it is the first pixel at 1 bit and part of the
        // first byte of the pixel at 8 and 24 bits.
        EXPECT_EQ(dst.row(90000)[0] & 0x80, 0x80) << bits;
    }
}

TEST(ImageZoom, HandleViews)
{
    NewImage img(10, 3, 24);
    ASSERT_TRUE(img.made());
    BitmapRec view = null_bitmap;
    ASSERT_EQ(IMGZoomBitmapHandleRecToBitmapRec(img.handle(), &view), 0);
    EXPECT_EQ(view.biWidth, 10);
    EXPECT_EQ(view.biHeight, 3);
    EXPECT_EQ(view.biBitCount, 24);
    // Ten pixels of 3 bytes make 30, padded to 32. Three such rows give the 96 of bfSize, which
    // here counts pixel bytes without any header.
    EXPECT_EQ(view.BytesPerLine, 32);
    EXPECT_EQ(view.bfSize, 96);
    EXPECT_EQ(view.buffer, img.handle()->image_data);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(view.ScanLine[i], img.handle()->image_data + 32 * i);
    // Freeing resets ScanLine to null, which lets a second call, and one on a null view, return 0
    // without releasing anything twice.
    EXPECT_EQ(IMGZoomBitmapRecScanLineFree(&view), 0);
    EXPECT_EQ(view.ScanLine, nullptr);
    EXPECT_EQ(IMGZoomBitmapRecScanLineFree(&view), 0);
    EXPECT_EQ(IMGZoomBitmapRecScanLineFree(nullptr), 0);

    BitmapHandleRec empty = null_bitmap_handle;
    EXPECT_EQ(BitmapHandleCheck(img.handle()), 0);
    EXPECT_EQ(BitmapHandleCheck(&empty), 1);
    EXPECT_EQ(BitmapHandleCheck(nullptr), 1);
    EXPECT_EQ(IMGZoomBitmapHandleRecToBitmapRec(&empty, &view), 1);
    EXPECT_EQ(IMGZoomBitmapHandleRecToBitmapRec(img.handle(), nullptr), 1);
    // A negative height is refused here, and ScanLine must stay null so that a later free has
    // nothing to release.
    img.info().biHeight = -3;
    EXPECT_EQ(IMGZoomBitmapHandleRecToBitmapRec(img.handle(), &view), 1);
    EXPECT_EQ(view.ScanLine, nullptr);
}

} // namespace
