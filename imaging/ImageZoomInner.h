#pragma once

#include <cstdint>

#include "api/uposimage.h"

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

} // namespace imaging
