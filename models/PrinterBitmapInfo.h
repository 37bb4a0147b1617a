#pragma once

#include <vector>

#include "MClassRef.h"
#include "PBIData.h"

// A model's bit-image families and the two tables that choose among them.
// A choice table is: threshold, (key, family index) pairs, then key -1.
class PrinterBitmapInfo {
public:
    PrinterBitmapInfo() : lowTable(nullptr), highTable(nullptr), flashSupported(0) {}

    // Appends the six families every model has and selects the standard
    // choice tables; w is the printable width in dots when the model is
    // made (later width changes leave the limits as they are).
    void addStandardFamilies(int w);

    // Normal and high quality: column bands before downloaded images; the
    // raster families carry a key below the threshold and are never chosen.
    static const int s_Low[8];
    static const int s_High[8];

    std::vector<mutil::MClassRef<PBIData>> families;
    const int* lowTable;
    const int* highTable;
    int flashSupported;
};
