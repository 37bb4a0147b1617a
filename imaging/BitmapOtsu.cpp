// Otsu thresholds of 8-bit images. When the image gives no threshold (one
// grey level) the out value is left as the caller set it.

#include "ImageRows.h"
#include "uposdevice_types.h"
#include "OtsuThreshold.h"

namespace {

const int kBadArgument = 1;

bool greyRows(const BitmapHandleRec* image, imaging::PixelRows& rows)
{
    return imaging::rowsOfHandle(image, rows) && rows.bits == 8;
}

// The threshold of the whole image, from a sample of its pixels.
int sampledThreshold(const imaging::PixelRows& rows, int& threshold)
{
    imaging::GreyHistogram histogram;
    histogram.addSampled(rows);
    imaging::otsuThreshold(histogram, threshold);
    return 0;
}

} // namespace

UPOS_EXPORT int GetBitmapBWThresholdOtsu(const BitmapHandleRec* image, int* threshold) noexcept
{
    imaging::PixelRows rows;
    if (!threshold || !greyRows(image, rows))
        return kBadArgument;
    return sampledThreshold(rows, *threshold);
}

UPOS_EXPORT int GetBitmapBWThresholdOtsuEx(const BitmapHandleRec* image, int column, int row, int width, int height,
                                           int* threshold) noexcept
{
    imaging::PixelRows rows;
    if (!threshold || !greyRows(image, rows))
        return kBadArgument;
    imaging::GreyHistogram histogram;
    histogram.addRect(rows, column, row, width, height);
    imaging::otsuThreshold(histogram, *threshold);
    return 0;
}

UPOS_EXPORT int GetBWThresholdOtsu(const BitmapRec* image, int* threshold) noexcept
{
    imaging::PixelRows rows;
    if (!threshold || !imaging::rowsOfImage(image, rows) || rows.bits != 8)
        return kBadArgument;
    return sampledThreshold(rows, *threshold);
}
