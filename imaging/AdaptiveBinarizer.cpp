/*
 * Decides black pixels from a smoothed copy of the grey rows and writes them into the one-bit
 * image, where a set bit is white. Sums per column slide down the image and window sums slide
 * along each row, so mean and deviation cost the same whatever the window size. The main pass only
 * clears bits and never reads them, so pixels it does not judge black keep what the caller put
 * there. The lone-pixel pass must come after it, because it looks at finished neighbours on all
 * four sides.
 */
#include "AdaptiveBinarizer.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

namespace imaging {

namespace {

struct FreeDeleter {
    void operator()(uint8_t* p) const { std::free(p); }
};

inline bool white(const PixelRows& bw, int x, int y)
{
    // The leftmost pixel is the highest bit: x = 10 is mask 0x20 of byte 1.
    return bw.row(y)[x >> 3] & (0x80 >> (x & 7));
}

inline void setPixel(const PixelRows& bw, int x, int y, bool on)
{
    const uint8_t mask = static_cast<uint8_t>(0x80 >> (x & 7));
    if (on)
        bw.row(y)[x >> 3] |= mask;
    else
        bw.row(y)[x >> 3] &= static_cast<uint8_t>(~mask);
}

// Window of the variant: offsets lo..hi around the pixel; processed pixels
// from `margin` to size - `endMargin`.
struct Geometry {
    // endMargin must exceed hi, or the window of the last pixel would run past the image. With hi
    // 4 and endMargin 7 the last pixel is size - 7 and its window ends at size - 3.
    int lo, hi, margin, endMargin;
};

Geometry geometryOf(AdaptiveBinarizer::Variant v)
{
    if (v == AdaptiveBinarizer::kSmallRange)
        return {-4, 3, 4, 6};
    return {-5, 4, 5, 7};
}

} // namespace

AdaptiveBinarizer::AdaptiveBinarizer(Variant variant, const Tuning& tuning) : m_variant(variant), m_tuning(tuning) {}

void AdaptiveBinarizer::exclude(int column, int row, int width, int height)
{
    m_exColumn = column;
    m_exRow = row;
    // The ends are exclusive and 64 bits wide, so column + width cannot overflow. Without a call
    // to exclude all four bounds are 0, which excludes nothing.
    m_exEndColumn = int64_t{column} + width;
    m_exEndRow = int64_t{row} + height;
}

bool AdaptiveBinarizer::excluded(int x, int y) const
{
    return x >= m_exColumn && x < m_exEndColumn && y >= m_exRow && y < m_exEndRow;
}

// The first and last row and column stay as they are.
void AdaptiveBinarizer::smooth(const PixelRows& grey, uint8_t* out) const
{
    const int w = grey.width, h = grey.height;
    for (int y = 0; y < h; ++y)
        std::memcpy(out + y * grey.stride, grey.row(y), static_cast<size_t>(w));
    for (int y = 1; y < h - 1; ++y) {
        const uint8_t* above = grey.row(y - 1);
        const uint8_t* in = grey.row(y);
        const uint8_t* below = grey.row(y + 1);
        uint8_t* o = out + y * grey.stride;
        for (int x = 1; x < w - 1; ++x) {
            const int v = in[x];
            int s;
            if (m_variant == kEdgeRange) {
                // Only the left neighbour counts here, and the tuning weights are ignored: v = 100
                // beside 200 gives (2000 + 9000) / 100 = 110. Neighbours come from the unsmoothed
                // source, so the blur does not build up along a row.
                s = v > 190 ? v : (10 * in[x - 1] + 90 * v) / 100;
            } else {
                s = v >= 231 ? v
                             : (v * m_tuning.selfWeight + in[x - 1] * m_tuning.leftWeight +
                                in[x + 1] * m_tuning.rightWeight + above[x] * 10 + below[x] * 10) /
                                   100;
            }
            // Weights set from outside need not add up to 100.
            o[x] = static_cast<uint8_t>(std::clamp(s, 0, 255));
        }
    }
}

bool AdaptiveBinarizer::run(const PixelRows& grey, const PixelRows& bw) const
{
    const int w = grey.width, h = grey.height;
    // The extra byte keeps the size above zero, as malloc(0) may return null and would look like a
    // failure.
    std::unique_ptr<uint8_t, FreeDeleter> block(
        static_cast<uint8_t*>(std::malloc(static_cast<size_t>(grey.stride) * h + 1)));
    // Allocated without throwing: the library reports no memory as a result.
    std::unique_ptr<int[]> sums(new (std::nothrow) int[2 * static_cast<size_t>(w)]);
    std::unique_ptr<uint8_t[]> ranges(new (std::nothrow) uint8_t[2 * static_cast<size_t>(w)]);
    if (!block || !sums || !ranges)
        return false;
    int* colSum = sums.get();
    int* colSq = colSum + w;
    uint8_t* colMax = ranges.get();
    uint8_t* colMin = colMax + w;
    uint8_t* smoothed = block.get();
    smooth(grey, smoothed);
    auto sRow = [&](int y) { return smoothed + y * grey.stride; };

    const Geometry g = geometryOf(m_variant);
    const int size = g.hi - g.lo + 1;
    const int area = size * size;
    const int x0 = g.margin, x1 = w - g.endMargin;
    const int y0 = g.margin, y1 = h - g.endMargin;

    // This frame is exactly what the main pass leaves out, and it is drawn before the early return
    // below, so an image less than 12 pixels wide or high comes out all black. The pixels just
    // inside it have a black neighbour and are never taken for lone ones.
    if (m_variant == kEdgeRange) {
        // The first 5 and last 6 rows and columns are black.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (y < 5 || y >= h - 6 || x < 5 || x >= w - 6)
                    setPixel(bw, x, y, false);
    }
    if (x0 > x1 || y0 > y1)
        return true;

    const bool ranged = m_variant != kMean;
    // kEdgeRange works with fixed limits; the other variants take theirs from the tuning.
    const int background = m_variant == kEdgeRange ? 190 : m_tuning.backgroundThreshold;
    const int dark = m_variant == kEdgeRange ? 60 : m_tuning.darkThreshold;
    const double minDeviation = m_variant == kEdgeRange ? 15.0 : (m_variant == kSmallRange ? 4.4 : 4.3);
    const double rangeShare = m_variant == kEdgeRange ? 0.55 : 0.63;

    // Per column of the window's rows: sum, sum of squares, maximum and
    // minimum, for the columns the windows of one row reach.
    const int c0 = x0 + g.lo, c1 = x1 + g.hi;
    for (int y = y0; y <= y1; ++y) {
        if (y == y0) {
            std::fill(colSum, colSum + 2 * w, 0);
            for (int r = y + g.lo; r <= y + g.hi; ++r) {
                const uint8_t* s = sRow(r);
                for (int x = c0; x <= c1; ++x) {
                    colSum[x] += s[x];
                    colSq[x] += s[x] * s[x];
                }
            }
        } else {
            // The row that has just left the window is subtracted and the one entering it added;
            // rows must therefore be visited in order, without gaps.
            const uint8_t* out = sRow(y - 1 + g.lo);
            const uint8_t* in = sRow(y + g.hi);
            for (int x = c0; x <= c1; ++x) {
                colSum[x] += in[x] - out[x];
                colSq[x] += in[x] * in[x] - out[x] * out[x];
            }
        }
        // A maximum or minimum cannot be slid by subtraction, so both are read afresh for each
        // row.
        if (ranged) {
            for (int x = c0; x <= c1; ++x) {
                uint8_t hi = 0, lo = 255;
                for (int r = y + g.lo; r <= y + g.hi; ++r) {
                    const uint8_t v = sRow(r)[x];
                    hi = std::max(hi, v);
                    lo = std::min(lo, v);
                }
                colMax[x] = hi;
                colMin[x] = lo;
            }
        }

        int64_t sum = 0, sq = 0;
        for (int x = x0 + g.lo; x <= x0 + g.hi; ++x) {
            sum += colSum[x];
            sq += colSq[x];
        }
        const uint8_t* s = sRow(y);
        for (int x = x0; x <= x1; ++x) {
            // The slide has to come before the skip below, or a skipped pixel would leave the sums
            // one column behind.
            if (x > x0) {
                sum += colSum[x + g.hi] - colSum[x - 1 + g.lo];
                sq += colSq[x + g.hi] - colSq[x - 1 + g.lo];
            }
            const int v = s[x];
            if (v > background || excluded(x, y))
                continue;
            const int64_t mean = sum / area;
            // This is the sum of (value - mean) squared, multiplied out. It is exact even though
            // mean is rounded down, so it cannot be negative and sqrt is always defined. For 50
            // pixels of 100 and 50 of 200, the mean is 150 and the variance 250000 / 100 = 2500, a
            // deviation of 50.
            const int64_t variance = (sq - 2 * mean * sum + area * mean * mean) / area;
            bool black = mean < dark;
            // A dark mean settles the pixel without this test, so solid dark areas turn black. A
            // lighter window with little spread is taken as flat, and its pixel stays as it was.
            if (!black && std::sqrt(static_cast<double>(variance)) >= minDeviation) {
                if (ranged) {
                    uint8_t hi = 0, lo = 255;
                    for (int c = x + g.lo; c <= x + g.hi; ++c) {
                        hi = std::max(hi, colMax[c]);
                        lo = std::min(lo, colMin[c]);
                    }
                    // With a window range of 100 to 200 and a share of 0.55, values up to 155
                    // become black.
                    black = v <= static_cast<int>((hi - lo) * rangeShare + lo);
                } else {
                    // A mean of 150 gives 148.5, cut to 148, so a pixel must lie a little below
                    // the mean to turn black.
                    black = v <= static_cast<int>(mean * 0.99);
                }
            }
            if (black)
                setPixel(bw, x, y, false);
        }
    }

    // A pixel turned white has only white neighbours, so one pass in place
    // finds every lone black pixel.
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x)
            if (!excluded(x, y) && !white(bw, x, y) && white(bw, x - 1, y) && white(bw, x + 1, y) &&
                white(bw, x, y - 1) && white(bw, x, y + 1))
                setPixel(bw, x, y, true);
    return true;
}

} // namespace imaging
