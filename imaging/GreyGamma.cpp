/*
 * Works in two passes: the first counts the grey values to find the mean and with it the gamma,
 * the second replaces each pixel through a table of 256 results, so that pow runs once per grey
 * value and not per pixel.
 */
#include "GreyGamma.h"

#include <cmath>
#include <cstddef>

namespace imaging {

void correctGamma(uint8_t* rows, int width, int height, const GammaChoice& choice)
{
    const ptrdiff_t stride = (static_cast<ptrdiff_t>(width) + 3) & ~ptrdiff_t{3};
    uint64_t count[256] = {};
    for (int y = 0; y < height; ++y) {
        const uint8_t* row = rows + y * stride;
        for (int x = 0; x < width; ++x)
            ++count[row[x]];
    }
    uint64_t sum = 0;
    for (int i = 0; i < 256; ++i)
        sum += count[i] * static_cast<uint64_t>(i);
    // Width and height must be at least 1, since their product divides here. The mean is
    // truncated, so 129.9 still takes dark.
    const uint64_t mean = sum / (static_cast<uint64_t>(width) * static_cast<uint64_t>(height));
    const double gamma = mean >= 200 ? choice.bright : (mean >= 130 ? choice.middle : choice.dark);

    uint8_t table[256];
    for (int i = 0; i < 256; ++i) {
        const double v = 255.0 * std::pow(i / 255.0, gamma);
        // A gamma set from outside may be anything: NaN and infinity too.
        table[i] = v >= 255 ? 255 : (v > 0 ? static_cast<uint8_t>(v) : 0);
    }
    // With a gamma of 0, pow(0, 0) is 1 and black would turn into 255.
    table[0] = 0;
    table[255] = 255;
    for (int y = 0; y < height; ++y) {
        uint8_t* row = rows + y * stride;
        for (int x = 0; x < width; ++x)
            row[x] = table[row[x]];
    }
}

} // namespace imaging
