// Zoom between two images: row images (ImageZoomFileMode) and library
// handles (ImageZoom), and the views that turn the one into the other.

#include <climits>
#include <cstdlib>

#include "BitmapProcessing.h"
#include "ImageZoomInner.h"
#include "MExport.h"
#include "ZoomRowTable.h"

namespace {

const int kBadArgument = 1;
const int kNoMemory = 2;
const int kNoSize = 240;

// A view the zoom can walk: a pixel block, a size, and rows at least as
// long as their pixels (shorter rows would run the last row past the block).
bool walkable(const BitmapRec* view)
{
    if (!view || !view->buffer || view->biWidth < 1 || view->biHeight < 1)
        return false;
    const long long rowBytes = (static_cast<long long>(view->biWidth) * view->biBitCount + 7) / 8;
    return view->BytesPerLine >= rowBytes;
}

bool knownMethod(int method)
{
    return method == imaging::kZoomNearest || method == imaging::kZoomBilinear || method == imaging::kZoomCubic;
}

// Pels per metre kept to the physical size: in 64 bits, since a header may
// hold any value.
int32_t scaledResolution(int32_t pels, int32_t destLen, int32_t sourceLen)
{
    const int64_t v = static_cast<int64_t>(pels) * destLen / sourceLen;
    return static_cast<int32_t>(v > INT32_MAX ? INT32_MAX : (v < INT32_MIN ? INT32_MIN : v));
}

// Releases the row table of a view made from a handle.
class ViewGuard {
public:
    explicit ViewGuard(BitmapRec& view) : m_view(view) {}
    ~ViewGuard() { IMGZoomBitmapRecScanLineFree(&m_view); }
    ViewGuard(const ViewGuard&) = delete;
    ViewGuard& operator=(const ViewGuard&) = delete;

private:
    BitmapRec& m_view;
};

} // namespace

UPOS_EXPORT int ImageZoomFileMode(BitmapRec* source, BitmapRec* dest, int ZoomMethord) noexcept
{
    if (!walkable(source) || !walkable(dest) || source->biBitCount != dest->biBitCount)
        return 0;
    imaging::ZoomRowTable sourceRows(*source);
    imaging::ZoomRowTable destRows(*dest);
    if (!sourceRows.installed() || !destRows.installed())
        return 0;
    switch (ZoomMethord) {
    case imaging::kZoomNearest: return ImageZoomNear(source, dest);
    case imaging::kZoomBilinear: return ImageZoomBilinear(source, dest);
    case imaging::kZoomCubic: return ImageZoomCubic(source, dest);
    default: return 0;
    }
}

UPOS_EXPORT int BitmapHandleCheck(const BitmapHandleRec* a_bitmap) noexcept
{
    return BitmapCheck(a_bitmap);
}

UPOS_EXPORT int IMGZoomBitmapHandleRecToBitmapRec(const BitmapHandleRec* image_source, BitmapRec* bitmap_src) noexcept
{
    if (!bitmap_src)
        return kBadArgument;
    if (const int result = BitmapHandleCheck(image_source))
        return result;
    const BMPInfoHeadRec& info = *image_source->head_info;
    // The view's sizes are int fields: a handle without rows, or with more
    // pixel bytes than they hold, has no view.
    if (info.biWidth < 1 || info.biHeight < 1)
        return kBadArgument;
    const uint64_t stride = BitmapRowStride(info.biWidth, info.biBitCount);
    const uint64_t bytes = stride * static_cast<uint64_t>(info.biHeight);
    if (stride > INT32_MAX || bytes > INT32_MAX)
        return kBadArgument;
    uint8_t** rows = static_cast<uint8_t**>(std::malloc(static_cast<size_t>(info.biHeight) * sizeof(uint8_t*)));
    if (!rows)
        return kNoMemory;
    for (int i = 0; i < info.biHeight; ++i)
        rows[i] = image_source->image_data + static_cast<size_t>(i) * stride;
    bitmap_src->biWidth = info.biWidth;
    bitmap_src->biHeight = info.biHeight;
    bitmap_src->biBitCount = info.biBitCount;
    bitmap_src->BytesPerLine = static_cast<int32_t>(stride);
    bitmap_src->bfSize = static_cast<int32_t>(bytes);
    bitmap_src->ScanLine = rows;
    bitmap_src->buffer = image_source->image_data;
    return 0;
}

UPOS_EXPORT int IMGZoomBitmapRecScanLineFree(BitmapRec* bitmap_src) noexcept
{
    if (bitmap_src) {
        std::free(bitmap_src->ScanLine);
        bitmap_src->ScanLine = nullptr;
    }
    return 0;
}

UPOS_EXPORT int ImageZoom(const BitmapHandleRec* image_source, BitmapHandleRec* image_dest, int ZoomMethord) noexcept
{
    if (!image_source || !image_dest)
        return kBadArgument;
    if (const int result = BitmapCheck(image_source))
        return result;
    if (const int result = BitmapCheck(image_dest))
        return result;
    BMPInfoHeadRec& from = *image_source->head_info;
    BMPInfoHeadRec& to = *image_dest->head_info;
    if (from.biWidth < 1 || from.biHeight < 1 || to.biWidth < 1 || to.biHeight < 1)
        return kNoSize;

    BitmapRec source = null_bitmap;
    BitmapRec dest = null_bitmap;
    ViewGuard sourceGuard(source);
    ViewGuard destGuard(dest);
    if (const int result = IMGZoomBitmapHandleRecToBitmapRec(image_source, &source))
        return result;
    if (const int result = IMGZoomBitmapHandleRecToBitmapRec(image_dest, &dest))
        return result;
    // With known methods and equal depths only memory can fail the zoom.
    if (!knownMethod(ZoomMethord) || source.biBitCount != dest.biBitCount)
        return kBadArgument;
    if (!ImageZoomFileMode(&source, &dest, ZoomMethord))
        return kNoMemory;
    to.biXPelsPerMeter = scaledResolution(from.biXPelsPerMeter, to.biWidth, from.biWidth);
    to.biYPelsPerMeter = scaledResolution(from.biYPelsPerMeter, to.biHeight, from.biHeight);
    return 0;
}
