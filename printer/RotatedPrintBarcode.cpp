/*
 * Starts a barcode at zero size, left-aligned and with no text.
 */
#include "RotatedPrintBarcode.h"

RotatedPrintBarcode::RotatedPrintBarcode() : lineIndex(0), height(0), width(0), alignment(-1), textPosition(-11) {}
