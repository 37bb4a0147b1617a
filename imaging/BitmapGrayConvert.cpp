// Depth conversions of the image library: to grey, to colour and to black
// and white with a fixed, an Otsu or an adaptive threshold. Each builds its
// result in an image of its own and hands it over only when done.

#include "BitmapProcessing.h"
#include "ImageRows.h"
#include "uposdevice_types.h"
#include "AdaptiveTuning.h"
#include "OtsuThreshold.h"
#include "PixelConvert.h"

namespace {

using imaging::PixelRows;

const int kBadArgument = 1;
// Binarisation threshold when the Otsu search finds none (one grey level):
// light images stay white, dark ones black.
const int kNoOtsuThreshold = 127;

// An image made here, released unless handed over.
template <typename Rec, int (*Release)(Rec*), const Rec& Empty>
class Made {
public:
    ~Made() { Release(&m_image); }
    Rec* get() { return &m_image; }
    void handOver(Rec* to)
    {
        *to = m_image;
        m_image = Empty;
    }

private:
    Rec m_image = Empty;
};

using MadeHandle = Made<BitmapHandleRec, BitmapDestory, null_bitmap_handle>;
using MadeImage = Made<BitmapRec, Bitmap_Destory, null_bitmap>;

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

// The start of a conversion to bits per pixel: the source checked, then
// copied to dest when it has that depth already (copied set), else the
// image to fill made, for row images with rows on 4-byte boundaries when
// alignRows is set. The result code.
int startConversion(const BitmapHandleRec* source, BitmapHandleRec* dest, int bits, int, MadeHandle& made,
                    bool& copied)
{
    copied = false;
    if (const int result = BitmapCheck(source))
        return result;
    const BMPInfoHeadRec& info = *source->head_info;
    if (info.biBitCount == bits) {
        copied = true;
        return BitmapCopy(source, dest);
    }
    return BitmapNew(made.get(), info.biWidth, info.biHeight, bits);
}

int startConversion(const BitmapRec* source, BitmapRec* dest, int bits, int alignRows, MadeImage& made,
                    bool& copied)
{
    copied = false;
    if (const int result = Bitmap_Check(source))
        return result;
    PixelRows in;
    if (!imaging::rowsOfImage(source, in))
        return kBadArgument;
    if (source->biBitCount == bits) {
        copied = true;
        return Bitmap_Copy(source, dest);
    }
    return Bitmap_New(made.get(), source->biWidth, source->biHeight, bits, alignRows);
}

using Convert = void (*)(const PixelRows&, const PixelRows&);

// A whole conversion of a handle (MadeHandle) or a row image (MadeImage).
template <typename MadeRec, typename Rec>
int convertTo(const Rec* source, Rec* dest, int bits, int alignRows, Convert convert)
{
    if (!dest)
        return kBadArgument;
    MadeRec made;
    bool copied = false;
    const int result = startConversion(source, dest, bits, alignRows, made, copied);
    if (result != 0 || copied)
        return result;
    convert(rowsOf(source), rowsOf(made.get()));
    made.handOver(dest);
    return 0;
}

} // namespace

UPOS_EXPORT int GetBitmapGray(const BitmapHandleRec* source, BitmapHandleRec* dest) noexcept
{
    return convertTo<MadeHandle>(source, dest, 8, 0, imaging::convertToGrey);
}

UPOS_EXPORT int GetBitmapGrayII(const BitmapHandleRec* source, BitmapHandleRec* dest) noexcept
{
    return GetBitmapGray(source, dest);
}

UPOS_EXPORT int GetBitmapColor(const BitmapHandleRec* source, BitmapHandleRec* dest) noexcept
{
    return convertTo<MadeHandle>(source, dest, 24, 0, imaging::convertToColour);
}

UPOS_EXPORT int GetGrayBitmap(const BitmapRec* source, BitmapRec* dest, int alignRows) noexcept
{
    return convertTo<MadeImage>(source, dest, 8, alignRows, imaging::convertToGrey);
}

UPOS_EXPORT int GetColorBitmap(const BitmapRec* source, BitmapRec* dest, int alignRows) noexcept
{
    return convertTo<MadeImage>(source, dest, 24, alignRows, imaging::convertToColour);
}

UPOS_EXPORT int GetBitmapBW(const BitmapHandleRec* source, BitmapHandleRec* dest, int threshold) noexcept
{
    if (!source || !dest || threshold < -4 || threshold > 255)
        return kBadArgument;
    MadeHandle made;
    bool copied = false;
    if (const int result = startConversion(source, dest, 1, 0, made, copied))
        return result;
    if (copied)
        return 0;
    const BMPInfoHeadRec& info = *source->head_info;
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
    MadeImage made;
    bool copied = false;
    if (const int result = startConversion(source, dest, 1, alignRows, made, copied))
        return result;
    if (copied)
        return 0;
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
