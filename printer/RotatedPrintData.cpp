/*
 * Starts an empty parse result, both of its widths at zero.
 */
#include "RotatedPrintData.h"

RotatedPrintData::RotatedPrintData() : sidewaysMaxChars(0), maxBarcodeWidth(0) {}
