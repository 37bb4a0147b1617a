#pragma once

// Pixel access of the zoom workers per bit depth. Values are 0..255; a
// one-bit pixel reads as 255 when set, and a value of 161 or more sets it.

#include <cstdint>

#include "ImageZoomInner.h"

namespace imaging {

struct ZoomPixel1 {
    static constexpr int kBits = 1;
    static constexpr int kChannels = 1;
    // The left edge of the cubic zoom takes rows -1 and 0 for one-bit images.
    static constexpr int kCubicLeftRow = 0;

    static int get(const uint8_t* row, int x, int)
    {
        return (row[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0;
    }
    static void put(uint8_t* row, int x, int, int value)
    {
        const uint8_t mask = static_cast<uint8_t>(0x80 >> (x & 7));
        if (value >= 161)
            row[x >> 3] |= mask;
        else
            row[x >> 3] &= static_cast<uint8_t>(~mask);
    }
};

struct ZoomPixel8 {
    static constexpr int kBits = 8;
    static constexpr int kChannels = 1;
    static constexpr int kCubicLeftRow = 1;

    static int get(const uint8_t* row, int x, int) { return row[x]; }
    static void put(uint8_t* row, int x, int, int value) { row[x] = static_cast<uint8_t>(value); }
};

// Blue, green, red: each colour byte is zoomed on its own.
struct ZoomPixel24 {
    static constexpr int kBits = 24;
    static constexpr int kChannels = 3;
    static constexpr int kCubicLeftRow = 1;

    static int get(const uint8_t* row, int x, int c) { return row[3 * x + c]; }
    static void put(uint8_t* row, int x, int c, int value)
    {
        row[3 * x + c] = static_cast<uint8_t>(value);
    }
};

// Whether a worker for bits-deep images can run from source into dest:
// both that deep, with a size and a row table.
inline bool zoomable(const BitmapRec* source, const BitmapRec* dest, int bits)
{
    return source && dest && source->biBitCount == bits && dest->biBitCount == bits &&
           source->biWidth >= 1 && source->biHeight >= 1 && dest->biWidth >= 1 &&
           dest->biHeight >= 1 && source->ScanLine && dest->ScanLine;
}

} // namespace imaging
