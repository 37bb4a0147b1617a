// The image library as a host finds it in libuposdevice.so: plain names,
// its data objects, and a handle made, saved and read back through them.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "TempDir.h"
#include "TestHost.h"
#include "api/uposimage.h"

namespace {

using upostest::TempDir;
using upostest::TestHost;

std::string productLibrary()
{
    return std::string(UPOS_TEST_LIB_DIR) + "/libuposdevice.so";
}

// Compares every byte of the object, padding included, over the size of the type the caller cast
// the symbol to. The pointer must not be null, because it is read without a check.
template <typename T>
bool allZero(const T* object)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(object);
    for (size_t i = 0; i < sizeof(T); ++i)
        if (p[i])
            return false;
    return true;
}

TEST(ImageExports, DataObjectsHoldTheirValues)
{
    TestHost host(productLibrary());
    ASSERT_TRUE(host.loaded()) << host.error();
    const int* fileIndex = static_cast<const int*>(host.symbol("FileIndex"));
    ASSERT_NE(fileIndex, nullptr);
    EXPECT_EQ(*fileIndex, 6);
    EXPECT_TRUE(allZero(static_cast<const BitmapHandleRec*>(host.symbol("null_bitmap_handle"))));
    EXPECT_TRUE(allZero(static_cast<const BitmapRec*>(host.symbol("null_bitmap"))));
    EXPECT_TRUE(allZero(static_cast<const BMPFileHeadRec*>(host.symbol("null_bitmap_file_head"))));
    EXPECT_TRUE(allZero(static_cast<const BMPInfoHeadRec*>(host.symbol("null_bitmap_info_head"))));
    EXPECT_TRUE(allZero(static_cast<const BMPRGBQuadRec*>(host.symbol("null_rgb_quad"))));
}

TEST(ImageExports, HandleMadeSavedAndReadBackByName)
{
    TestHost host(productLibrary());
    ASSERT_TRUE(host.loaded()) << host.error();
    auto bitmapNew = host.fn<int (*)(BitmapHandleRec*, int, int, int)>("BitmapNew");
    auto bitmapSave = host.fn<int (*)(const BitmapHandleRec*, const char*)>("BitmapSaveToFile");
    auto bitmapLoad = host.fn<int (*)(BitmapHandleRec*, const char*)>("BitmapLoadFromFile");
    auto bitmapDestory = host.fn<int (*)(BitmapHandleRec*)>("BitmapDestory");
    auto bitmapDestoryII = host.fn<int (*)(BitmapHandleRec*)>("BitmapDestoryII");
    auto readRows = host.fn<int (*)(BitmapRec*, const char*)>("ReadBitmapFromFile");
    auto rowsDestory = host.fn<int (*)(BitmapRec*)>("Bitmap_Destory");
    auto saveBmp = host.fn<int (*)(const BitmapRec*, const char*)>("SaveBmpToFile");
    // All eight pointers are tested before the first call, since calling through a null function
    // pointer would end the whole test process.
    ASSERT_TRUE(bitmapNew && bitmapSave && bitmapLoad && bitmapDestory && bitmapDestoryII && readRows &&
                rowsDestory && saveBmp);

    TempDir dir("imageexports");
    const std::string path = dir.file("made.bmp");
    BitmapHandleRec made = {};
    ASSERT_EQ(bitmapNew(&made, 10, 3, 1), 0);
    // 0xC0 is 1100 0000, so the first two pixels of the first stored row are set. The byte is the
    // marker looked for after both ways of loading.
    made.image_data[0] = 0xC0;
    ASSERT_EQ(bitmapSave(&made, path.c_str()), 0);
    // 74 bytes are 14 of file header, 40 of info header, 8 for two colour entries and 12 of
    // pixels: 10 one-bit pixels are padded to 4 bytes a row, times 3 rows.
    EXPECT_EQ(TempDir::readFile(path).size(), 74u);

    BitmapHandleRec loaded = {};
    ASSERT_EQ(bitmapLoad(&loaded, path.c_str()), 0);
    EXPECT_EQ(loaded.head_info->biWidth, 10);
    EXPECT_EQ(loaded.image_data[0], 0xC0);
    EXPECT_EQ(loaded.rgb_quad[1].rgbGreen, 255);

    BitmapRec rows = {};
    ASSERT_EQ(readRows(&rows, path.c_str()), 0);
    // Ten pixels need only two bytes, but the padding of the file format stays in the row length.
    EXPECT_EQ(rows.BytesPerLine, 4);
    EXPECT_EQ(rows.ScanLine[0][0], 0xC0);
    // Writes to /dev/full fail for lack of space, and 0 is still expected, so this result does not
    // tell a caller that the bytes were stored.
    EXPECT_EQ(saveBmp(&rows, "/dev/full"), 0);

    EXPECT_EQ(rowsDestory(&rows), 0);
    EXPECT_EQ(bitmapDestoryII(&loaded), 0);
    EXPECT_EQ(bitmapDestory(&made), 0);
}

} // namespace
