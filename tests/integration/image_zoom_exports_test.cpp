// The zoom as a host finds it in libuposdevice.so: its tables by name, and
// a one-bit image made and zoomed through the exported functions.
#include <gtest/gtest.h>

#include <string>

#include "TestHost.h"
#include "api/uposimage.h"

namespace {

using upostest::TestHost;

TEST(ImageZoomExports, TablesAndANearestZoomByName)
{
    TestHost host(std::string(UPOS_TEST_LIB_DIR) + "/libuposdevice.so");
    ASSERT_TRUE(host.loaded()) << host.error();
    // The casts name whole rows, 256 ints or 4 signed chars, so that the first index steps by a
    // full row of the exported table.
    auto bilinear = static_cast<const int(*)[256]>(host.symbol("BilinearTable"));
    auto cubicSet = static_cast<const int(*)[256]>(host.symbol("CubicTableSet"));
    auto cubic = static_cast<const signed char(*)[4]>(host.symbol("CubicTable"));
    ASSERT_TRUE(bilinear && cubicSet && cubic);
    EXPECT_EQ(bilinear[5][255], 127);
    EXPECT_EQ(bilinear[10][222], 223);
    EXPECT_EQ(cubicSet[0][17], -3);
    EXPECT_EQ(cubicSet[13][255], 127);
    EXPECT_EQ(cubic[4][3], 4);

    auto bitmapNew = host.fn<int (*)(BitmapHandleRec*, int, int, int)>("BitmapNew");
    auto bitmapDestory = host.fn<int (*)(BitmapHandleRec*)>("BitmapDestory");
    auto imageZoom = host.fn<int (*)(const BitmapHandleRec*, BitmapHandleRec*, int)>("ImageZoom");
    ASSERT_TRUE(bitmapNew && bitmapDestory && imageZoom);
    BitmapHandleRec src = {}, dst = {};
    ASSERT_EQ(bitmapNew(&src, 4, 1, 1), 0);
    ASSERT_EQ(bitmapNew(&dst, 8, 2, 1), 0);
    src.image_data[0] = 0x50; // pixels 1 and 3 white
    src.head_info->biXPelsPerMeter = 3000;
    // The source columns are 0, 1, 0, 1 in bits. Read in the order listed below they give 0110
    // 0111, which is 0x67.
    EXPECT_EQ(imageZoom(&src, &dst, 3), 0);
    // Columns 0,1,1,2,2,3,3,3.
    EXPECT_EQ(dst.image_data[0], 0x67);
    // Eight one-bit pixels are padded to four bytes, so byte 4 starts the second row. It repeats
    // the first, as both come from the only source row.
    EXPECT_EQ(dst.image_data[4], 0x67);
    // The resolution grows with the width: 3000 * 8 / 4 = 6000. The plus hands EXPECT_EQ a copy of
    // the value instead of a reference to the field.
    EXPECT_EQ(+dst.head_info->biXPelsPerMeter, 6000);
    EXPECT_EQ(imageZoom(&src, &dst, 7), 1);
    bitmapDestory(&src);
    bitmapDestory(&dst);
}

} // namespace
