#include "AdaptiveTuning.h"

#include "api/uposimage.h"

// Process-wide and unguarded, as the library has always kept them: an
// adaptive run reads whatever was written last.
UPOS_IMAGE_API double g_Gray_gma = imaging::kPresetA.grayGamma;
UPOS_IMAGE_API int g_BW_BKThres = imaging::kPresetA.backgroundThreshold;
UPOS_IMAGE_API int g_BW_c0 = imaging::kPresetA.selfWeight;
UPOS_IMAGE_API int g_BW_c1 = imaging::kPresetA.leftWeight;
UPOS_IMAGE_API int g_BW_c2 = imaging::kPresetA.rightWeight;
UPOS_IMAGE_API int g_BW_thres = imaging::kPresetA.darkThreshold;

namespace imaging {

void setAdaptivePreset(const AdaptivePreset& preset)
{
    g_Gray_gma = preset.grayGamma;
    g_BW_BKThres = preset.backgroundThreshold;
    g_BW_c0 = preset.selfWeight;
    g_BW_c1 = preset.leftWeight;
    g_BW_c2 = preset.rightWeight;
    g_BW_thres = preset.darkThreshold;
}

} // namespace imaging
