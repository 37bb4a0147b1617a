// The image library's BitmapRec functions: row images with a table of row
// pointers, their copies and their BMP files.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "BmpSpec.h"
#include "TempDir.h"
#include "uposimage.h"

using upostest::BmpSpec;
using upostest::TempDir;

namespace {

// The height may be negative for a file whose first row is the top one.
BmpSpec layout(int w, int h, int bits)
{
    BmpSpec s;
    s.width = w;
    s.height = h;
    s.bits = static_cast<uint16_t>(bits);
    return s;
}

std::vector<uint8_t> fileBytes(const std::string& path)
{
    const std::string s = TempDir::readFile(path);
    return std::vector<uint8_t>(s.begin(), s.end());
}

// Looks at all seven fields, so a release that leaves a stale size behind is noticed as well as
// one that leaves a pointer.
bool isEmpty(const BitmapRec& r)
{
    return !r.biWidth && !r.biHeight && !r.biBitCount && !r.bfSize && !r.BytesPerLine && !r.ScanLine && !r.buffer;
}

TEST(BitmapRec, NewPadsOrPacksRowsAndPointsAtEachOne)
{
    // With align 1 a row is padded to a multiple of 4, with 0 it ends at its last used byte. Ten
    // pixels at 1 bit need 2 bytes, stored as 2 or 4; five colour pixels need 15, stored as 15 or
    // 16.
    struct Case {
        int w, h, bits, align, perLine;
    } cases[] = {
        {3, 2, 8, 1, 4}, {3, 2, 8, 0, 3}, {10, 3, 1, 1, 4}, {10, 3, 1, 0, 2},
        {5, 4, 24, 1, 16}, {5, 4, 24, 0, 15}, {1, 100000, 8, 1, 4}, // a tall row table
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + "x" + std::to_string(c.bits) + " align " +
                     std::to_string(c.align));
        BitmapRec r = null_bitmap;
        ASSERT_EQ(Bitmap_New(&r, c.w, c.h, c.bits, c.align), 0);
        EXPECT_EQ(r.biWidth, c.w);
        EXPECT_EQ(r.biHeight, c.h);
        EXPECT_EQ(r.biBitCount, c.bits);
        EXPECT_EQ(r.BytesPerLine, c.perLine);
        // bfSize counts the pixel buffer alone, without any file headers.
        EXPECT_EQ(r.bfSize, c.perLine * c.h);
        for (int y = 0; y < c.h; ++y)
            ASSERT_EQ(r.ScanLine[y], r.buffer + y * c.perLine) << y;
        EXPECT_EQ(std::vector<uint8_t>(r.buffer, r.buffer + r.bfSize), std::vector<uint8_t>(r.bfSize, 0));
        // Touches the very last byte of the buffer; a memory checker would report an allocation
        // that is too short.
        r.ScanLine[c.h - 1][c.perLine - 1] = 0xFF; // the last row is writable to its end
        EXPECT_EQ(Bitmap_Check(&r), 0);
        EXPECT_EQ(Bitmap_Destory(&r), 0);
        EXPECT_TRUE(isEmpty(r));
    }
}

TEST(BitmapRec, NewRefusals)
{
    // The mark 42 in an otherwise empty record shows whether a refused call wrote to it.
    BitmapRec keep = null_bitmap;
    keep.biWidth = 42;
    // Result 2 is for sizes too large to provide: 65536 * 65536 is 2^32 bytes, which the int in
    // bfSize cannot hold.
    struct Case {
        int w, h, bits, result;
    } cases[] = {{0, 1, 8, 1}, {1, 0, 8, 1}, {1, -1, 8, 1}, {1, 1, 4, 1}, {1, 1, 32, 1},
                 {INT_MAX, 1, 24, 2}, {65536, 65536, 8, 2}};
    for (const Case& c : cases) {
        BitmapRec r = keep;
        EXPECT_EQ(Bitmap_New(&r, c.w, c.h, c.bits, 1), c.result) << c.w << "x" << c.h << "x" << c.bits;
        EXPECT_EQ(r.biWidth, 42);
    }
    EXPECT_EQ(Bitmap_New(nullptr, 1, 1, 8, 1), 1);
}

TEST(BitmapRec, CheckTable)
{
    BitmapRec good = null_bitmap;
    ASSERT_EQ(Bitmap_New(&good, 4, 4, 8, 1), 0);
    struct Case {
        const char* name;
        void (*bend)(BitmapRec&);
        int result;
    } cases[] = {
        {"as made", [](BitmapRec&) {}, 0},
        {"width 0", [](BitmapRec& r) { r.biWidth = 0; }, 1},
        {"height 0", [](BitmapRec& r) { r.biHeight = 0; }, 1},
        {"bit count 4", [](BitmapRec& r) { r.biBitCount = 4; }, 1},
        {"no buffer", [](BitmapRec& r) { r.buffer = nullptr; }, 1},
        {"no row table", [](BitmapRec& r) { r.ScanLine = nullptr; }, 1},
        {"BytesPerLine 0", [](BitmapRec& r) { r.BytesPerLine = 0; }, 1},
    };
    for (const Case& c : cases) {
        // Each case bends its own copy of the record. The copies share the pixels of good, so good
        // alone is released at the end.
        BitmapRec r = good;
        c.bend(r);
        EXPECT_EQ(Bitmap_Check(&r), c.result) << c.name;
    }
    EXPECT_EQ(Bitmap_Check(nullptr), 1);
    Bitmap_Destory(&good);
}

TEST(BitmapRec, CopyKeepsThePictureWhateverTheSourceRowLength)
{
    // Rows of 3 pixels at 8 bits, stored with 3 (packed), 4 (padded) and 8
    // bytes from one row to the next.
    for (int perLine : {3, 4, 8}) {
        SCOPED_TRACE(perLine);
        const int h = 3;
        // The filling 0xAB stays in the bytes beyond the third pixel, so a copy that steps by the
        // wrong row length picks it up as pixels.
        std::vector<uint8_t> pixels(static_cast<size_t>(perLine) * h, 0xAB);
        std::vector<uint8_t*> rows(h);
        for (int y = 0; y < h; ++y) {
            rows[y] = pixels.data() + y * perLine;
            for (int x = 0; x < 3; ++x)
                rows[y][x] = static_cast<uint8_t>(10 * y + x);
        }
        // The record is put together by hand over two vectors, with rows 8 bytes apart in the last
        // round. The vectors own the memory, so this record must not go to Bitmap_Destory.
        BitmapRec source = {3, h, 8, perLine * h, perLine, rows.data(), pixels.data()};
        BitmapRec copy = null_bitmap;
        ASSERT_EQ(Bitmap_Copy(&source, &copy), 0);
        // The copy does not take over the row length but the kind of row: a multiple of 4 gives
        // padded rows, anything else packed ones. A source with 8 bytes per row thus gives a copy
        // with 4.
        EXPECT_EQ(copy.BytesPerLine, perLine % 4 == 0 ? 4 : 3);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < 3; ++x)
                EXPECT_EQ(copy.ScanLine[y][x], 10 * y + x) << y << "," << x;
        Bitmap_Destory(&copy);
    }
    BitmapRec r = null_bitmap;
    // An empty record fails as a source, even when it is its own destination.
    EXPECT_EQ(Bitmap_Copy(&r, &r), 1);
    EXPECT_EQ(Bitmap_Copy(nullptr, &r), 1);
    ASSERT_EQ(Bitmap_New(&r, 2, 2, 24, 1), 0);
    EXPECT_EQ(Bitmap_Copy(&r, nullptr), 1);
    Bitmap_Destory(&r);
}

TEST(BitmapRec, ReleasesAndInit)
{
    BitmapRec r = null_bitmap;
    ASSERT_EQ(Bitmap_New(&r, 2, 2, 8, 0), 0);
    // This releases the row table and keeps the pixels, which stay reachable through buffer. A
    // second call finds no table and still succeeds.
    EXPECT_EQ(BitmapScanLine_Destory(&r), 0);
    EXPECT_EQ(r.ScanLine, nullptr);
    EXPECT_NE(r.buffer, nullptr);
    EXPECT_EQ(BitmapScanLine_Destory(&r), 0);
    // The full release has to cope with a record whose row table is already gone.
    EXPECT_EQ(Bitmap_Destory(&r), 0);
    EXPECT_TRUE(isEmpty(r));
    EXPECT_EQ(Bitmap_Destory(&r), 0);
    EXPECT_EQ(Bitmap_Destory(nullptr), 1);
    EXPECT_EQ(BitmapScanLine_Destory(nullptr), 1);
    EXPECT_EQ(Bitmap_Init(nullptr), 1);
    // No memory is attached at this point, so Bitmap_Init can clear the record without losing a
    // block.
    r.biWidth = 5;
    EXPECT_EQ(Bitmap_Init(&r), 0);
    EXPECT_TRUE(isEmpty(r));
}

TEST(BitmapRec, SavePadsRowsAndWritesTheLibraryTables)
{
    TempDir dir("bitmaprec");
    // imageBytes counts the padded rows of the file and is the same for both kinds of row in
    // memory: 5 colour pixels are 15 bytes, stored as 16, times 2 rows = 32.
    struct Case {
        int w, h, bits, align;
        uint32_t imageBytes;
    } cases[] = {{3, 2, 8, 0, 8}, {3, 2, 8, 1, 8}, {10, 3, 1, 0, 12}, {5, 2, 24, 0, 32}, {5, 2, 24, 1, 32}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + "x" + std::to_string(c.bits) + " align " +
                     std::to_string(c.align));
        BitmapRec r = null_bitmap;
        ASSERT_EQ(Bitmap_New(&r, c.w, c.h, c.bits, c.align), 0);
        // No buffer here is longer than 36 bytes, so each byte gets a different value and none is
        // 0. A zero in the file then has to come from the padding that saving adds.
        for (int i = 0; i < r.bfSize; ++i)
            r.buffer[i] = static_cast<uint8_t>(i + 1);
        const std::string path = dir.file("rows.bmp");
        ASSERT_EQ(SaveBitmapToFile(&r, path.c_str()), 0);
        const std::vector<uint8_t> f = fileBytes(path);
        const uint32_t entries = c.bits == 1 ? 2 : c.bits == 8 ? 256 : 0;
        // The pixels follow the table directly: 62 for 1 bit, 1078 for 8 bits and 54 for 24 bits.
        const uint32_t offBits = 54 + 4 * entries;
        ASSERT_EQ(f.size(), offBits + c.imageBytes);
        EXPECT_EQ(BmpSpec::get16(&f[0]), 0x4D42u);
        EXPECT_EQ(BmpSpec::get32(&f[2]), offBits + c.imageBytes);
        EXPECT_EQ(BmpSpec::get32(&f[10]), offBits);
        EXPECT_EQ(BmpSpec::get32(&f[14]), 40u);
        EXPECT_EQ(BmpSpec::get32(&f[18]), static_cast<uint32_t>(c.w));
        EXPECT_EQ(BmpSpec::get32(&f[22]), static_cast<uint32_t>(c.h));
        EXPECT_EQ(BmpSpec::get16(&f[26]), 1u);
        EXPECT_EQ(BmpSpec::get16(&f[28]), static_cast<uint32_t>(c.bits));
        EXPECT_EQ(BmpSpec::get32(&f[34]), c.imageBytes);
        if (c.bits == 8) {
            // The fourth byte is 0 in entry 0 but 255 in entries 1 and 255. The table that
            // BitmapNew makes has 0 there, so the two families of functions do not write identical
            // 8-bit files.
            EXPECT_EQ(std::vector<uint8_t>(f.begin() + 54, f.begin() + 62),
                      (std::vector<uint8_t>{0, 0, 0, 0, 1, 1, 1, 255}));
            EXPECT_EQ(std::vector<uint8_t>(f.begin() + 54 + 4 * 255, f.begin() + 54 + 4 * 256),
                      (std::vector<uint8_t>{255, 255, 255, 255}));
        }
        if (c.bits == 1) {
            EXPECT_EQ(std::vector<uint8_t>(f.begin() + 54, f.begin() + 62),
                      (std::vector<uint8_t>{0, 0, 0, 0, 255, 255, 255, 0}));
        }
        // Each row as stored, then zeros up to the next multiple of 4.
        const uint32_t fileStride = c.imageBytes / c.h;
        for (int y = 0; y < c.h; ++y) {
            const uint8_t* row = &f[offBits + y * fileStride];
            EXPECT_EQ(0, std::memcmp(row, r.ScanLine[y], r.BytesPerLine)) << y;
            // Runs for packed rows only; padded rows already have the length used in the file, and
            // their padding is compared above as it was stored.
            for (uint32_t x = r.BytesPerLine; x < fileStride; ++x)
                EXPECT_EQ(row[x], 0) << y << "," << x;
        }
        // It reads back as it was written.
        BitmapRec back = null_bitmap;
        ASSERT_EQ(ReadBitmapFromFile(&back, path.c_str()), 0);
        // Reading gives padded rows even if the saved image was packed, so the row comparison
        // below stops at the row length of the source.
        EXPECT_EQ(back.BytesPerLine, static_cast<int>(fileStride));
        for (int y = 0; y < c.h; ++y)
            EXPECT_EQ(0, std::memcmp(back.ScanLine[y], r.ScanLine[y], r.BytesPerLine)) << y;
        Bitmap_Destory(&back);
        // SaveBmpToFile answers the other way round from the functions beside it: 1 is success and
        // 0 is failure.
        EXPECT_EQ(SaveBmpToFile(&r, path.c_str()), 1);
        EXPECT_EQ(SaveBmpToFile(&r, "/dev/full"), 0);
        Bitmap_Destory(&r);
    }
}

TEST(BitmapRec, SaveFailures)
{
    TempDir dir("bitmaprec");
    BitmapRec r = null_bitmap;
    // Packed colour rows of 30 pixels are 90 bytes long, which is not a multiple of 4 and matters
    // for the changed record below.
    ASSERT_EQ(Bitmap_New(&r, 30, 30, 24, 0), 0);
    EXPECT_EQ(SaveBitmapToFile(&r, "/dev/full"), 7);
    EXPECT_EQ(SaveBitmapToFile(&r, dir.file("no/such/folder.bmp").c_str()), 4);
    EXPECT_EQ(SaveBitmapToFile(&r, nullptr), 1);
    EXPECT_EQ(SaveBitmapToFile(nullptr, dir.file("x.bmp").c_str()), 1);
    // Here 0 is the failure, where SaveBitmapToFile answers 1 for the same null record.
    EXPECT_EQ(SaveBmpToFile(nullptr, dir.file("x.bmp").c_str()), 0);
    // The copy shares its pixels with r, so it is bent freely but not released.
    BitmapRec bad = r;
    bad.biBitCount = 4;
    EXPECT_EQ(SaveBitmapToFile(&bad, dir.file("x.bmp").c_str()), 1);
    bad = r;
    bad.BytesPerLine = 92; // a multiple of 4: the whole buffer goes out as bfSize says
    bad.bfSize = -1;
    EXPECT_EQ(SaveBitmapToFile(&bad, dir.file("x.bmp").c_str()), 1);
    // The folder is still empty, so the bad records were refused before a file was created.
    EXPECT_TRUE(TempDir::entries(dir.path()).empty());
    Bitmap_Destory(&r);
}

TEST(BitmapRec, ReadKeepsFileRowOrderAndHonoursTheOffset)
{
    TempDir dir("bitmaprec");
    for (int height : {5, -5}) {
        SCOPED_TRACE(height);
        BmpSpec s = layout(3, height, 8);
        s.customOffBits = true;
        // The rows start at 54 + 1024 + 8 = 1086, while a reader that works out the offset from
        // the depth would start at 1078.
        s.offBits = 54 + 1024 + 8; // a gap behind the table
        s.customTable = true;
        // Covers the table and the gap with 0x77. Since the rows hold 0 to 4, starting at the
        // wrong offset shows up in the first pixel.
        s.table.assign(1024 + 8, 0x77);
        s.customRows = true;
        for (int y = 0; y < 5; ++y)
            s.rows.insert(s.rows.end(), {uint8_t(y), uint8_t(y), uint8_t(y), 0});
        const std::string path = dir.file("rows.bmp");
        ASSERT_TRUE(BmpSpec::writeFile(path, s.bytes()));
        BitmapRec r = null_bitmap;
        ASSERT_EQ(ReadBitmapFromFile(&r, path.c_str()), 0);
        // A height of -5 comes back as 5 and the rows are not turned over, so the record no longer
        // tells which way up the picture was stored.
        EXPECT_EQ(r.biHeight, 5);
        EXPECT_EQ(r.BytesPerLine, 4);
        EXPECT_EQ(r.bfSize, 20);
        // The first row in the file is ScanLine[0]: the bottom row of a
        // bottom-up file, the top row of a top-down one.
        for (int y = 0; y < 5; ++y)
            EXPECT_EQ(r.ScanLine[y][0], y);
        Bitmap_Destory(&r);
    }
}

TEST(BitmapRec, ReadRefusals)
{
    TempDir dir("bitmaprec");
    // Three colour pixels are 9 bytes, padded to 12, times 2 rows = 24 bytes behind the headers.
    const std::vector<uint8_t> good = layout(3, 2, 24).bytes(); // 54 + 24
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        int result;
    };
    std::vector<Case> cases;
    // Result 6 is for a file that ends while its first bytes are read, 240 for contents that do
    // not fit together. Cut to 56 bytes the file has both headers but just 2 bytes after them, and
    // still counts as the first kind.
    cases.push_back({"10 bytes", std::vector<uint8_t>(good.begin(), good.begin() + 10), 6});
    cases.push_back({"file header only", std::vector<uint8_t>(good.begin(), good.begin() + 14), 6});
    cases.push_back({"no 4 bytes behind the headers", std::vector<uint8_t>(good.begin(), good.begin() + 56), 6});
    cases.push_back({"rows cut short", std::vector<uint8_t>(good.begin(), good.end() - 1), 240});
    {
        std::vector<uint8_t> b = good;
        b[0] = 'b';
        cases.push_back({"no BM", b, 240});
    }
    cases.push_back({"4 bits", layout(8, 2, 4).bytes(), 240});
    {
        BmpSpec s = layout(0, 2, 24);
        // A picture of width 0 has no rows. The 8 extra bytes carry the file past the test for 4
        // bytes behind the headers, so that the width itself is refused.
        s.trailing.assign(8, 0);
        cases.push_back({"width 0", s.bytes(), 1});
    }
    {
        BmpSpec s = layout(3, 2, 24);
        s.customOffBits = true;
        // The offset is close to 2^32, so adding the size of the rows to it in 32 bits would wrap
        // round to a small number.
        s.offBits = 0xFFFFFFF0u;
        cases.push_back({"offset behind the end", s.bytes(), 240});
    }
    {
        // The reader turns a negative height into a positive one, but INT_MIN has no positive int,
        // so it must be refused with 1.
        BmpSpec s = layout(3, INT_MIN, 24);
        s.customRows = true;
        s.rows.assign(8, 0);
        cases.push_back({"height INT_MIN", s.bytes(), 1});
        // The same spec serves again with both sizes at their largest, where the size of the rows
        // is far beyond the 62 bytes of the file.
        s.width = 0x7FFFFFFF;
        s.height = 0x7FFFFFFF;
        cases.push_back({"rows no file can hold", s.bytes(), 240});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file("bad.bmp");
        ASSERT_TRUE(BmpSpec::writeFile(path, c.bytes));
        BitmapRec r = null_bitmap;
        // The mark has to survive the failed read, and the buffer checked with it must still be
        // null, so the caller has nothing to release.
        r.biWidth = 42;
        EXPECT_EQ(ReadBitmapFromFile(&r, path.c_str()), c.result);
        EXPECT_EQ(r.biWidth, 42);
        EXPECT_EQ(r.buffer, nullptr);
    }
    BitmapRec r = null_bitmap;
    // A file that cannot be opened gives 5, which tells it apart from one that is too short.
    EXPECT_EQ(ReadBitmapFromFile(&r, dir.file("missing.bmp").c_str()), 5);
    EXPECT_EQ(ReadBitmapFromFile(&r, nullptr), 1);
    EXPECT_EQ(ReadBitmapFromFile(nullptr, "x"), 1);
}

} // namespace
