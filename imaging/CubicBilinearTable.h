#pragma once

// The zoom's weight tables (declared in the public header): every weight x
// value product of the pixel loops is one lookup. Weights are tenths
// (bilinear) or rows of kernel values in 1/1024 (cubic convolution).

#include "api/uposimage.h"

namespace imaging {

// The twenty distinct values, x 1024 and rounded, of the cubic-convolution
// kernel (a = -1) at the distances 0, 0.1 ... 2.0, ascending: the rows of
// CubicTableSet.
constexpr int kCubicKernel[20] = {-151, -147, -131, -128, -98, -83, -65, -33, -9, 0,
                                  112,  238,  372,  508,  640, 762, 867, 950, 1005, 1024};

} // namespace imaging
