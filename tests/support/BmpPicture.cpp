/*
 * Builds uncompressed BMP file images in memory, with multi-byte fields stored low byte first.
 * makeBmp works out table size, row stride and pixel offset, allocates the whole image zeroed, and
 * then fills in headers, colour table and rows, asking the callback for each pixel. The fixtures
 * take another path, joining a constant header to literal table and row bytes, so they do not
 * depend on makeBmp being right.
 */
#include "BmpPicture.h"

namespace upostest {

void setU16(BmpBytes& b, size_t at, uint16_t v)
{
    b.at(at) = static_cast<unsigned char>(v);
    b.at(at + 1) = static_cast<unsigned char>(v >> 8);
}

namespace {

// Overwrites four bytes without a range check, unlike setU16, so the buffer must already have its
// full size.
void setU32(BmpBytes& b, size_t at, uint32_t v) { BmpSpec::set32(b, at, v); }

} // namespace

// Height is given as a positive number even for a top-down picture; topDown alone makes the stored
// height negative.
BmpBytes makeBmp(const PictureSpec& layout, const std::function<uint32_t(int x, int y)>& pixel)
{
    std::vector<uint32_t> palette = layout.palette;
    if (layout.bitCount <= 8 && palette.empty()) {
        const int n = 1 << layout.bitCount;
        for (int i = 0; i < n; ++i) {
            // Spreads the greys evenly from 0 to 255: with 4 bits the step is 17, so entry 1 is
            // 0x111111.
            const uint32_t g = static_cast<uint32_t>(i * 255 / (n - 1));
            palette.push_back((g << 16) | (g << 8) | g);
        }
    }
    const size_t tableBytes = layout.bitCount <= 8 ? 4 * palette.size() : 0;
    // Rows are padded to a multiple of four bytes: 9 pixels of 24 bits are 27 bytes and take 28.
    const size_t stride = ((static_cast<size_t>(layout.width) * layout.bitCount + 31) / 32) * 4;
    const size_t offBits = 54 + tableBytes;
    // The zero fill matters: fields not written below and the row padding stay 0, and the 1 and 4
    // bit cases only OR bits in.
    BmpBytes b(offBits + stride * static_cast<size_t>(layout.height), 0);
    b[0] = 'B';
    b[1] = 'M';
    setU32(b, 2, static_cast<uint32_t>(b.size()));
    setU32(b, 10, static_cast<uint32_t>(offBits));
    setU32(b, 14, 40);
    setU32(b, 18, static_cast<uint32_t>(layout.width));
    setU32(b, 22, static_cast<uint32_t>(layout.topDown ? -layout.height : layout.height));
    setU16(b, 26, 1);
    setU16(b, 28, static_cast<uint16_t>(layout.bitCount));
    setU32(b, 34, static_cast<uint32_t>(stride * layout.height));
    setU32(b, 38, static_cast<uint32_t>(layout.xPelsPerMeter));
    setU32(b, 42, static_cast<uint32_t>(layout.yPelsPerMeter));
    for (size_t i = 0; i < palette.size() && layout.bitCount <= 8; ++i) {
        // Stored as blue, green, red and a zero byte, so 0x112233 becomes 33 22 11 00.
        b[54 + 4 * i] = static_cast<unsigned char>(palette[i]);
        b[55 + 4 * i] = static_cast<unsigned char>(palette[i] >> 8);
        b[56 + 4 * i] = static_cast<unsigned char>(palette[i] >> 16);
    }
    for (int y = 0; y < layout.height; ++y) {
        // Bottom-up images hold the last picture row first.
        const int stored = layout.topDown ? y : layout.height - 1 - y;
        unsigned char* row = &b[offBits + stride * static_cast<size_t>(stored)];
        for (int x = 0; x < layout.width; ++x) {
            const uint32_t v = pixel(x, y);
            switch (layout.bitCount) {
            case 1:
                // The leftmost pixel is the highest bit: x = 10 sets 0x20 in byte 1.
                if (v & 1)
                    row[x / 8] |= static_cast<unsigned char>(0x80 >> (x % 8));
                break;
            case 4:
                row[x / 2] |= static_cast<unsigned char>((v & 0x0F) << (x % 2 ? 0 : 4));
                break;
            case 8:
                row[x] = static_cast<unsigned char>(v);
                break;
            case 16: {
                // Keeps five bits a colour: 0xFF8000 gives 31, 16, 0 and the word 0x7E00.
                const uint32_t r = (v >> 19) & 31, g = (v >> 11) & 31, bl = (v >> 3) & 31;
                const uint32_t w = (r << 10) | (g << 5) | bl;
                row[2 * x] = static_cast<unsigned char>(w);
                row[2 * x + 1] = static_cast<unsigned char>(w >> 8);
                break;
            }
            default: {
                const int n = layout.bitCount / 8;
                row[n * x] = static_cast<unsigned char>(v);
                row[n * x + 1] = static_cast<unsigned char>(v >> 8);
                row[n * x + 2] = static_cast<unsigned char>(v >> 16);
                break;
            }
            }
        }
    }
    return b;
}

namespace {

// Both arrays must hold 8 bytes, as the size in a parameter is not enforced. The header's size
// 0x46 is 54 + 8 + 8 = 70. The first four row bytes are the bottom row.
BmpBytes fixture(const unsigned char table[8], const unsigned char rows[8])
{
    static const unsigned char head[54] = {
        0x42, 0x4D, 0x46, 0, 0, 0, 0, 0, 0, 0, 0x3E, 0, 0, 0, // file header
        0x28, 0, 0, 0, 0x08, 0, 0, 0, 0x02, 0, 0, 0,          // info size, width, height
        0x01, 0, 0x01, 0, 0, 0, 0, 0, 0x08, 0, 0, 0,          // planes, bits, compression, image size
        0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};      // resolutions, colours
    BmpBytes b(head, head + 54);
    b.insert(b.end(), table, table + 8);
    b.insert(b.end(), rows, rows + 8);
    return b;
}

} // namespace

// A set bit picks the second colour, white, so 0x0F makes the left half of the top row black.
BmpBytes fixtureA()
{
    const unsigned char table[8] = {0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0};
    const unsigned char rows[8] = {0xF0, 0, 0, 0, 0x0F, 0, 0, 0};
    return fixture(table, rows);
}

BmpBytes fixtureB()
{
    const unsigned char table[8] = {0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0};
    const unsigned char rows[8] = {0x0F, 0, 0, 0, 0xF0, 0, 0, 0};
    return fixture(table, rows);
}

BmpBytes fixtureC()
{
    const unsigned char table[8] = {0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0};
    const unsigned char rows[8] = {0xFF, 0, 0, 0, 0x7F, 0, 0, 0};
    return fixture(table, rows);
}

} // namespace upostest
