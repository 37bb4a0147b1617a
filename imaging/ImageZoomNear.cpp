/*
 * Resizes an image by copying, for each destination pixel, the one source pixel its axis maps
 * name. No values are blended, so the result holds only values the source has, which suits palette
 * indices too. A destination row with the same source row as the one above it is copied from there
 * instead of being sampled again. Rows are therefore filled from top to bottom, and both images
 * need ScanLine in place.
 */
#include <cstring>

#include "ImageZoomInner.h"
#include "uposdevice_types.h"
#include "ZoomAxis.h"
#include "ZoomPixel.h"

namespace imaging {

namespace {

// Returns 1 when all rows are written, and 0 before touching dest when the images do not qualify
// or a map cannot be built.
template <class Pixel>
int zoomNearest(const BitmapRec* source, BitmapRec* dest)
{
    if (!zoomable(source, dest, Pixel::kBits))
        return 0;
    ZoomAxis cols, rows;
    if (!cols.nearest(dest->biWidth, source->biWidth) ||
        !rows.nearest(dest->biHeight, source->biHeight))
        return 0;

    const int width = dest->biWidth;
    // One-bit rows are cleared whole, padding included; deeper rows keep
    // their padding.
    const size_t rowBytes = Pixel::kBits == 1 ? static_cast<size_t>(dest->BytesPerLine)
                                              : static_cast<size_t>(width) * (Pixel::kBits / 8);
    for (int y = 0; y < dest->biHeight; ++y) {
        uint8_t* out = dest->ScanLine[y];
        // Relies on the row above being finished. With source rows 0, 0, 1, 1 the first and third
        // are sampled, the second and fourth copied.
        if (y > 0 && rows[y].pos == rows[y - 1].pos) {
            std::memmove(out, dest->ScanLine[y - 1], rowBytes);
            continue;
        }
        const uint8_t* in = source->ScanLine[rows[y].pos];
        if (Pixel::kBits == 1) {
            // The loop below writes only bytes that hold pixels; the rest of the line gets its
            // zeros here.
            std::memset(out, 0, rowBytes);
            // Eight destination pixels gathered per byte.
            for (int x = 0; x < width; x += 8) {
                // The last group may be short: at width 13 the group at x = 8 has n = 5.
                const int n = width - x < 8 ? width - x : 8;
                unsigned b = 0;
                for (int k = 0; k < n; ++k) {
                    const int c = cols[x + k].pos;
                    // The leftmost pixel is the highest bit. Source column 10 is in byte 1,
                    // shifted down by 7 - 2 = 5.
                    b = (b << 1) | ((in[c >> 3] >> (7 - (c & 7))) & 1u);
                }
                // Moves a short group up to the high bits: five pixels shift by 3, leaving three
                // zero bits behind them.
                out[x >> 3] = static_cast<uint8_t>(b << (8 - n));
            }
        } else if (Pixel::kBits == 8) {
            for (int x = 0; x < width; ++x)
                out[x] = in[cols[x].pos];
        } else {
            for (int x = 0; x < width; ++x) {
                const uint8_t* p = in + 3 * cols[x].pos;
                out[3 * x] = p[0];
                out[3 * x + 1] = p[1];
                out[3 * x + 2] = p[2];
            }
        }
    }
    return 1;
}

} // namespace

} // namespace imaging

UPOS_EXPORT int ImageZoom1BitsNear(const BitmapRec* source, BitmapRec* dest) noexcept
{
    return imaging::zoomNearest<imaging::ZoomPixel1>(source, dest);
}

UPOS_EXPORT int ImageZoom8BitsNear(const BitmapRec* source, BitmapRec* dest) noexcept
{
    return imaging::zoomNearest<imaging::ZoomPixel8>(source, dest);
}

UPOS_EXPORT int ImageZoom24BitsNear(const BitmapRec* source, BitmapRec* dest) noexcept
{
    return imaging::zoomNearest<imaging::ZoomPixel24>(source, dest);
}

UPOS_EXPORT int ImageZoomNear(const BitmapRec* source, BitmapRec* dest) noexcept
{
    // Passes the source's depth on as the choice of function; depths other than 1, 8 and 24 give
    // 0.
    return imaging::zoomByDepth(source, dest, ImageZoom1BitsNear, ImageZoom8BitsNear, ImageZoom24BitsNear);
}
