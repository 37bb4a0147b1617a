#pragma once

#include <cstdint>

namespace imaging {

// The gammas of one correction curve by the image's mean grey level.
struct GammaChoice {
    double dark;   // mean below 130
    double middle; // 130 to 199
    double bright; // 200 and more
};

// Corrects width x height 8-bit pixels in place, rows (width + 3) & ~3
// bytes apart, with the gamma the mean grey level picks: each value 1..254
// becomes 255 x (v / 255)^gamma, truncated; 0 and 255 stay.
void correctGamma(uint8_t* rows, int width, int height, const GammaChoice& choice);

} // namespace imaging
