#pragma once

#include "PixelRows.h"
#include "api/uposimage.h"

namespace imaging {

// The pixel rows of a library handle that passes BitmapCheck and has a
// size; false otherwise.
bool rowsOfHandle(const BitmapHandleRec* image, PixelRows& rows);
// The pixel rows of a row image (buffer, BytesPerLine apart) of 1, 8 or 24
// bits with a size and rows that hold their pixels; false otherwise.
bool rowsOfImage(const BitmapRec* image, PixelRows& rows);

} // namespace imaging
