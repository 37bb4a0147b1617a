#pragma once

#include <cstdint>

#include "PixelRows.h"

namespace imaging {

// Grey-level counts of an 8-bit image.
struct GreyHistogram {
    uint64_t count[256] = {};

    // Every column and row up to 5000 columns and 7000 rows; of larger
    // images every n-th, starting with the first.
    void addSampled(const PixelRows& grey);
    // Every pixel of columns column..column + width - 1 and rows
    // row..row + height - 1 (rows in stored order), clipped to the image.
    void addRect(const PixelRows& grey, int column, int row, int width, int height);
};

// The threshold that best separates the two classes of grey levels (Otsu):
// false when there is none (a single grey level, or no samples).
bool otsuThreshold(const GreyHistogram& histogram, int& threshold);

} // namespace imaging
