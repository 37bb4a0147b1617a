// Packing a loaded image into one BMP file image for the halftoning
// library, and refusing what cannot be packed safely.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "BmpSpec.h"
#include "DIB2Bitmap.h"
#include "MDib.h"

using upostest::BmpSpec;

namespace {

// Sets only the size and depth; the other BmpSpec fields keep their defaults until a test changes
// the one it is about.
BmpSpec layout(int w, int h, int bits)
{
    BmpSpec s;
    s.width = w;
    s.height = h;
    s.bits = static_cast<uint16_t>(bits);
    return s;
}

// Loads the layout's bytes; the test fails when they do not load.
void load(MDib& dib, const std::vector<uint8_t>& bytes)
{
    MDib::LoadStatus status;
    // A failed ASSERT_TRUE returns from this function only, which has to be void for that. The
    // caller carries on unless it wraps the call in ASSERT_NO_FATAL_FAILURE.
    ASSERT_TRUE(dib.Load(bytes.data(), static_cast<int>(bytes.size()), status)) << status;
}

// Copies bfSize bytes starting at the file header, so headers, colour table and rows must lie in
// one block. Call it only after a successful pack, since a refused handle has a null head_file.
std::vector<uint8_t> blockOf(const BitmapHandleRec& h)
{
    const uint8_t* p = reinterpret_cast<const uint8_t*>(h.head_file);
    return std::vector<uint8_t>(p, p + h.head_file->bfSize);
}

// Loads and packs in the constructor and frees the block in the destructor, so a test may leave
// through a failed ASSERT without leaking it. Copying is disabled because two objects would free
// the same block.
class Packed {
public:
    explicit Packed(const BmpSpec& s) : m_source(s.bytes())
    {
        load(m_dib, m_source);
        m_result = DIB2Bitmap(m_dib, m_handle);
    }
    // This runs after refusals too, when the handle is empty, so the status is not checked.
    ~Packed() { FreeBitmapHandleRec(m_handle); }
    Packed(const Packed&) = delete;
    Packed& operator=(const Packed&) = delete;

    int result() const { return m_result; }
    const BitmapHandleRec& handle() const { return m_handle; }
    const std::vector<uint8_t>& source() const { return m_source; }

private:
    std::vector<uint8_t> m_source;
    MDib m_dib;
    // Starts with null pointers, so the refusal test can tell that nothing was left in the handle.
    BitmapHandleRec m_handle{};
    int m_result = -1;
};

TEST(DIB2Bitmap, PacksEveryUncompressedDepthAsOneFileImage)
{
    for (int bits : {1, 4, 8, 16, 24, 32}) {
        SCOPED_TRACE(bits);
        BmpSpec s = layout(5, 3, bits);
        s.xPelsPerMeter = 1234;
        s.yPelsPerMeter = 5678;
        s.clrImportant = 7;
        Packed p(s);
        ASSERT_EQ(p.result(), 0);
        const BitmapHandleRec& h = p.handle();
        const uint8_t* block = reinterpret_cast<const uint8_t*>(h.head_file);
        // Up to 8 bits the packed table is full size whatever the source uses: 2, 16 or 256
        // entries of 4 bytes. Deeper images have none. At 8 bits the rows therefore start at 54 +
        // 1024 = 1078, at 24 bits directly at 54.
        const uint32_t entries = bits <= 8 ? 1u << bits : 0;
        const uint32_t stride = s.rowStride();
        // The file header takes 14 bytes and the info header 40, which gives the 54 used below.
        EXPECT_EQ(reinterpret_cast<const uint8_t*>(h.head_info), block + 14);
        // The unary plus makes a temporary value of the field. EXPECT_EQ takes its arguments by
        // reference, and with a 14-byte file header in front the 32-bit fields need not be aligned
        // in the block.
        EXPECT_EQ(+h.head_file->bfType, 0x4D42);
        EXPECT_EQ(+h.head_file->bfOffBits, 54 + 4 * entries);
        EXPECT_EQ(+h.head_file->bfSize, 54 + 4 * entries + 3 * stride);
        EXPECT_EQ(h.head_file->bfReserved1 | h.head_file->bfReserved2, 0);
        EXPECT_EQ(h.image_data, block + 54 + 4 * entries);
        if (entries)
            EXPECT_EQ(reinterpret_cast<const uint8_t*>(h.rgb_quad), block + 54);
        else
            EXPECT_EQ(h.rgb_quad, nullptr);
        EXPECT_EQ(+h.head_info->biSize, 40u);
        EXPECT_EQ(+h.head_info->biWidth, 5);
        EXPECT_EQ(+h.head_info->biHeight, 3);
        EXPECT_EQ(+h.head_info->biSizeImage, 3 * stride); // 0 in the source
        EXPECT_EQ(+h.head_info->biXPelsPerMeter, 1234);
        EXPECT_EQ(+h.head_info->biYPelsPerMeter, 5678);
        EXPECT_EQ(+h.head_info->biClrImportant, 7u);
        // Table and rows as in the source (whose 1-bit table is black first).
        const std::vector<uint8_t> t = s.tableBytes(), r = s.rowBytes();
        EXPECT_EQ(std::vector<uint8_t>(block + 54, block + 54 + t.size()), t);
        EXPECT_EQ(0, std::memcmp(h.image_data, r.data(), r.size()));
    }
}

TEST(DIB2Bitmap, KeepsAGivenImageSizeAndPacksLongHeadersToForty)
{
    BmpSpec s = layout(8, 2, 1);
    s.headerSize = 124;
    // The given size is kept in the info header although it is wrong for this image. bfSize does
    // not follow it: 14 + 40 + 2 * 4 bytes of table is 62, and two rows of 4 bytes make 70.
    s.sizeImage = 999;
    s.customTable = true;
    s.table = {1, 2, 3, 0, 250, 251, 252, 0};
    Packed p(s);
    ASSERT_EQ(p.result(), 0);
    EXPECT_EQ(+p.handle().head_info->biSize, 40u);
    EXPECT_EQ(+p.handle().head_info->biSizeImage, 999u);
    EXPECT_EQ(+p.handle().head_file->bfSize, 62u + 8);
    const uint8_t* table = reinterpret_cast<const uint8_t*>(p.handle().rgb_quad);
    EXPECT_EQ(std::vector<uint8_t>(table, table + 8), s.table);
}

TEST(DIB2Bitmap, ShortColourTableIsPaddedWithBlack)
{
    BmpSpec s = layout(4, 1, 8);
    // Only two of the 256 possible entries are stored. The packed table still has 1024 bytes: 8
    // from the source and 1016 zeros, so a pixel value above 1 finds black and not row data.
    // biClrUsed stays 2 all the same.
    s.clrUsed = 2;
    s.customTable = true;
    s.table = {10, 20, 30, 0, 40, 50, 60, 0};
    Packed p(s);
    ASSERT_EQ(p.result(), 0);
    const uint8_t* table = reinterpret_cast<const uint8_t*>(p.handle().rgb_quad);
    EXPECT_EQ(std::vector<uint8_t>(table, table + 8), s.table);
    EXPECT_EQ(std::vector<uint8_t>(table + 8, table + 1024), std::vector<uint8_t>(1016, 0));
    EXPECT_EQ(+p.handle().head_info->biClrUsed, 2u);
}

TEST(DIB2Bitmap, WhiteFirstOneBitImagesAreNormalised)
{
    // Width 10: one whole byte and two pixels of the next; two padding bytes.
    const std::vector<uint8_t> rows = {0x0F, 0xFF, 0xAA, 0x55, 0x33, 0x40, 0x12, 0x34};
    struct Case {
        uint8_t blue0;
        bool swapped;
    } cases[] = {{255, true}, {254, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.blue0));
        BmpSpec s = layout(10, 2, 1);
        s.customTable = true;
        // Entries are blue, green, red and a reserved byte. Only an exactly white first entry
        // before a black one triggers the swap; a blue of 254 is enough to leave table and rows as
        // they were.
        s.table = {c.blue0, 255, 255, 0, 0, 0, 0, 0};
        s.customRows = true;
        s.rows = rows;
        Packed p(s);
        ASSERT_EQ(p.result(), 0);
        const uint8_t* table = reinterpret_cast<const uint8_t*>(p.handle().rgb_quad);
        const uint8_t* px = p.handle().image_data;
        if (c.swapped) {
            EXPECT_EQ(std::vector<uint8_t>(table, table + 8),
                      (std::vector<uint8_t>{0, 0, 0, 0, 255, 255, 255, 0}));
            // Swapping the table entries means inverting the pixels so that the picture stays the
            // same. In the second row 0x33 becomes 0xCC; of 0x40 only the top two bits are pixels,
            // so 01 becomes 10 and the other six bits are cleared, giving 0x80. The padding bytes
            // 0x12 and 0x34 are not touched.
            const std::vector<uint8_t> want = {0xF0, 0x00, 0xAA, 0x55, 0xCC, 0x80, 0x12, 0x34};
            EXPECT_EQ(std::vector<uint8_t>(px, px + 8), want);
        } else {
            EXPECT_EQ(std::vector<uint8_t>(table, table + 8), s.table);
            EXPECT_EQ(std::vector<uint8_t>(px, px + 8), rows);
        }
    }
}

TEST(DIB2Bitmap, NormalisationMasksEveryPartialByteWidth)
{
    // Covers each count of pixels in the last byte, including the full bytes at widths 8 and 16. A
    // row takes 4 bytes throughout. Width 10, for example, must give 0xFF 0xC0 and then the
    // untouched 0x77 0x77.
    for (int width = 1; width <= 16; ++width) {
        SCOPED_TRACE(width);
        BmpSpec s = layout(width, 1, 1);
        s.customTable = true;
        s.table = {255, 255, 255, 0, 0, 0, 0, 0};
        s.customRows = true;
        s.rows = {0x00, 0x00, 0x77, 0x77};
        Packed p(s);
        ASSERT_EQ(p.result(), 0);
        const uint8_t* px = p.handle().image_data;
        // Inverted zeros are ones, but only where there are pixels.
        for (int x = 0; x < 16; ++x)
            EXPECT_EQ((px[x / 8] >> (7 - x % 8)) & 1, x < width ? 1 : 0) << "pixel " << x;
        EXPECT_EQ(px[2], 0x77);
        EXPECT_EQ(px[3], 0x77);
    }
}

TEST(DIB2Bitmap, RefusesWhatItCannotPackAndLeavesTheHandleEmpty)
{
    struct Case {
        const char* name;
        BmpSpec layout;
    };
    // Each layout has to pass MDib::Load, or load() fails the test. The refusal is thus shown to
    // come from DIB2Bitmap and not from the loader.
    std::vector<Case> cases;
    {
        BmpSpec s = layout(2, 2, 16);
        s.compression = 3;
        s.customTable = true;
        // Twelve bytes stand where bit fields keep their three 4-byte colour masks.
        s.table.assign(12, 0xF0);
        cases.push_back({"16-bit bit fields", s});
    }
    {
        BmpSpec s = layout(2, 2, 8);
        s.compression = 1;
        cases.push_back({"RLE", s});
    }
    cases.push_back({"width 0", layout(0, 2, 24)});
    cases.push_back({"width -3", layout(-3, 2, 24)});
    cases.push_back({"height 0", layout(2, 0, 24)});
    cases.push_back({"top-down", layout(8, -2, 1)});
    {
        BmpSpec s = layout(2, 2, 0);
        s.customTable = true; // 2^0 entries
        s.table.assign(4, 0);
        cases.push_back({"bit count 0", s});
    }
    cases.push_back({"bit count 7", layout(2, 2, 7)});
    cases.push_back({"bit count 64", layout(2, 2, 64)});
    {
        // In 32 bits, width * 24 wraps to -24. A row size computed as (width * bits + 31) / 32 * 4
        // would then be 0 and seem to fit into the 46 bytes given, so the size needs wider
        // arithmetic.
        BmpSpec s = layout(0x7FFFFFFF, 1, 24);
        s.customRows = true;
        s.rows.assign(46, 0);
        cases.push_back({"rows of width 0x7FFFFFFF in 100 bytes", s});
    }
    {
        // One row is 2^18 * 4 = 2^20 bytes, which still fits 32 bits, but 2^18 such rows make
        // 2^38, whose low 32 bits are 0.
        BmpSpec s = layout(0x40000, 0x40000, 32);
        s.customRows = true;
        s.rows.assign(64, 0);
        cases.push_back({"rows that overflow 32 bits", s});
    }
    {
        // Three pixels are 9 bytes, padded to 12, so two rows need 24 bytes and get 23. The last
        // row's padding counts as well.
        BmpSpec s = layout(3, 2, 24);
        s.customRows = true;
        s.rows.assign(12 + 11, 0);
        cases.push_back({"second row one byte short", s});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Packed p(c.layout);
        EXPECT_EQ(p.result(), 1);
        EXPECT_EQ(p.handle().head_file, nullptr);
        EXPECT_EQ(p.handle().head_info, nullptr);
        EXPECT_EQ(p.handle().rgb_quad, nullptr);
        EXPECT_EQ(p.handle().image_data, nullptr);
    }
    // An MDib that never loaded anything is refused with the same status.
    MDib empty;
    BitmapHandleRec h{};
    EXPECT_EQ(DIB2Bitmap(empty, h), 1);
    EXPECT_EQ(h.head_file, nullptr);
}

TEST(DIB2Bitmap, PackedImageOutlivesItsSource)
{
    BitmapHandleRec h{};
    std::vector<uint8_t> bytes = layout(3, 3, 24).bytes();
    {
        // The MDib is gone before the handle is read, so the block must not point into it.
        MDib dib;
        load(dib, bytes);
        ASSERT_EQ(DIB2Bitmap(dib, h), 0);
    }
    // Rows of 9 bytes are padded to 12, so the whole block is 54 + 36 = 90 bytes.
    EXPECT_EQ(0, std::memcmp(h.image_data, bytes.data() + 54, 3 * 12));
    EXPECT_EQ(blockOf(h).size(), 54u + 36);
    EXPECT_EQ(FreeBitmapHandleRec(h), 0);
    EXPECT_EQ(h.head_file, nullptr);
    EXPECT_EQ(h.image_data, nullptr);
    // The first free cleared the pointers, so a second one finds nothing to release and reports 13
    // instead of freeing the block twice.
    EXPECT_EQ(FreeBitmapHandleRec(h), 13);
}

// Packing in place gives the halftoning library the very bytes a copy
// would, wherever the image already lies as packed, and copies otherwise.
TEST(DIB2Bitmap, InPlaceGivesTheBytesOfTheCopy)
{
    struct Case {
        const char* name;
        BmpSpec layout;
        bool inPlace;
    };
    std::vector<Case> cases;
    cases.push_back({"24 bits", layout(5, 3, 24), true});
    cases.push_back({"32 bits", layout(3, 2, 32), true});
    cases.push_back({"16 bits", layout(7, 2, 16), true});
    cases.push_back({"8 bits, full table", layout(5, 2, 8), true});
    cases.push_back({"4 bits", layout(9, 3, 4), true});
    cases.push_back({"1 bit, black first", layout(10, 2, 1), true});
    {
        BmpSpec s = layout(10, 2, 1);
        s.customTable = true;
        s.table = {255, 255, 255, 0, 0, 0, 0, 0};
        cases.push_back({"1 bit, white first: inverted by the copy", s, false});
    }
    {
        BmpSpec s = layout(4, 1, 8);
        s.clrUsed = 2;
        s.customTable = true;
        s.table = {10, 20, 30, 0, 40, 50, 60, 0};
        cases.push_back({"8 bits, short table: padded by the copy", s, false});
    }
    {
        BmpSpec s = layout(8, 2, 1);
        s.headerSize = 124;
        cases.push_back({"124-byte header: cut to 40 by the copy", s, false});
    }
    {
        BmpSpec s = layout(3, 2, 24);
        s.sizeImage = 0;
        // The copy fills in a missing size, here 2 * 12 = 24. The block packed in place must show
        // the same value, since the headers are compared too.
        cases.push_back({"no image size", s, true});
    }
    {
        BmpSpec s = layout(3, 2, 24);
        s.trailing = {1, 2, 3, 4, 5, 6, 7};
        cases.push_back({"bytes behind the rows", s, true});
    }
    {
        BmpSpec s = layout(3, 2, 24);
        s.clrUsed = 2;
        s.customTable = true;
        s.table = {1, 2, 3, 0, 4, 5, 6, 0};
        cases.push_back({"a colour count in a 24-bit image: no table for either", s, true});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> bytes = c.layout.bytes();
        // Each path gets its own MDib, so nothing that packing in place writes into its image can
        // reach the copy.
        MDib copied;
        ASSERT_NO_FATAL_FAILURE(load(copied, bytes));
        BitmapHandleRec copy{};
        ASSERT_EQ(DIB2Bitmap(copied, copy), 0);

        MDib loaded;
        ASSERT_NO_FATAL_FAILURE(load(loaded, bytes));
        BitmapHandleRec packed{};
        // Starts as the opposite of the expected answer, so a call that leaves the flag alone
        // fails the test.
        bool borrowed = !c.inPlace;
        ASSERT_EQ(DIB2BitmapInPlace(loaded, packed, borrowed), 0);
        EXPECT_EQ(borrowed, c.inPlace);
        if (borrowed) {
            // A borrowed block is the MDib's own memory: it is valid only as long as the MDib and
            // must not be freed through the handle.
            EXPECT_EQ(reinterpret_cast<uint8_t*>(packed.head_file), loaded.FileImage());
        }
        EXPECT_EQ(blockOf(packed), blockOf(copy));
        // The two blocks lie at different addresses, so offsets are compared and not pointers.
        EXPECT_EQ(packed.image_data - reinterpret_cast<uint8_t*>(packed.head_file),
                  copy.image_data - reinterpret_cast<uint8_t*>(copy.head_file));
        EXPECT_EQ(packed.rgb_quad == nullptr, copy.rgb_quad == nullptr);
        if (!borrowed)
            FreeBitmapHandleRec(packed);
        FreeBitmapHandleRec(copy);
    }
}

// What cannot be packed is refused in place as by the copy.
TEST(DIB2Bitmap, InPlaceRefusesAsTheCopyDoes)
{
    BmpSpec s = layout(4, 4, 8);
    s.compression = 1;
    s.customRows = true;
    // Two bytes are far less than the 16 that four plain rows would take, yet the image has to
    // load, so that the refusal is the packer's.
    s.rows = {0, 1};
    MDib dib;
    ASSERT_NO_FATAL_FAILURE(load(dib, s.bytes()));
    BitmapHandleRec h{};
    // Set to true beforehand: a refusal has to reset it, since there is no block to borrow.
    bool borrowed = true;
    EXPECT_EQ(DIB2BitmapInPlace(dib, h, borrowed), 1);
    EXPECT_FALSE(borrowed);
    EXPECT_EQ(h.head_file, nullptr);
}

} // namespace
