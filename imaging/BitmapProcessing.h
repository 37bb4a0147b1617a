#pragma once

// Internal helpers of the image library, beside its exported functions
// (api/uposimage.h). Nothing here leaves the shared library.

#include <cstddef>
#include <cstdint>

#include "api/uposimage.h"

// Bytes of one BMP pixel row, ((width x bits + 31) / 32) x 4, in 64 bits so
// that no header value overflows it; 0 when width or bit count is not
// positive.
uint64_t BitmapRowStride(int64_t width, int64_t bitCount);

// Colour-table entries of the library's layout: 2, 256, or 0 for 24 bits
// (and for bit counts the library does not know).
int BitmapTableEntries(int bitCount);

// BitmapLoadFromMemory for a buffer whose length is known: the same
// results, plus 240 when the buffer is shorter than the headers, the colour
// table and the rows the header announces (|height| rows, so that top-down
// images are measured too). The image code calls this one, never the
// unbounded export, on bytes it did not make itself.
int BitmapLoadFromMemoryChecked(BitmapHandleRec* handle, unsigned char* fileImage, size_t length) noexcept;
