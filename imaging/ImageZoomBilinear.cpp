/*
 * Resizes an image by blending up to four neighbouring source pixels into one destination pixel.
 * Two axis maps are built first, one for columns and one for rows, and the pixel loops take source
 * positions and weights from them. The Pixel type supplies depth, channel count and access, so one
 * template serves the three depths. Rows are reached through ScanLine alone, so both images need
 * their row tables before the call. The result is 1, or 0 when a check or a map fails, before any
 * pixel is written.
 */
#include "CubicBilinearTable.h"
#include "ImageZoomInner.h"
#include "uposdevice_types.h"
#include "ZoomAxis.h"
#include "ZoomPixel.h"

namespace imaging {

namespace {

// Pixels A (pos, row), B (pos + 1, row), C (pos, row + 1), D (pos + 1,
// row + 1). Inside the last interpolated column and row all four are
// weighed; past them only what the image still has.
template <class Pixel>
int zoomBilinearDepth(const BitmapRec* source, BitmapRec* dest)
{
    if (!zoomable(source, dest, Pixel::kBits))
        return 0;
    ZoomAxis cols, rows;
    if (!cols.bilinear(dest->biWidth, source->biWidth) ||
        !rows.bilinear(dest->biHeight, source->biHeight))
        return 0;

    const int width = dest->biWidth;
    // Up to and including rightX and bottomY the loops read pos + 1, so the maps must keep that
    // neighbour inside the source there.
    const int rightX = cols.last();
    const int bottomY = rows.last();
    for (int y = 0; y < dest->biHeight; ++y) {
        const PosMapRateRec& r = rows[y];
        const uint8_t* r0 = source->ScanLine[r.pos];
        uint8_t* out = dest->ScanLine[y];
        // The row below is fetched only in this branch; past bottomY the source may not have one.
        if (y <= bottomY) {
            const uint8_t* r1 = source->ScanLine[r.pos + 1];
            // The weight in tenths picks a table row and the pixel value picks the entry, which
            // saves a multiplication per sample.
            const int* rowF = BilinearTable[r.FrontRate];
            const int* rowB = BilinearTable[r.BackRate];
            int x = 0;
            for (; x <= rightX; ++x) {
                const PosMapRateRec& c = cols[x];
                const int* colF = BilinearTable[c.FrontRate];
                const int* colB = BilinearTable[c.BackRate];
                for (int ch = 0; ch < Pixel::kChannels; ++ch) {
                    const int top = colF[Pixel::get(r0, c.pos, ch)] + colB[Pixel::get(r0, c.pos + 1, ch)];
                    const int bottom = colF[Pixel::get(r1, c.pos, ch)] + colB[Pixel::get(r1, c.pos + 1, ch)];
                    // top and bottom are blended values and also indices into the row weights'
                    // tables, so they have to stay in the range of a pixel value.
                    Pixel::put(out, x, ch, rowF[top] + rowB[bottom]);
                }
            }
            // Without a right neighbour the column weights drop out and two rows are blended at
            // one position. If rightX is below 0, this loop fills the whole row.
            for (; x < width; ++x) {
                const int pos = cols[x].pos;
                for (int ch = 0; ch < Pixel::kChannels; ++ch)
                    Pixel::put(out, x, ch, rowF[Pixel::get(r0, pos, ch)] + rowB[Pixel::get(r1, pos, ch)]);
            }
        } else {
            int x = 0;
            for (; x <= rightX; ++x) {
                const PosMapRateRec& c = cols[x];
                const int* colF = BilinearTable[c.FrontRate];
                const int* colB = BilinearTable[c.BackRate];
                for (int ch = 0; ch < Pixel::kChannels; ++ch)
                    Pixel::put(out, x, ch, colF[Pixel::get(r0, c.pos, ch)] + colB[Pixel::get(r0, c.pos + 1, ch)]);
            }
            // In the far corner neither neighbour is used and the pixel is copied unweighed.
            for (; x < width; ++x) {
                const int pos = cols[x].pos;
                for (int ch = 0; ch < Pixel::kChannels; ++ch)
                    Pixel::put(out, x, ch, Pixel::get(r0, pos, ch));
            }
        }
    }
    return 1;
}

} // namespace

} // namespace imaging

UPOS_EXPORT int ImageZoom1BitsBilinear(const BitmapRec* source, BitmapRec* dest) noexcept
{
    return imaging::zoomBilinearDepth<imaging::ZoomPixel1>(source, dest);
}

UPOS_EXPORT int ImageZoom8BitsBilinear(const BitmapRec* source, BitmapRec* dest) noexcept
{
    return imaging::zoomBilinearDepth<imaging::ZoomPixel8>(source, dest);
}

UPOS_EXPORT int ImageZoom24BitsBilinear(const BitmapRec* source, BitmapRec* dest) noexcept
{
    return imaging::zoomBilinearDepth<imaging::ZoomPixel24>(source, dest);
}

UPOS_EXPORT int ImageZoomBilinear(const BitmapRec* source, BitmapRec* dest) noexcept
{
    // The source's depth alone picks the function; a null source gives 0.
    return imaging::zoomByDepth(source, dest, ImageZoom1BitsBilinear, ImageZoom8BitsBilinear, ImageZoom24BitsBilinear);
}
