#pragma once

// The zoom's weight tables: every weight x value product of the pixel loops
// is one lookup here. Weights are tenths (bilinear) or rows of kernel values
// in 1/1024 (cubic convolution).

#include "MExport.h"

// [weight in tenths][value]: weight x value / 10, rounded so that the two
// products of a pixel pair never sum past 255.
UPOS_EXPORT const int BilinearTable[11][256];
// [kernel row][value]: value x kernel value / 1024, rounded half away from 0.
UPOS_EXPORT const int CubicTableSet[20][256];
// [tenths of the offset][pixel -1, 0, +1, +2]: kernel rows of CubicTableSet.
UPOS_EXPORT const signed char CubicTable[11][4];

namespace imaging {

// The twenty distinct values, x 1024 and rounded, of the cubic-convolution
// kernel (a = -1) at the distances 0, 0.1 ... 2.0, ascending: the rows of
// CubicTableSet.
constexpr int kCubicKernel[20] = {-151, -147, -131, -128, -98, -83, -65, -33, -9, 0,
                                  112,  238,  372,  508,  640, 762, 867, 950, 1005, 1024};

} // namespace imaging
