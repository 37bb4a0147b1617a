// Adaptive binarisation of 8-bit grey handles into one-bit handles of the
// same size whose pixels the caller has preset.

#include "AdaptiveBinarizer.h"
#include "ImageRows.h"
#include "MExport.h"

namespace {

const int kBadArgument = 1;
const int kNoMemory = 2;

imaging::AdaptiveBinarizer::Tuning globalTuning()
{
    return {g_BW_c0, g_BW_c1, g_BW_c2, g_BW_BKThres, g_BW_thres};
}

// The grey image must be 8 bits and bw a one-bit image of its size: the
// binarisation writes bw where it reads grey.
int binarize(const imaging::AdaptiveBinarizer& binarizer, const BitmapHandleRec* grey, BitmapHandleRec* bw)
{
    imaging::PixelRows in, out;
    if (!imaging::rowsOfHandle(grey, in) || in.bits != 8)
        return kBadArgument;
    if (!imaging::rowsOfHandle(bw, out) || out.bits != 1 || out.width != in.width || out.height != in.height)
        return kBadArgument;
    return binarizer.run(in, out) ? 0 : kNoMemory;
}

} // namespace

UPOS_EXPORT int SuperGrayToBW(const BitmapHandleRec* grey, BitmapHandleRec* bw) noexcept
{
    return binarize(imaging::AdaptiveBinarizer(imaging::AdaptiveBinarizer::kEdgeRange, globalTuning()), grey, bw);
}

UPOS_EXPORT int SuperGrayToBWII(const BitmapHandleRec* grey, int column, int row, int width, int height,
                                BitmapHandleRec* bw) noexcept
{
    imaging::AdaptiveBinarizer binarizer(imaging::AdaptiveBinarizer::kSmallRange, globalTuning());
    binarizer.exclude(column, row, width, height);
    return binarize(binarizer, grey, bw);
}

UPOS_EXPORT int SuperGrayToBWIII(const BitmapHandleRec* grey, BitmapHandleRec* bw) noexcept
{
    return binarize(imaging::AdaptiveBinarizer(imaging::AdaptiveBinarizer::kMean, globalTuning()), grey, bw);
}
