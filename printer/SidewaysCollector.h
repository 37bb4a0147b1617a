#pragma once

#include <list>

#include "MBufClassRef.h"
#include "MByteBuffer.h"
#include "MClassRef.h"
#include "PrintData.h"

// What sideways printing collects until it ends: the print data (the
// host's text and barcode sequences) laid out on one page then, and the
// bitmap requests printed after the page. Host threads only.
class SidewaysCollector {
public:
    SidewaysCollector() = default;
    SidewaysCollector(const SidewaysCollector&) = delete;
    SidewaysCollector& operator=(const SidewaysCollector&) = delete;

    // A new page: nothing collected.
    void begin();
    // Print text; each call's text ends its attributes.
    void appendText(const mutil::MByteBuffer& text);
    // Print data as it stands.
    void append(const mutil::MByteBuffer& data);
    void addBitmap(const mutil::MClassRef<PrintData>& request);
    // Everything collected goes.
    void clear();
    void clearBitmaps() { m_bitmaps.clear(); }

    // The print data collected, or null when none was.
    mutil::MByteBuffer* data() { return m_data.ptr(); }
    const std::list<mutil::MClassRef<PrintData>>& bitmaps() const { return m_bitmaps; }
    // The next bitmap request in order; false when none is left.
    bool takeBitmap(mutil::MClassRef<PrintData>& request);

private:
    mutil::MBufClassRef<mutil::MByteBuffer> m_data;
    std::list<mutil::MClassRef<PrintData>> m_bitmaps;
};
