#pragma once

#include "MDib.h"
#include "uposimage_types.h"

// Packs a loaded, uncompressed image into one new block (new[]) that holds a
// complete BMP file image: file header, 40-byte info header at 14, colour
// table at 54, pixel rows behind it; the handle points into that block.
// One-bit images come out with entry 0 black. The caller passes an empty
// handle and checks the result before touching it:
//   0 packed; 1 compressed, width or height not positive, a bit count other
//   than 1, 4, 8, 16, 24 or 32, or pixel rows that run past the loaded
//   image; 2 no memory. On a nonzero result the handle stays as it was.
int DIB2Bitmap(MDib& dib, BitmapHandleRec& handle);

// As DIB2Bitmap, to the same bytes, without a copy where the loaded image
// already lies as DIB2Bitmap would pack it: a 40-byte header, no
// compression, the rows straight behind a full colour table (or none above
// 8 bits) and a one-bit table that starts black. Then the file header goes
// into the room in front of dib's block, a biSizeImage of 0 in dib becomes
// the rows' bytes, and the handle points into dib's block: borrowed is
// true, and the handle must not be given to FreeBitmapHandleRec; it lasts
// as long as dib stays loaded. Otherwise DIB2Bitmap packs it and borrowed
// is false. bfSize counts only the packed bytes, never what follows the
// rows in dib.
int DIB2BitmapInPlace(MDib& dib, BitmapHandleRec& handle, bool& borrowed);

// Releases a block made by DIB2Bitmap and clears the handle: 0, or 13 when
// head_file is NULL (the handle is left alone).
int FreeBitmapHandleRec(BitmapHandleRec& handle);
