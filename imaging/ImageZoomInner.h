#pragma once

#include <cstdint>

#include "uposimage.h"

// One destination column (or row) of a zoom: its source column (row) and the
// interpolation weights in tenths, FrontRate + BackRate = 10. The cubic maps
// keep the tenths digit of the position in BackRate.
struct PosMapRateRec {
    int32_t pos;
    uint8_t FrontRate;
    uint8_t BackRate;
};

namespace imaging {

// Methods of ImageZoom and ImageZoomFileMode.
enum ZoomMethod { kZoomCubic = 1, kZoomBilinear = 2, kZoomNearest = 3 };

using ZoomFunction = int (*)(const BitmapRec* source, BitmapRec* dest);

// A method's zoom for the source's depth: 1, 8 or 24 bits; 0 for any other.
inline int zoomByDepth(const BitmapRec* source, BitmapRec* dest, ZoomFunction bits1, ZoomFunction bits8,
                       ZoomFunction bits24)
{
    switch (source ? source->biBitCount : 0) {
    case 1: return bits1(source, dest);
    case 8: return bits8(source, dest);
    case 24: return bits24(source, dest);
    default: return 0;
    }
}

} // namespace imaging
