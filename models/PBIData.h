#pragma once

#include <cstdint>

#include "MBufClassRef.h"
#include "MByteBuffer.h"
#include "MClassBase.h"

// Writes the command that precedes (line) or follows (print) one line of
// dot data. Creates the buffer when the handle is empty, then appends.
typedef int (*PBIBuilderFn)(mutil::MBufClassRef<mutil::MByteBuffer>& buffer, int m, int width, int height);

// One way of sending dots to the printer: column bands, a downloaded
// image or a raster image, with its limits and its two command builders.
class PBIData : public mutil::MClassBase {
public:
    enum {
        TYPE_COLUMN = 16,     // ESC *
        TYPE_DOWNLOADED = 32, // GS *
        TYPE_RASTER = 64      // GS v 0
    };

    PBIData(int type, int mode, int xScale, int yScale, int bandDots, int maxWidth, int maxHeight,
            int maxSize, PBIBuilderFn lineFn, PBIBuilderFn printFn);

    uint8_t type;
    uint8_t mode;
    uint8_t xScale;
    uint8_t yScale;
    int8_t bandDots;
    int maxWidth;
    int maxHeight; // 0 or less: no limit
    int maxSize;   // 0 or less: no limit
    PBIBuilderFn lineFn;
    PBIBuilderFn printFn;
};
