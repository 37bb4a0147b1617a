#pragma once

#include <cstddef>
#include <cstdint>

namespace imaging {

// Pixel rows of one image as the conversions walk them: the first stored
// row and the distance from one row to the next.
struct PixelRows {
    uint8_t* first = nullptr;
    ptrdiff_t stride = 0;
    int width = 0;
    int height = 0;
    int bits = 0;

    uint8_t* row(int y) const { return first + y * stride; }
};

} // namespace imaging
