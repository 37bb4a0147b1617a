#pragma once

#include "MByteBuffer.h"
#include "MClassBase.h"

// One barcode of sideways output, built and waiting for its place on the
// page.
class RotatedPrintBarcode : public mutil::MClassBase {
public:
    RotatedPrintBarcode();

    // Lines parsed before the barcode: it prints after that many lines.
    int lineIndex;
    // In dots, as the barcode builder reports them.
    int height;
    int width;
    // -1 left, -2 centre, anything else right.
    int alignment;
    // -11 none, -12 above, -13 below.
    int textPosition;
    mutil::MByteBuffer commands;
};
