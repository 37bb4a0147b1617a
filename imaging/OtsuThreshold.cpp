/*
 * Counts grey levels into 256 buckets, from a sampled grid or a clipped rectangle, and picks the
 * level that splits dark from light. Both counting methods add to what is already there, so
 * several calls can feed one histogram before otsuThreshold reads it. The level returned belongs
 * to the dark class.
 */
#include "OtsuThreshold.h"

#include <algorithm>

namespace imaging {

void GreyHistogram::addSampled(const PixelRows& grey)
{
    // A width of 12000 gives step 3, so 4000 columns are read; no width yields more than 5000.
    const int colStep = grey.width <= 5000 ? 1 : grey.width / 5000 + 1;
    const int rowStep = grey.height <= 7000 ? 1 : grey.height / 7000 + 1;
    for (int y = 0; y < grey.height; y += rowStep) {
        const uint8_t* in = grey.row(y);
        for (int x = 0; x < grey.width; x += colStep)
            ++count[in[x]];
    }
}

void GreyHistogram::addRect(const PixelRows& grey, int column, int row, int width, int height)
{
    // In 64 bits: a corner far out must not wrap round into the image.
    const int x0 = static_cast<int>(std::max<int64_t>(column, 0));
    const int y0 = static_cast<int>(std::max<int64_t>(row, 0));
    const int x1 = static_cast<int>(std::min<int64_t>(int64_t{column} + width, grey.width));
    const int y1 = static_cast<int>(std::min<int64_t>(int64_t{row} + height, grey.height));
    for (int y = y0; y < y1; ++y) {
        const uint8_t* in = grey.row(y);
        for (int x = x0; x < x1; ++x)
            ++count[in[x]];
    }
}

// Class sums in 64 bits: 35 million samples of up to 255 pass 2^31.
bool otsuThreshold(const GreyHistogram& histogram, int& threshold)
{
    uint64_t total = 0, totalSum = 0;
    for (int i = 0; i < 256; ++i) {
        total += histogram.count[i];
        totalSum += histogram.count[i] * static_cast<uint64_t>(i);
    }
    uint64_t lower = 0, lowerSum = 0;
    double best = 0;
    bool found = false;
    for (int t = 0; t < 256; ++t) {
        const uint64_t n = histogram.count[t];
        // An empty level would repeat the split before it, and skipping it keeps lower above 0 for
        // the division below.
        if (n == 0)
            continue;
        lower += n;
        lowerSum += n * static_cast<uint64_t>(t);
        const uint64_t upper = total - lower;
        if (upper == 0)
            break;
        const int64_t d = static_cast<int64_t>(lowerSum / lower) -
                          static_cast<int64_t>((totalSum - lowerSum) / upper);
        const double measure = static_cast<double>(upper) * static_cast<double>(lower) *
                               static_cast<double>(d * d);
        // Strictly greater keeps the lowest of equal splits. With 3 samples at 10 and 1 at 200, t
        // = 10 scores 1 * 3 * 190 * 190 = 108300 and wins.
        if (measure > best) {
            best = measure;
            threshold = t;
            found = true;
        }
    }
    return found;
}

} // namespace imaging
