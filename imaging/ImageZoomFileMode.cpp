#include "ImageZoomInner.h"
#include "ZoomRowTable.h"

namespace imaging {

namespace {

// A view the zoom can walk: a pixel block, a size, and rows at least as
// long as their pixels (shorter rows would run the last row past the block).
bool walkable(const BitmapRec* view)
{
    if (!view || !view->buffer || view->biWidth < 1 || view->biHeight < 1)
        return false;
    const long long rowBytes = (static_cast<long long>(view->biWidth) * view->biBitCount + 7) / 8;
    return view->BytesPerLine >= rowBytes;
}

} // namespace

int zoomFileMode(BitmapRec* source, BitmapRec* dest, int method)
{
    if (!walkable(source) || !walkable(dest) || source->biBitCount != dest->biBitCount)
        return 0;
    ZoomRowTable sourceRows(*source);
    ZoomRowTable destRows(*dest);
    if (!sourceRows.installed() || !destRows.installed())
        return 0;
    switch (method) {
    case kZoomNearest: return zoomNear(source, dest);
    case kZoomBilinear: return zoomBilinear(source, dest);
    case kZoomCubic: return zoomCubic(source, dest);
    default: return 0;
    }
}

} // namespace imaging
