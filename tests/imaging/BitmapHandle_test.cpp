// The image library's BitmapHandleRec functions: making, checking,
// copying, loading, saving and releasing images in their three forms.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "AddressSpaceCap.h"
#include "BitmapProcessing.h"
#include "BmpSpec.h"
#include "TempDir.h"

using upostest::BmpSpec;
using upostest::TempDir;

namespace {

// Describes an otherwise default picture. The height may be negative, which in a BMP file means
// that the top row comes first.
BmpSpec layout(int w, int h, int bits)
{
    BmpSpec s;
    s.width = w;
    s.height = h;
    s.bits = static_cast<uint16_t>(bits);
    return s;
}

// Returns the colour table as raw bytes, four to an entry. The image must have a table with at
// least that many entries, so this is not for 24-bit images.
std::vector<uint8_t> tableOf(const BitmapHandleRec& h, int entries)
{
    const uint8_t* t = reinterpret_cast<const uint8_t*>(h.rgb_quad);
    return std::vector<uint8_t>(t, t + 4 * entries);
}

// Turns the text that readFile returns into bytes, so that a file can be compared directly with
// what a BmpSpec produced.
std::vector<uint8_t> fileBytes(const std::string& path)
{
    const std::string s = TempDir::readFile(path);
    return std::vector<uint8_t>(s.begin(), s.end());
}

bool isEmpty(const BitmapHandleRec& h)
{
    return !h.head_file && !h.head_info && !h.rgb_quad && !h.image_data;
}

// A handle with pointers that must survive a failed call unchanged.
BitmapHandleRec sentinel()
{
    // Being static, the array has the same address on each call, so a later sentinel() can be
    // compared with an earlier one. The four different offsets also reveal pointers that were
    // swapped. The pointers are for comparing only: they must not be read through or released.
    static uint8_t dummy[4];
    BitmapHandleRec h;
    h.head_file = reinterpret_cast<BMPFileHeadRec*>(dummy);
    h.head_info = reinterpret_cast<BMPInfoHeadRec*>(dummy + 1);
    h.rgb_quad = reinterpret_cast<BMPRGBQuadRec*>(dummy + 2);
    h.image_data = dummy + 3;
    return h;
}

// Compares where the pointers lead and not the data behind them.
bool sameHandle(const BitmapHandleRec& a, const BitmapHandleRec& b)
{
    return a.head_file == b.head_file && a.head_info == b.head_info && a.rgb_quad == b.rgb_quad &&
           a.image_data == b.image_data;
}

TEST(BitmapHandle, NewMakesOneBlockOfTheLibraryLayout)
{
    // The sizes follow from 54 header bytes, 4 bytes for each table entry and rows padded to 4.
    // For 10 x 3 at 1 bit the pixels start at 54 + 2 * 4 = 62, a row of 2 bytes is padded to 4,
    // and the file has 62 + 3 * 4 = 74 bytes. Width 33 needs 5 bytes and so a stride of 8.
    struct Case {
        int w, h, bits;
        uint32_t offBits, bfSize, stride;
    } cases[] = {
        {10, 3, 1, 62, 74, 4},
        {3, 2, 24, 54, 78, 12},
        {5, 2, 8, 1078, 1078 + 16, 8},
        {32, 1, 1, 62, 66, 4},
        {33, 1, 1, 62, 70, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + "x" + std::to_string(c.bits));
        BitmapHandleRec h = null_bitmap_handle;
        ASSERT_EQ(BitmapNew(&h, c.w, c.h, c.bits), 0);
        // The other three pointers are checked as offsets from this address, which shows that they
        // all lead into one block.
        const uint8_t* block = reinterpret_cast<const uint8_t*>(h.head_file);
        // The plus sign makes a plain value of the field. Without it the macro would bind a
        // reference to a header field that may lie at an unaligned address, as the info header
        // starts at byte 14. The value 0x4D42 is stored low byte first and reads "BM" in the file.
        EXPECT_EQ(+h.head_file->bfType, 0x4D42);
        EXPECT_EQ(+h.head_file->bfOffBits, c.offBits);
        EXPECT_EQ(+h.head_file->bfSize, c.bfSize);
        EXPECT_EQ(h.head_file->bfReserved1 | h.head_file->bfReserved2, 0);
        EXPECT_EQ(reinterpret_cast<const uint8_t*>(h.head_info), block + 14);
        EXPECT_EQ(+h.head_info->biSize, 40u);
        EXPECT_EQ(+h.head_info->biWidth, c.w);
        EXPECT_EQ(+h.head_info->biHeight, c.h);
        EXPECT_EQ(+h.head_info->biPlanes, 1);
        EXPECT_EQ(+h.head_info->biBitCount, c.bits);
        EXPECT_EQ(+h.head_info->biCompression, 0u);
        EXPECT_EQ(+h.head_info->biSizeImage, c.stride * c.h);
        EXPECT_EQ(h.head_info->biXPelsPerMeter | h.head_info->biYPelsPerMeter, 0);
        EXPECT_EQ(h.head_info->biClrUsed | h.head_info->biClrImportant, 0u);
        EXPECT_EQ(h.image_data, block + c.offBits);
        if (c.bits == 24) {
            // A 24-bit pixel holds its colour itself, so there is no table and the pixels follow
            // the headers at byte 54.
            EXPECT_EQ(h.rgb_quad, nullptr);
        } else {
            EXPECT_EQ(reinterpret_cast<const uint8_t*>(h.rgb_quad), block + 54);
            if (c.bits == 1) {
                // Entry 0 is black and entry 1 is white, which is why a set bit means a white
                // pixel.
                EXPECT_EQ(tableOf(h, 2), (std::vector<uint8_t>{0, 0, 0, 0, 255, 255, 255, 0}));
            } else {
                const std::vector<uint8_t> t = tableOf(h, 256);
                // Entry n of the grey table is n, n, n, 0, so a pixel value is its own grey level.
                // One entry from the middle and the last one are checked.
                EXPECT_EQ((std::vector<uint8_t>(t.begin() + 4 * 77, t.begin() + 4 * 78)),
                          (std::vector<uint8_t>{77, 77, 77, 0}));
                EXPECT_EQ((std::vector<uint8_t>(t.end() - 4, t.end())), (std::vector<uint8_t>{255, 255, 255, 0}));
            }
        }
        // New pixels are all zero, which is black in each of the three depths.
        EXPECT_EQ(std::vector<uint8_t>(h.image_data, h.image_data + c.stride * c.h),
                  std::vector<uint8_t>(c.stride * c.h, 0));
        EXPECT_EQ(BitmapCheck(&h), 0);
        EXPECT_EQ(BitmapDestory(&h), 0);
        // The release also clears the pointers, so that the handle cannot be taken for a live
        // image.
        EXPECT_TRUE(isEmpty(h));
    }
}

TEST(BitmapHandle, NewRefusesBadRequestsAndLeavesTheHandle)
{
    // Result 1 stands for arguments that make no sense and 2 for sizes that cannot be provided.
    // One row of INT_MAX colour pixels is already about 6.4 billion bytes, more than the 32-bit
    // size field can hold.
    struct Case {
        int w, h, bits, result;
    } cases[] = {
        {0, 3, 1, 1}, {3, -1, 1, 1}, {3, 0, 8, 1}, {3, 3, 4, 1}, {3, 3, 32, 1}, {3, 3, 0, 1},
        {INT_MAX, INT_MAX, 24, 2}, // more than a BMP file can describe
        {INT_MAX, 1, 24, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + "x" + std::to_string(c.bits));
        // Both ways of making an image must refuse the same requests with the same results.
        for (auto fn : {BitmapNew, BitmapNewII}) {
            BitmapHandleRec h = sentinel();
            EXPECT_EQ(fn(&h, c.w, c.h, c.bits), c.result);
            EXPECT_TRUE(sameHandle(h, sentinel()));
        }
    }
    EXPECT_EQ(BitmapNew(nullptr, 1, 1, 1), 1);
    EXPECT_EQ(BitmapNewII(nullptr, 1, 1, 1), 1);
}

// BitmapNewII fills in headers and table but leaves the pixels to the caller. Such a handle fails
// BitmapCheck until image_data is set, and it is released with BitmapDestoryII and not with
// BitmapDestory.
TEST(BitmapHandle, NewIIMakesSeparateHeadersWithoutPixels)
{
    for (int bits : {1, 8, 24}) {
        SCOPED_TRACE(bits);
        BitmapHandleRec h = null_bitmap_handle;
        ASSERT_EQ(BitmapNewII(&h, 9, 4, bits), 0);
        EXPECT_EQ(h.image_data, nullptr);
        EXPECT_EQ(BitmapCheck(&h), 1); // until the caller supplies pixels
        EXPECT_EQ(+h.head_file->bfOffBits, bits == 24 ? 54u : bits == 1 ? 62u : 1078u);
        // The size is announced although no pixels exist yet, so the caller can allocate from it.
        // Nine pixels at 24 bits are 27 bytes, padded to 28, times 4 rows = 112.
        EXPECT_EQ(+h.head_info->biSizeImage, BmpSpec::stride(9, bits) * 4);
        if (bits == 1) {
            EXPECT_EQ(tableOf(h, 2), (std::vector<uint8_t>{0, 0, 0, 0, 255, 255, 255, 0}));
        }
        EXPECT_EQ(bits == 24, h.rgb_quad == nullptr);
        // The pixels come from calloc because they pass to the handle here and go with it in
        // BitmapDestoryII.
        h.image_data = static_cast<uint8_t*>(calloc(1, h.head_info->biSizeImage));
        EXPECT_EQ(BitmapCheck(&h), 0);
        EXPECT_EQ(BitmapDestoryII(&h), 0);
        EXPECT_TRUE(isEmpty(h));
    }
}

TEST(BitmapHandle, CheckTable)
{
    // The cases below hold copies of these two handles, so they all share the same two blocks.
    BitmapHandleRec good8 = null_bitmap_handle, good24 = null_bitmap_handle;
    ASSERT_EQ(BitmapNew(&good8, 4, 4, 8), 0);
    ASSERT_EQ(BitmapNew(&good24, 4, 4, 24), 0);
    struct Case {
        const char* name;
        BitmapHandleRec handle;
        // A plain function pointer is enough, since the lambdas capture nothing.
        void (*bend)(BitmapHandleRec&);
        int result;
    } cases[] = {
        {"8-bit", good8, [](BitmapHandleRec&) {}, 0},
        {"24-bit without table", good24, [](BitmapHandleRec&) {}, 0},
        {"8-bit without table", good8, [](BitmapHandleRec& h) { h.rgb_quad = nullptr; }, 1},
        {"no pixels", good24, [](BitmapHandleRec& h) { h.image_data = nullptr; }, 1},
        {"no info header", good24, [](BitmapHandleRec& h) { h.head_info = nullptr; }, 1},
        {"no file header", good24, [](BitmapHandleRec& h) { h.head_file = nullptr; }, 1},
        {"biSize 108", good24, [](BitmapHandleRec& h) { h.head_info->biSize = 108; }, 1},
        {"BA", good24, [](BitmapHandleRec& h) { h.head_file->bfType = 0x4142; }, 1},
        {"4 bits", good8, [](BitmapHandleRec& h) { h.head_info->biBitCount = 4; }, 1},
        // Sizes are the callers' business (the zoom answers 240 for them).
        {"height -5", good24, [](BitmapHandleRec& h) { h.head_info->biHeight = -5; }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Pointers that bend clears are cleared in this copy alone, but a change to a header field
        // reaches the shared image. That is why both headers are saved first and put back through
        // c.handle, whose pointers stay whole. Otherwise the 4-bit case would spoil later uses of
        // good8.
        BitmapHandleRec h = c.handle;
        const BMPFileHeadRec fileSaved = *h.head_file;
        const BMPInfoHeadRec infoSaved = *h.head_info;
        c.bend(h);
        EXPECT_EQ(BitmapCheck(&h), c.result);
        *c.handle.head_file = fileSaved;
        *c.handle.head_info = infoSaved;
    }
    EXPECT_EQ(BitmapCheck(nullptr), 1);
    // Only the two originals own memory; the handles in the table must not be released.
    BitmapDestory(&good8);
    BitmapDestory(&good24);
}

TEST(BitmapHandle, CopyTakesTableAndRowsNotTheHeaderClaims)
{
    // A borrowed 8-bit image whose biSizeImage claims far more than its rows.
    BmpSpec s = layout(5, 3, 8);
    // The claim is close to 4 GiB while the rows hold 24 bytes. A copy that trusted the field
    // would read far beyond the buffer, so the length has to come from width, height and depth.
    s.sizeImage = 0xFFFFFFF0u;
    s.xPelsPerMeter = 99;
    std::vector<uint8_t> bytes = s.bytes();
    BitmapHandleRec source = null_bitmap_handle;
    // The handle points into bytes, so the vector must outlive it and the handle must not be
    // released.
    ASSERT_EQ(BitmapLoadFromMemory(&source, bytes.data()), 0);
    BitmapHandleRec copy = null_bitmap_handle;
    ASSERT_EQ(BitmapCopy(&source, &copy), 0);
    EXPECT_NE(copy.head_file, source.head_file);
    EXPECT_EQ(+copy.head_info->biWidth, 5);
    // Five pixels are padded to 8 bytes, times 3 rows = 24: the header of the copy is computed
    // afresh.
    EXPECT_EQ(+copy.head_info->biSizeImage, 24u);
    EXPECT_EQ(+copy.head_info->biXPelsPerMeter, 0); // as BitmapNew makes them
    // The table has to come from the source, as an image may carry other colours than the grey
    // table of BitmapNew.
    EXPECT_EQ(tableOf(copy, 256), s.tableBytes());
    EXPECT_EQ(std::vector<uint8_t>(copy.image_data, copy.image_data + 24), s.rowBytes());
    BitmapDestory(&copy);

    BitmapHandleRec untouched = sentinel();
    EXPECT_EQ(BitmapCopy(&source, nullptr), 1);
    EXPECT_EQ(BitmapCopy(nullptr, &untouched), 1);
    source.head_info->biHeight = -3; // passes the check, but BitmapNew refuses it
    EXPECT_EQ(BitmapCopy(&source, &untouched), 1);
    source.head_info->biBitCount = 4;
    EXPECT_EQ(BitmapCopy(&source, &untouched), 1);
    // Neither refusal may touch the destination, whether it came from the check or from making the
    // new image.
    EXPECT_TRUE(sameHandle(untouched, sentinel()));
}

TEST(BitmapHandle, LoadFromMemoryBorrowsTheBufferAtFixedOffsets)
{
    // The pixel offsets are 54 + 2 * 4 = 62 and 54 + 256 * 4 = 1078. A table offset of 0 stands
    // for a picture without a table.
    struct Case {
        int bits;
        size_t table, data;
    } cases[] = {{1, 54, 62}, {8, 54, 1078}, {24, 0, 54}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bits);
        BmpSpec s = layout(4, 2, c.bits);
        s.customOffBits = true;
        s.offBits = 4000; // not consulted
        std::vector<uint8_t> bytes = s.bytes();
        BitmapHandleRec h = null_bitmap_handle;
        ASSERT_EQ(BitmapLoadFromMemory(&h, bytes.data()), 0);
        // The addresses are those of the buffer itself: nothing is copied, so a change made
        // through the handle changes the buffer.
        EXPECT_EQ(reinterpret_cast<uint8_t*>(h.head_file), bytes.data());
        EXPECT_EQ(reinterpret_cast<uint8_t*>(h.head_info), bytes.data() + 14);
        EXPECT_EQ(reinterpret_cast<uint8_t*>(h.rgb_quad), c.table ? bytes.data() + c.table : nullptr);
        EXPECT_EQ(h.image_data, bytes.data() + c.data);
        EXPECT_EQ(BitmapCheck(&h), 0);
        // The checked form agrees, and wants every announced byte.
        BitmapHandleRec k = null_bitmap_handle;
        EXPECT_EQ(BitmapLoadFromMemoryChecked(&k, bytes.data(), bytes.size()), 0);
        EXPECT_TRUE(sameHandle(h, k));
        BitmapHandleRec u = sentinel();
        // One byte too few is refused, and unlike the unchecked form this one must leave the
        // handle as it was.
        EXPECT_EQ(BitmapLoadFromMemoryChecked(&u, bytes.data(), bytes.size() - 1), 240);
        EXPECT_TRUE(sameHandle(u, sentinel()));
        // BitmapInit forgets the pointers without releasing them, which is the right end for a
        // borrowed buffer that still belongs to the vector.
        BitmapInit(&h);
        EXPECT_TRUE(isEmpty(h));
    }
    // 24 bits leave the table pointer as it was.
    std::vector<uint8_t> bytes = layout(2, 2, 24).bytes();
    // A handle that is not cleared first can therefore keep a stale table pointer after a 24-bit
    // load. Start from null_bitmap_handle.
    BitmapHandleRec h = sentinel();
    ASSERT_EQ(BitmapLoadFromMemory(&h, bytes.data()), 0);
    EXPECT_EQ(h.rgb_quad, sentinel().rgb_quad);
}

TEST(BitmapHandle, LoadFromMemoryRefusals)
{
    std::vector<uint8_t> four = layout(4, 2, 4).bytes();
    BitmapHandleRec h = null_bitmap_handle;
    // The depth is looked at after both header pointers are set, so a refused handle is partly
    // filled and has to be cleared before it is used again.
    EXPECT_EQ(BitmapLoadFromMemory(&h, four.data()), 240);
    EXPECT_EQ(reinterpret_cast<uint8_t*>(h.head_info), four.data() + 14); // set so far
    EXPECT_EQ(h.image_data, nullptr);
    // Clearing here makes the next check of head_info meaningful, as the pointer from the first
    // load would still be there.
    BitmapInit(&h);
    std::vector<uint8_t> ba = layout(4, 2, 8).bytes();
    // The signature is tested before the info header is reached, so here the file header is the
    // one pointer that gets set.
    ba[1] = 'A';
    EXPECT_EQ(BitmapLoadFromMemory(&h, ba.data()), 240);
    EXPECT_EQ(reinterpret_cast<uint8_t*>(h.head_file), ba.data());
    EXPECT_EQ(h.head_info, nullptr);
    EXPECT_EQ(BitmapLoadFromMemory(nullptr, ba.data()), 1);
    EXPECT_EQ(BitmapLoadFromMemory(&h, nullptr), 1);

    // The checked form: too short for headers, table or rows, and sizes no
    // buffer can hold.
    std::vector<uint8_t> eight = layout(4, 2, 8).bytes();
    // This picture needs 1078 + 2 * 4 = 1086 bytes. The lengths stop before the headers end (0 and
    // 53), right behind them (54), one byte before the table ends (1077) and just before the rows
    // (1078).
    BitmapHandleRec k = null_bitmap_handle;
    for (size_t n : {size_t(0), size_t(53), size_t(54), size_t(1077), size_t(1078)})
        EXPECT_EQ(BitmapLoadFromMemoryChecked(&k, eight.data(), n), 240) << n;
    // INT_MIN has no positive counterpart in an int, and the announced rows come to about 1.4e19
    // bytes, beyond what a signed 64-bit number holds. The size check has to cope with both.
    BmpSpec huge = layout(0x7FFFFFFF, INT_MIN, 24);
    // With custom rows left empty, the spec supplies headers without the pixels they announce.
    huge.customRows = true;
    std::vector<uint8_t> hb = huge.bytes();
    EXPECT_EQ(BitmapLoadFromMemoryChecked(&k, hb.data(), hb.size()), 240);
    // k went through all the refused calls above and must still be empty.
    EXPECT_TRUE(isEmpty(k));
}

TEST(BitmapHandle, SaveToMemoryWritesTheFileImagePacked)
{
    for (int bits : {1, 8, 24}) {
        SCOPED_TRACE(bits);
        BmpSpec s = layout(7, 3, bits);
        std::vector<uint8_t> bytes = s.bytes();
        BitmapHandleRec h = null_bitmap_handle;
        ASSERT_EQ(BitmapLoadFromMemory(&h, bytes.data()), 0);
        // The function is not told how long the buffer is, so the caller must provide room for the
        // whole file. The 16 extra bytes of 0xEE show whether it writes beyond that.
        std::vector<uint8_t> out(bytes.size() + 16, 0xEE);
        ASSERT_EQ(BitmapSaveToMemory(&h, out.data()), 0);
        EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + bytes.size()), bytes);
        EXPECT_EQ(out[bytes.size()], 0xEE);
    }
    std::vector<uint8_t> bytes = layout(7, 3, 8).bytes();
    BitmapHandleRec h = null_bitmap_handle;
    ASSERT_EQ(BitmapLoadFromMemory(&h, bytes.data()), 0);
    std::vector<uint8_t> out(bytes.size(), 0xEE);
    EXPECT_EQ(BitmapSaveToMemory(nullptr, out.data()), 1);
    EXPECT_EQ(BitmapSaveToMemory(&h, nullptr), 1);
    // The handle borrows bytes, so this changes the vector too. That is why the 54 header bytes
    // compared below still agree.
    h.head_info->biBitCount = 4; // refused once the headers are out
    EXPECT_EQ(BitmapSaveToMemory(&h, out.data()), 240);
    EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + 54), std::vector<uint8_t>(bytes.begin(), bytes.begin() + 54));
    // The first table byte is still the filling, so nothing after the headers was written.
    EXPECT_EQ(out[54], 0xEE);
    // The depth is made valid again so that the negative height alone causes the next refusal.
    h.head_info->biBitCount = 8;
    h.head_info->biHeight = -3;
    EXPECT_EQ(BitmapSaveToMemory(&h, out.data()), 240);
    h.head_file->bfType = 0;
    EXPECT_EQ(BitmapSaveToMemory(&h, out.data()), 240);
}

// BitmapLoadFromFile allocates the parts of the image separately, so the handle goes to
// BitmapDestoryII. The test compares the saved file with the original byte by byte.
TEST(BitmapHandle, FileRoundTripInFourBlocks)
{
    TempDir dir("bitmaps");
    for (int bits : {1, 8, 24}) {
        SCOPED_TRACE(bits);
        const std::string path = dir.file("in.bmp");
        BmpSpec s = layout(13, 5, bits);
        // A value other than 0 shows that loading and saving keep header fields which BitmapCopy
        // resets.
        s.xPelsPerMeter = 3780;
        const std::vector<uint8_t> bytes = s.bytes();
        ASSERT_TRUE(BmpSpec::writeFile(path, bytes));
        BitmapHandleRec h = null_bitmap_handle;
        ASSERT_EQ(BitmapLoadFromFile(&h, path.c_str()), 0);
        EXPECT_EQ(BitmapCheck(&h), 0);
        EXPECT_EQ(+h.head_info->biXPelsPerMeter, 3780);
        // The rows keep the order they have in the file; loading does not turn the picture over.
        EXPECT_EQ(std::vector<uint8_t>(h.image_data, h.image_data + 5 * s.rowStride()), s.rowBytes());
        const std::string back = dir.file("out.bmp");
        ASSERT_EQ(BitmapSaveToFile(&h, back.c_str()), 0);
        EXPECT_EQ(fileBytes(back), bytes);
        EXPECT_EQ(BitmapDestoryII(&h), 0);
        EXPECT_TRUE(isEmpty(h));
    }
}

TEST(BitmapHandle, LoadFromFileRefusals)
{
    TempDir dir("bitmaps");
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        int result;
    };
    std::vector<Case> cases;
    const std::vector<uint8_t> one = layout(8, 2, 1).bytes();     // 70 bytes
    const std::vector<uint8_t> rgb = layout(3, 4, 24).bytes();    // 54 + 48
    cases.push_back({"53 bytes", std::vector<uint8_t>(rgb.begin(), rgb.begin() + 53), 240});
    cases.push_back({"24-bit rows cut short", std::vector<uint8_t>(rgb.begin(), rgb.end() - 1), 240});
    // The table takes bytes 54 to 61, so a cut at 60 leaves 6 of its 8 bytes. This gives result 2,
    // while missing rows give 240.
    cases.push_back({"1-bit table cut short", std::vector<uint8_t>(one.begin(), one.begin() + 60), 2});
    {
        std::vector<uint8_t> b = one;
        b[0] = 'X';
        cases.push_back({"no BM", b, 240});
    }
    cases.push_back({"4 bits", layout(8, 2, 4).bytes(), 240});
    cases.push_back({"width 0", layout(0, 2, 24).bytes(), 240});
    cases.push_back({"top-down", layout(3, -4, 24).bytes(), 240});
    {
        BmpSpec s = layout(0x7FFFFFFF, 0x7FFFFFFF, 24);
        s.customRows = true;
        // Ten bytes of rows are enough, since the size from the header has to be refused before
        // any row is read.
        s.rows.assign(10, 0);
        cases.push_back({"rows no file can hold", s.bytes(), 240});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file("bad.bmp");
        ASSERT_TRUE(BmpSpec::writeFile(path, c.bytes));
        // A failed load must neither change the pointers nor release what they lead to.
        BitmapHandleRec h = sentinel();
        EXPECT_EQ(BitmapLoadFromFile(&h, path.c_str()), c.result);
        EXPECT_TRUE(sameHandle(h, sentinel()));
    }
    BitmapHandleRec h = null_bitmap_handle;
    EXPECT_EQ(BitmapLoadFromFile(&h, dir.file("missing.bmp").c_str()), 5);
    // On Linux a folder can be opened for reading and the reads then fail, so the test asks for a
    // result other than 0 and not for a certain one.
    EXPECT_NE(BitmapLoadFromFile(&h, dir.path().c_str()), 0); // a folder: nothing to read
    EXPECT_EQ(BitmapLoadFromFile(nullptr, "x"), 1);
    EXPECT_EQ(BitmapLoadFromFile(&h, nullptr), 1);
    EXPECT_TRUE(isEmpty(h));
}

TEST(BitmapHandle, SaveToFileFailures)
{
    TempDir dir("bitmaps");
    BitmapHandleRec h = null_bitmap_handle;
    // The file would have 1078 + 20 * 20 = 1478 bytes. Every write to /dev/full fails for lack of
    // space, but with so little data that is noticed when the buffer is flushed.
    ASSERT_EQ(BitmapNew(&h, 20, 20, 8), 0);
    // The whole image fits in the stdio buffer: the failure shows at close.
    EXPECT_EQ(BitmapSaveToFile(&h, "/dev/full"), 7);
    // Result 4 means that the file could not be created, here because its folder does not exist.
    EXPECT_EQ(BitmapSaveToFile(&h, dir.file("no/such/folder.bmp").c_str()), 4);
    EXPECT_EQ(BitmapSaveToFile(&h, nullptr), 1);
    EXPECT_EQ(BitmapSaveToFile(nullptr, dir.file("x.bmp").c_str()), 1);
    h.head_info->biHeight = -20;
    EXPECT_EQ(BitmapSaveToFile(&h, dir.file("x.bmp").c_str()), 1);
    // The height is repaired first, so that the wrong header size is the one reason for the next
    // refusal.
    h.head_info->biHeight = 20;
    h.head_info->biSize = 108;
    EXPECT_EQ(BitmapSaveToFile(&h, dir.file("x.bmp").c_str()), 1);
    EXPECT_TRUE(TempDir::entries(dir.path()).empty()); // refused before creating
    BitmapDestory(&h);
}

TEST(BitmapHandle, ReleasesOfEmptyAndNullHandles)
{
    // Both releases accept an empty handle, so clean-up code may call them without asking whether
    // the image was ever made.
    BitmapHandleRec h = null_bitmap_handle;
    EXPECT_EQ(BitmapDestory(&h), 0);
    EXPECT_EQ(BitmapDestoryII(&h), 0);
    EXPECT_EQ(BitmapDestory(nullptr), 1);
    EXPECT_EQ(BitmapDestoryII(nullptr), 1);
    EXPECT_EQ(BitmapInit(nullptr), 1);
    // The pointers lead into a static array, so this would go wrong if BitmapInit tried to release
    // them.
    h = sentinel();
    EXPECT_EQ(BitmapInit(&h), 0);
    EXPECT_TRUE(isEmpty(h));
    // A buffer from malloc that is to go with its borrowed handle.
    std::vector<uint8_t> bytes = layout(3, 3, 8).bytes();
    // BitmapDestory releases the block that starts at head_file, which here is the start of this
    // buffer. It must come from malloc; the memory of the vector could not be handed over like
    // that.
    uint8_t* owned = static_cast<uint8_t*>(malloc(bytes.size()));
    std::memcpy(owned, bytes.data(), bytes.size());
    ASSERT_EQ(BitmapLoadFromMemory(&h, owned), 0);
    EXPECT_EQ(BitmapDestory(&h), 0);
    EXPECT_TRUE(isEmpty(h));
}

// In a child process whose address space is capped, the loaders meet a
// small file whose header announces rows of 256 MiB: they must refuse it
// from the file's size, before asking for the memory.
TEST(BitmapHandle, HugeAnnouncedRowsAreRefusedBeforeAllocating)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers' shadow memory does not fit under an address-space cap";
#else
    TempDir dir("bitmaps");
    // 16384 * 16384 pixels of one byte are 268435456 bytes, while the file holds 64 bytes of rows.
    BmpSpec s = layout(16384, 16384, 8);
    s.customRows = true;
    s.rows.assign(64, 0);
    const std::string path = dir.file("huge.bmp");
    ASSERT_TRUE(BmpSpec::writeFile(path, s.bytes()));

    // A request for 256 MiB cannot succeed under a cap of 64 MiB. A loader that allocates before
    // it compares the sizes would therefore fail for lack of memory and not return 240.
    const int rc = upostest::underAddressSpaceCap(64u << 20, [&] {
        BitmapHandleRec h = null_bitmap_handle;
        BitmapRec r = null_bitmap;
        const int a = BitmapLoadFromFile(&h, path.c_str());
        const int b = ReadBitmapFromFile(&r, path.c_str());
        // The child can pass on just one number, so both results are folded into it: 0 if both
        // loaders refused with 240.
        return a == 240 && b == 240 ? 0 : 1;
    });
    EXPECT_EQ(rc, 0);
#endif
}

} // namespace
