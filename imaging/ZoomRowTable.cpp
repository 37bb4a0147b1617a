/*
 * Swaps a computed row table into a view for the lifetime of the object; the old pointer is saved
 * first, and after a failed allocation the destructor restores nothing.
 */
#include "ZoomRowTable.h"

#include <cstddef>
#include <new>

namespace imaging {

ZoomRowTable::ZoomRowTable(BitmapRec& view)
    : m_view(view), m_saved(view.ScanLine), m_rows(new (std::nothrow) uint8_t*[view.biHeight])
{
    if (!m_rows)
        return;
    for (int i = 0; i < view.biHeight; ++i)
        m_rows[i] = view.buffer + static_cast<ptrdiff_t>(i) * view.BytesPerLine;
    m_view.ScanLine = m_rows.get();
}

ZoomRowTable::~ZoomRowTable()
{
    if (m_rows)
        m_view.ScanLine = m_saved;
}

} // namespace imaging
