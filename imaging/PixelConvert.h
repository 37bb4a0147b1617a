#pragma once

#include "PixelRows.h"

namespace imaging {

// Depth conversions between images of the same size, row by row, pixels
// only (row padding is left alone). One bit: 1 white, 0 black.

// 1, 8 or 24 bits into 8-bit grey: a set bit is 255, colour its grey level.
void convertToGrey(const PixelRows& source, const PixelRows& grey);
// 1, 8 or 24 bits into 24-bit colour: grey v is v, v, v.
void convertToColour(const PixelRows& source, const PixelRows& colour);
// 8 or 24 bits into one bit: white where the grey level exceeds threshold.
void convertToBlackWhite(const PixelRows& source, const PixelRows& bw, int threshold);
// Every pixel of a one-bit image white; the bits past the last pixel 0.
void fillWhite(const PixelRows& bw);

} // namespace imaging
