/*
 * Describes the pixels of a library handle or of a row image in one form, PixelRows, so that
 * callers can walk both alike. The description points into the image's own pixels, which must
 * outlive it, and it is written only after the checks have passed.
 */
#include "ImageRows.h"

#include "BitmapProcessing.h"

namespace imaging {

bool rowsOfHandle(const BitmapHandleRec* image, PixelRows& rows)
{
    // Has to come first, because head_info is dereferenced right after it.
    if (BitmapCheck(image) != 0)
        return false;
    const BMPInfoHeadRec& info = *image->head_info;
    if (info.biWidth < 1 || info.biHeight < 1)
        return false;
    rows.first = image->image_data;
    rows.stride = static_cast<ptrdiff_t>(BitmapRowStride(info.biWidth, info.biBitCount));
    rows.width = info.biWidth;
    rows.height = info.biHeight;
    rows.bits = info.biBitCount;
    return true;
}

bool rowsOfImage(const BitmapRec* image, PixelRows& rows)
{
    if (!image || !image->buffer || image->biWidth < 1 || image->biHeight < 1)
        return false;
    const int bits = image->biBitCount;
    if (bits != 1 && bits != 8 && bits != 24)
        return false;
    // In 64 bits, since width x 24 can overflow an int. Nine one-bit pixels need (9 + 7) / 8 = 2
    // bytes.
    if (image->BytesPerLine < (static_cast<int64_t>(image->biWidth) * bits + 7) / 8)
        return false;
    rows.first = image->buffer;
    rows.stride = image->BytesPerLine;
    rows.width = image->biWidth;
    rows.height = image->biHeight;
    rows.bits = bits;
    return true;
}

} // namespace imaging
