#pragma once

#include <memory>

#include "ImageZoomInner.h"

namespace imaging {

// A row table of its own for a view during one zoom: entry i is
// buffer + i x BytesPerLine. The view's own ScanLine is put back when the
// table goes.
class ZoomRowTable {
public:
    explicit ZoomRowTable(BitmapRec& view);
    ~ZoomRowTable();
    ZoomRowTable(const ZoomRowTable&) = delete;
    ZoomRowTable& operator=(const ZoomRowTable&) = delete;

    // False when the table could not be allocated; the view is unchanged.
    bool installed() const { return m_rows != nullptr; }

private:
    BitmapRec& m_view;
    uint8_t** m_saved;
    std::unique_ptr<uint8_t*[]> m_rows;
};

} // namespace imaging
