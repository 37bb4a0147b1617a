// Depth conversions of the image library: to grey, to colour and to black
// and white with a fixed, an Otsu or an adaptive threshold. Each builds its
// result in an image of its own and hands it over only when done.

#include "BitmapProcessing.h"
#include "ImageRows.h"
#include "MExport.h"
#include "AdaptiveTuning.h"
#include "OtsuThreshold.h"
#include "PixelConvert.h"

namespace {

using imaging::PixelRows;

const int kBadArgument = 1;
// Binarisation threshold when the Otsu search finds none (one grey level):
// light images stay white, dark ones black.
const int kNoOtsuThreshold = 127;

// A handle made here, released unless handed over.
class MadeHandle {
public:
    ~MadeHandle() { BitmapDestory(&m_handle); }
    BitmapHandleRec* get() { return &m_handle; }
    void handOver(BitmapHandleRec* to)
    {
        *to = m_handle;
        m_handle = null_bitmap_handle;
    }

private:
    BitmapHandleRec m_handle = null_bitmap_handle;
};

class MadeImage {
public:
    ~MadeImage() { Bitmap_Destory(&m_image); }
    BitmapRec* get() { return &m_image; }
    void handOver(BitmapRec* to)
    {
        *to = m_image;
        m_image = null_bitmap;
    }

private:
    BitmapRec m_image = null_bitmap;
};

PixelRows rowsOf(const BitmapHandleRec* image)
{
    PixelRows rows;
    imaging::rowsOfHandle(image, rows);
    return rows;
}

PixelRows rowsOf(const BitmapRec* image)
{
    PixelRows rows;
    imaging::rowsOfImage(image, rows);
    return rows;
}

using Convert = void (*)(const PixelRows&, const PixelRows&);

int convertHandle(const BitmapHandleRec* source, BitmapHandleRec* dest, int bits, Convert convert)
{
    if (!dest)
        return kBadArgument;
    if (const int result = BitmapCheck(source))
        return result;
    const BMPInfoHeadRec& info = *source->head_info;
    if (info.biBitCount == bits)
        return BitmapCopy(source, dest);
    MadeHandle made;
    if (const int result = BitmapNew(made.get(), info.biWidth, info.biHeight, bits))
        return result;
    convert(rowsOf(source), rowsOf(made.get()));
    made.handOver(dest);
    return 0;
}

int convertImage(const BitmapRec* source, BitmapRec* dest, int alignRows, int bits, Convert convert)
{
    if (!dest)
        return kBadArgument;
    if (const int result = Bitmap_Check(source))
        return result;
    PixelRows in;
    if (!imaging::rowsOfImage(source, in))
        return kBadArgument;
    if (source->biBitCount == bits)
        return Bitmap_Copy(source, dest);
    MadeImage made;
    if (const int result = Bitmap_New(made.get(), source->biWidth, source->biHeight, bits, alignRows))
        return result;
    convert(in, rowsOf(made.get()));
    made.handOver(dest);
    return 0;
}

} // namespace

UPOS_EXPORT int GetBitmapGray(const BitmapHandleRec* source, BitmapHandleRec* dest) noexcept
{
    return convertHandle(source, dest, 8, imaging::convertToGrey);
}

UPOS_EXPORT int GetBitmapGrayII(const BitmapHandleRec* source, BitmapHandleRec* dest) noexcept
{
    return GetBitmapGray(source, dest);
}

UPOS_EXPORT int GetBitmapColor(const BitmapHandleRec* source, BitmapHandleRec* dest) noexcept
{
    return convertHandle(source, dest, 24, imaging::convertToColour);
}

UPOS_EXPORT int GetGrayBitmap(const BitmapRec* source, BitmapRec* dest, int alignRows) noexcept
{
    return convertImage(source, dest, alignRows, 8, imaging::convertToGrey);
}

UPOS_EXPORT int GetColorBitmap(const BitmapRec* source, BitmapRec* dest, int alignRows) noexcept
{
    return convertImage(source, dest, alignRows, 24, imaging::convertToColour);
}

UPOS_EXPORT int GetBitmapBW(const BitmapHandleRec* source, BitmapHandleRec* dest, int threshold) noexcept
{
    if (!source || !dest || threshold < -4 || threshold > 255)
        return kBadArgument;
    if (const int result = BitmapCheck(source))
        return result;
    const BMPInfoHeadRec& info = *source->head_info;
    if (info.biBitCount == 1)
        return BitmapCopy(source, dest);
    MadeHandle made;
    if (const int result = BitmapNew(made.get(), info.biWidth, info.biHeight, 1))
        return result;
    const PixelRows bw = rowsOf(made.get());

    int fixed = threshold;
    if (info.biBitCount == 8 && threshold <= -2) {
        if (threshold == -2)
            imaging::setAdaptivePreset(imaging::kPresetA);
        else
            imaging::setAdaptivePreset(imaging::kPresetB);
        MadeHandle corrected;
        if (const int result = BitmapCopy(source, corrected.get()))
            return result;
        BitmapGrayGammaII(corrected.get()->image_data, info.biWidth, info.biHeight);
        imaging::fillWhite(bw);
        const int result = threshold == -4 ? SuperGrayToBWIII(corrected.get(), made.get())
                                           : SuperGrayToBWII(corrected.get(), 0, 0, 0, 0, made.get());
        if (result != 0)
            return result;
        made.handOver(dest);
        return 0;
    }
    // A colour source is binarised from its grey image when it has one:
    // the same grey levels, computed once.
    MadeHandle grey;
    const BitmapHandleRec* levels = source;
    if (threshold < 0) {
        fixed = kNoOtsuThreshold;
        if (info.biBitCount == 24) {
            if (const int result = GetBitmapGray(source, grey.get()))
                return result;
            levels = grey.get();
        }
        GetBitmapBWThresholdOtsu(levels, &fixed);
    }
    imaging::convertToBlackWhite(rowsOf(levels), bw, fixed);
    made.handOver(dest);
    return 0;
}

UPOS_EXPORT int GetBWBitmap(const BitmapRec* source, BitmapRec* dest, int threshold, int alignRows) noexcept
{
    if (!source || !dest || threshold < -1 || threshold > 255)
        return kBadArgument;
    if (const int result = Bitmap_Check(source))
        return result;
    PixelRows in;
    if (!imaging::rowsOfImage(source, in))
        return kBadArgument;
    if (source->biBitCount == 1)
        return Bitmap_Copy(source, dest);
    MadeImage made;
    if (const int result = Bitmap_New(made.get(), source->biWidth, source->biHeight, 1, alignRows))
        return result;
    int fixed = threshold;
    MadeImage grey;
    const BitmapRec* levels = source;
    if (threshold < 0) {
        fixed = kNoOtsuThreshold;
        if (source->biBitCount == 24) {
            if (const int result = GetGrayBitmap(source, grey.get(), 1))
                return result;
            levels = grey.get();
        }
        GetBWThresholdOtsu(levels, &fixed);
    }
    imaging::convertToBlackWhite(rowsOf(levels), rowsOf(made.get()), fixed);
    made.handOver(dest);
    return 0;
}
