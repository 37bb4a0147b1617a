#pragma once

#include "PixelRows.h"

namespace imaging {

// Clears pixels of a one-bit image to black where an 8-bit grey image of
// the same size is dark against its surroundings: the grey rows are
// smoothed, and each pixel away from the edges is weighed against the mean,
// spread and range of a window around it. Black pixels left alone between
// four white ones turn white again.
class AdaptiveBinarizer {
public:
    enum Variant {
        kEdgeRange,  // 10 x 10 windows, range test, edges blackened
        kSmallRange, // 8 x 8 windows, range test, an excluded rectangle
        kMean,       // 10 x 10 windows, mean test
    };

    struct Tuning {
        int selfWeight, leftWeight, rightWeight; // smoothing, percent
        int backgroundThreshold;                 // lighter pixels are skipped
        int darkThreshold;                       // darker windows are black
    };

    AdaptiveBinarizer(Variant variant, const Tuning& tuning);

    // Pixels of columns column..column + width - 1 and rows
    // row..row + height - 1 keep what bw holds.
    void exclude(int column, int row, int width, int height);

    // False when its work rows cannot be allocated (bw unchanged).
    bool run(const PixelRows& grey, const PixelRows& bw) const;

private:
    bool excluded(int x, int y) const;
    void smooth(const PixelRows& grey, uint8_t* out) const;

    Variant m_variant;
    Tuning m_tuning;
    int64_t m_exColumn = 0, m_exRow = 0, m_exEndColumn = 0, m_exEndRow = 0;
};

} // namespace imaging
