#pragma once

// Zoom internals: the map entry, and the workers under internal names. The
// exported C functions forward here, so calls inside the library never go
// through names another library in the host could interpose.

#include <cstdint>

#include "bitmap.h"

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

// The workers: 1 done, 0 refused (see ImageZoom1BitsNear and its kin).
int zoom1BitsNear(const BitmapRec* source, BitmapRec* dest);
int zoom8BitsNear(const BitmapRec* source, BitmapRec* dest);
int zoom24BitsNear(const BitmapRec* source, BitmapRec* dest);
int zoom1BitsBilinear(const BitmapRec* source, BitmapRec* dest);
int zoom8BitsBilinear(const BitmapRec* source, BitmapRec* dest);
int zoom24BitsBilinear(const BitmapRec* source, BitmapRec* dest);
int zoom1BitsCubic(const BitmapRec* source, BitmapRec* dest);
int zoom8BitsCubic(const BitmapRec* source, BitmapRec* dest);
int zoom24BitsCubic(const BitmapRec* source, BitmapRec* dest);

// The worker for the source's bit count; 0 for another bit count.
int zoomNear(const BitmapRec* source, BitmapRec* dest);
int zoomBilinear(const BitmapRec* source, BitmapRec* dest);
int zoomCubic(const BitmapRec* source, BitmapRec* dest);

// Zoom between two views with row tables of their own; 1 zoomed, 0 not.
int zoomFileMode(BitmapRec* source, BitmapRec* dest, int method);

} // namespace imaging
