#pragma once

#include <cstdint>

namespace imaging {

// 0.114, 0.587 and 0.299 of each colour value in 1/1024.
extern const int32_t BMPBlueToGrayTable[256];
extern const int32_t BMPGreenToGrayTable[256];
extern const int32_t BMPRedToGrayTable[256];

// Grey level of a 24-bit pixel; white is exactly 255.
inline int greyOf(const uint8_t* bgr)
{
    const int v =
        (BMPBlueToGrayTable[bgr[0]] + BMPGreenToGrayTable[bgr[1]] + BMPRedToGrayTable[bgr[2]]) >> 10;
    return v > 255 ? 255 : v;
}

} // namespace imaging
