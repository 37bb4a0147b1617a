#pragma once

namespace imaging {

// One setting of the exported tuning globals of the adaptive binarisation
// (g_Gray_gma, g_BW_BKThres, g_BW_c0, g_BW_c1, g_BW_c2, g_BW_thres).
struct AdaptivePreset {
    double grayGamma;
    int backgroundThreshold;
    int selfWeight;
    int leftWeight;
    int rightWeight;
    int darkThreshold;
};

// A: threshold -2 of GetBitmapBW, and the initial values. B: -3 and -4.
constexpr AdaptivePreset kPresetA = {0.4, 230, 50, 15, 15, 70};
constexpr AdaptivePreset kPresetB = {0.5, 220, 40, 20, 20, 85};

// Writes the preset into the globals, where it stays.
void setAdaptivePreset(const AdaptivePreset& preset);

} // namespace imaging
