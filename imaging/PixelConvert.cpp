/*
 * Converts images between 1, 8 and 24 bits per pixel, one row at a time. Source and destination
 * are walked with the same y and x and the sizes are taken from the source, so the destination
 * must be at least as large. One-bit output goes through packRow, which asks a predicate for each
 * pixel and writes whole bytes.
 */
#include "PixelConvert.h"

#include <cstring>

#include "GreyLevel.h"

namespace imaging {

namespace {

// The leftmost pixel is the top bit: x = 10 reads byte 1 shifted right by 5.
inline int bitAt(const uint8_t* row, int x)
{
    return (row[x >> 3] >> (7 - (x & 7))) & 1;
}

// Packs the pixels of one row into bits, eight at a time; the bits of the
// last byte past the width are 0.
template <class White>
void packRow(uint8_t* out, int width, White white)
{
    const int whole = width / 8;
    for (int i = 0; i < whole; ++i) {
        unsigned b = 0;
        for (int k = 0; k < 8; ++k)
            b = (b << 1) | (white(8 * i + k) ? 1u : 0u);
        out[i] = static_cast<uint8_t>(b);
    }
    // The leftover pixels move up to the top bits: at width 10, two white pixels give 3 << 6 =
    // 0xC0 in byte 1.
    if (const int rest = width % 8) {
        unsigned b = 0;
        for (int k = 0; k < rest; ++k)
            b = (b << 1) | (white(8 * whole + k) ? 1u : 0u);
        out[whole] = static_cast<uint8_t>(b << (8 - rest));
    }
}

} // namespace

void convertToGrey(const PixelRows& source, const PixelRows& grey)
{
    for (int y = 0; y < source.height; ++y) {
        const uint8_t* in = source.row(y);
        uint8_t* out = grey.row(y);
        if (source.bits == 1) {
            for (int x = 0; x < source.width; ++x)
                out[x] = bitAt(in, x) ? 255 : 0;
        } else if (source.bits == 24) {
            for (int x = 0; x < source.width; ++x)
                out[x] = static_cast<uint8_t>(greyOf(in + 3 * x));
        } else {
            std::memcpy(out, in, static_cast<size_t>(source.width));
        }
    }
}

void convertToColour(const PixelRows& source, const PixelRows& colour)
{
    for (int y = 0; y < source.height; ++y) {
        const uint8_t* in = source.row(y);
        uint8_t* out = colour.row(y);
        if (source.bits == 24) {
            // Copies the pixel bytes, not the stride, so the padding of the destination row stays
            // as it was.
            std::memcpy(out, in, static_cast<size_t>(source.width) * 3);
            continue;
        }
        for (int x = 0; x < source.width; ++x) {
            const uint8_t v = source.bits == 1 ? (bitAt(in, x) ? 255 : 0) : in[x];
            out[3 * x] = out[3 * x + 1] = out[3 * x + 2] = v;
        }
    }
}

// Any depth but 24 is read as one byte per pixel, so a one-bit source must not come here. A level
// equal to threshold turns black, which matches otsuThreshold counting its level in the lower
// class.
void convertToBlackWhite(const PixelRows& source, const PixelRows& bw, int threshold)
{
    for (int y = 0; y < source.height; ++y) {
        const uint8_t* in = source.row(y);
        if (source.bits == 24)
            packRow(bw.row(y), source.width, [in, threshold](int x) { return greyOf(in + 3 * x) > threshold; });
        else
            packRow(bw.row(y), source.width, [in, threshold](int x) { return in[x] > threshold; });
    }
}

void fillWhite(const PixelRows& bw)
{
    for (int y = 0; y < bw.height; ++y)
        packRow(bw.row(y), bw.width, [](int) { return true; });
}

} // namespace imaging
