#pragma once

#include <vector>

#include "MBufClassRef.h"
#include "MByteBuffer.h"
#include "MClassRef.h"
#include "RotatedPrintBarcode.h"
#include "RotatedPrintLine.h"

// The collected sideways output parsed into lines of cells and barcodes,
// ready to be laid out on a page.
class RotatedPrintData {
public:
    RotatedPrintData();

    // The base print-mode command of the parse.
    mutil::MBufClassRef<mutil::MByteBuffer> baseMode;
    // The model's sideways line length, taken at every line end (0 while
    // there is no line).
    int sidewaysMaxChars;
    int maxBarcodeWidth;
    std::vector<mutil::MClassRef<RotatedPrintLine>> lines;
    std::vector<mutil::MClassRef<RotatedPrintBarcode>> barcodes;
};
