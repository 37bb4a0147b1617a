/*
 * Precomputes, for each destination pixel of one axis, the source position and two weights in
 * tenths that add up to 10. Each builder first calls allocate, which replaces the old map and
 * resets the range to empty; bilinear and cubic then set the range, while nearest leaves it empty.
 */
#include "ZoomAxis.h"

#include <new>

namespace imaging {

bool ZoomAxis::allocate(int destLen)
{
    m_map.reset(new (std::nothrow) PosMapRateRec[destLen]);
    m_first = 0;
    m_last = -1;
    return m_map != nullptr;
}

// Positions are x * (sourceLen / destLen) with the ratio taken first: images
// depend on how that rounds, ties included.

bool ZoomAxis::nearest(int destLen, int sourceLen)
{
    if (!allocate(destLen))
        return false;
    const double ratio = static_cast<double>(sourceLen) / destLen;
    for (int x = 0; x < destLen; ++x) {
        // Rounding can step past the end when enlarging: from 2 pixels to 5, x = 4 gives 1.6 +
        // 0.5, hence 2, which is clamped to 1.
        int pos = static_cast<int>(x * ratio + 0.5);
        if (pos > sourceLen - 1)
            pos = sourceLen - 1;
        m_map[x] = {pos, 10, 0};
    }
    return true;
}

bool ZoomAxis::bilinear(int destLen, int sourceLen)
{
    if (!allocate(destLen))
        return false;
    const double ratio = static_cast<double>(sourceLen) / destLen;
    for (int x = 0; x < destLen; ++x) {
        const double p = x * ratio;
        const int pos = static_cast<int>(p);
        // The first decimal of the position, cut off, not rounded: p = 2.75 gives pos 2 with
        // weights 3 and 7.
        const int back = static_cast<int>(p * 10) % 10;
        if (pos >= sourceLen)
            m_map[x] = {sourceLen - 1, 10, 0};
        else
            m_map[x] = {pos, static_cast<uint8_t>(10 - back), static_cast<uint8_t>(back)};
    }
    m_last = destLen - 1;
    while (m_last >= 0 && m_map[m_last].pos >= sourceLen - 1)
        --m_last;
    return true;
}

bool ZoomAxis::cubic(int destLen, int sourceLen, int reach)
{
    if (!allocate(destLen))
        return false;
    const double ratio = static_cast<double>(sourceLen) / destLen;
    // destLen marks "not found yet"; if it stays, the loop at the end stops at once and leaves
    // last() at first() - 1.
    m_first = destLen;
    for (int x = 0; x < destLen; ++x) {
        double p = x * ratio;
        if (p > sourceLen - 1)
            p = sourceLen - 1;
        const int t = static_cast<int>(p * 10) % 10;
        m_map[x] = {static_cast<int32_t>(p), static_cast<uint8_t>(10 - t), static_cast<uint8_t>(t)};
        if (m_first == destLen && p > 1.0)
            m_first = x;
    }
    m_last = destLen - 1;
    // With 4 source pixels, 8 destination pixels and reach 2, first is 3 (p = 1.5) and the entries
    // from 4 on are dropped, so last is 3 too.
    while (m_last >= m_first && m_map[m_last].pos >= sourceLen - reach)
        --m_last;
    return true;
}

} // namespace imaging
