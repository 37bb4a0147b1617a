#pragma once

#include <string>

// Ranges and methods of the halftoning options, one per process.
class BmpHalftoneProcFun {
public:
    static BmpHalftoneProcFun* instance();

    int contrastMin;
    int contrastMax;
    int brightnessMin;
    int brightnessMax;
    int thresholdMin;
    int thresholdMax;
    std::wstring methodList;

private:
    BmpHalftoneProcFun();
};
