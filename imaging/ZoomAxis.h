#pragma once

#include <memory>

#include "ImageZoomInner.h"

namespace imaging {

// The map of one axis of a zoom: an entry per destination column (or row),
// built once per call so that the pixel loops need no floating point, and
// the range of entries that have all the source pixels their interpolation
// reads.
class ZoomAxis {
public:
    // Each fills destLen entries for a source of sourceLen pixels (both at
    // least 1); false when the map cannot be allocated.
    bool nearest(int destLen, int sourceLen);
    // last() = the last entry whose pos + 1 is a source pixel, -1 for none.
    bool bilinear(int destLen, int sourceLen);
    // first() = the first entry whose position exceeds 1.0 (destLen for
    // none); last() = the last entry from first() on whose position is below
    // sourceLen - reach, first() - 1 for none.
    bool cubic(int destLen, int sourceLen, int reach);

    const PosMapRateRec& operator[](int i) const { return m_map[i]; }
    int first() const { return m_first; }
    int last() const { return m_last; }

private:
    bool allocate(int destLen);

    std::unique_ptr<PosMapRateRec[]> m_map;
    int m_first = 0;
    int m_last = -1;
};

} // namespace imaging
