#pragma once

#include "MDib.h"
#include "bitmap.h"

// Packs a loaded, uncompressed image into one new block (new[]) that holds a
// complete BMP file image: file header, 40-byte info header at 14, colour
// table at 54, pixel rows behind it; the handle points into that block.
// One-bit images come out with entry 0 black. The caller passes an empty
// handle and checks the result before touching it:
//   0 packed; 1 compressed, width or height not positive, a bit count other
//   than 1, 4, 8, 16, 24 or 32, or pixel rows that run past the loaded
//   image; 2 no memory. On a nonzero result the handle stays as it was.
int DIB2Bitmap(MDib& dib, BitmapHandleRec& handle);

// Releases a block made by DIB2Bitmap and clears the handle: 0, or 13 when
// head_file is NULL (the handle is left alone).
int FreeBitmapHandleRec(BitmapHandleRec& handle);
