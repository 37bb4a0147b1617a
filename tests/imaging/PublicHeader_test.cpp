// The public image header compiles as C and as C++ and describes the
// library's records as BMP files lay them out.
#include <gtest/gtest.h>

#include <cstddef>
#include <type_traits>

#include "api/uposimage.h"

extern "C" int publicHeaderFromC(void);

TEST(PublicImageHeader, UsableFromC)
{
    EXPECT_EQ(publicHeaderFromC(), 0);
}

TEST(PublicImageHeader, RecordsHaveTheFileLayout)
{
    EXPECT_EQ(offsetof(BMPFileHeadRec, bfSize), 2u);
    EXPECT_EQ(offsetof(BMPFileHeadRec, bfOffBits), 10u);
    EXPECT_EQ(offsetof(BMPInfoHeadRec, biWidth), 4u);
    EXPECT_EQ(offsetof(BMPInfoHeadRec, biBitCount), 14u);
    EXPECT_EQ(offsetof(BMPInfoHeadRec, biSizeImage), 20u);
    EXPECT_EQ(offsetof(BMPInfoHeadRec, biClrUsed), 32u);
    EXPECT_EQ(offsetof(BMPRGBQuadRec, rgbRed), 2u);
    EXPECT_EQ(offsetof(RGBColorRec, red), 2u);
    // Packed: an info header right behind a file header is read safely.
    EXPECT_EQ(alignof(BMPInfoHeadRec), 1u);
    EXPECT_EQ(sizeof(BitmapHandleRec), 4 * sizeof(void*));
    // From C++ the library promises not to throw.
    EXPECT_TRUE(noexcept(BitmapNew(nullptr, 0, 0, 0)));
}
