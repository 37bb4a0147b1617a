/*
 * Resizes an image by weighing 16 source pixels for one destination pixel, first along each of
 * four rows and then down the four results. Axis maps give the source positions and say which
 * destination columns and rows have enough neighbours for that; the margins outside use simpler
 * rules. Both weighing steps are table lookups, so values are clamped to a byte between them. As
 * the source is read through ScanLine while dest is being written, the two images must not share
 * pixels.
 */
#include "CubicBilinearTable.h"
#include "ImageZoomInner.h"
#include "uposdevice_types.h"
#include "ZoomAxis.h"
#include "ZoomPixel.h"

namespace imaging {

namespace {

inline int clampByte(int v)
{
    return v < 0 ? 0 : (v > 255 ? 255 : v);
}

// Rows between the first and the last interpolated one weigh the 4 x 4
// source pixels around the position; columns left and right of the
// interpolated range average two rows, other rows take the nearest pixel.
// Colour images keep one more pixel off the far edges.
template <class Pixel>
int zoomCubicDepth(const BitmapRec* source, BitmapRec* dest)
{
    if (!zoomable(source, dest, Pixel::kBits))
        return 0;
    // The weighing reads from pos - 1 to pos + 2, so the interpolated range has to end early
    // enough for two more pixels to follow.
    const int reach = Pixel::kBits == 24 ? 3 : 2;
    ZoomAxis cols, rows;
    if (!cols.cubic(dest->biWidth, source->biWidth, reach) ||
        !rows.cubic(dest->biHeight, source->biHeight, reach))
        return 0;

    const int width = dest->biWidth;
    const int leftX = cols.first();
    const int rightX = cols.last();
    const int topY = rows.first();
    const int bottomY = rows.last();
    for (int y = 0; y < dest->biHeight; ++y) {
        const PosMapRateRec& r = rows[y];
        uint8_t* out = dest->ScanLine[y];
        // Margin rows must leave before the four row pointers are fetched: at position 0, pos - 1
        // would index in front of ScanLine.
        if (y < topY || y > bottomY) {
            const uint8_t* in = source->ScanLine[r.pos];
            for (int x = 0; x < width; ++x)
                for (int ch = 0; ch < Pixel::kChannels; ++ch)
                    Pixel::put(out, x, ch, Pixel::get(in, cols[x].pos, ch));
            continue;
        }
        const uint8_t* in[4] = {source->ScanLine[r.pos - 1], source->ScanLine[r.pos],
                                source->ScanLine[r.pos + 1], source->ScanLine[r.pos + 2]};
        // BackRate, the tenths digit of the position, selects four numbers, and each of them
        // selects a row of ready products in CubicTableSet. FrontRate plays no part here.
        const signed char* rowK = CubicTable[r.BackRate];
        // The pair averaged in the left margin depends on the pixel type, while the right margin
        // uses in[1] and in[2]. kCubicLeftRow may be at most 2, or the second row would lie past
        // the array.
        const uint8_t* leftA = in[Pixel::kCubicLeftRow];
        const uint8_t* leftB = in[Pixel::kCubicLeftRow + 1];
        int x = 0;
        // The test against width matters for a destination narrower than its left margin. Averages
        // are truncated: 10 and 13 give 11.
        for (; x < leftX && x < width; ++x)
            for (int ch = 0; ch < Pixel::kChannels; ++ch)
                Pixel::put(out, x, ch, (Pixel::get(leftA, 0, ch) + Pixel::get(leftB, 0, ch)) / 2);
        for (; x <= rightX; ++x) {
            const PosMapRateRec& c = cols[x];
            const signed char* colK = CubicTable[c.BackRate];
            const int* k0 = CubicTableSet[colK[0]];
            const int* k1 = CubicTableSet[colK[1]];
            const int* k2 = CubicTableSet[colK[2]];
            const int* k3 = CubicTableSet[colK[3]];
            for (int ch = 0; ch < Pixel::kChannels; ++ch) {
                int sum = 0;
                for (int i = 0; i < 4; ++i) {
                    const uint8_t* row = in[i];
                    const int s = k0[Pixel::get(row, c.pos - 1, ch)] + k1[Pixel::get(row, c.pos, ch)] +
                                  k2[Pixel::get(row, c.pos + 1, ch)] + k3[Pixel::get(row, c.pos + 2, ch)];
                    // Cubic weights can push a sum outside 0 to 255, and here the sum becomes a
                    // table index. So -12 is looked up as 0 and 270 as 255.
                    sum += CubicTableSet[rowK[i]][clampByte(s)];
                }
                // The second pass can overshoot as well, so the total is clamped again before it
                // is stored.
                Pixel::put(out, x, ch, clampByte(sum));
            }
        }
        // Starts where the loops before it stopped, so each column is written once, even when no
        // column was interpolated.
        for (; x < width; ++x) {
            const int pos = cols[x].pos;
            for (int ch = 0; ch < Pixel::kChannels; ++ch)
                Pixel::put(out, x, ch, (Pixel::get(in[1], pos, ch) + Pixel::get(in[2], pos, ch)) / 2);
        }
    }
    return 1;
}

} // namespace

} // namespace imaging

UPOS_EXPORT int ImageZoom1BitsCubic(const BitmapRec* source, BitmapRec* dest) noexcept
{
    return imaging::zoomCubicDepth<imaging::ZoomPixel1>(source, dest);
}

UPOS_EXPORT int ImageZoom8BitsCubic(const BitmapRec* source, BitmapRec* dest) noexcept
{
    return imaging::zoomCubicDepth<imaging::ZoomPixel8>(source, dest);
}

UPOS_EXPORT int ImageZoom24BitsCubic(const BitmapRec* source, BitmapRec* dest) noexcept
{
    return imaging::zoomCubicDepth<imaging::ZoomPixel24>(source, dest);
}

UPOS_EXPORT int ImageZoomCubic(const BitmapRec* source, BitmapRec* dest) noexcept
{
    return imaging::zoomByDepth(source, dest, ImageZoom1BitsCubic, ImageZoom8BitsCubic, ImageZoom24BitsCubic);
}
