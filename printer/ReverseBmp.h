#pragma once

#include "bitmap.h"

// The info header as the printer side names it.
typedef BMPInfoHeadRec tagBITMAPINFOHEADER;

// Inverts the one-bit image src of info's size into dst, so that a set
// bit means white. Both buffers hold height rows of width / 8 bytes: in
// each of the image's rows its bytes are inverted, the bits past its right
// edge and the rest of the row become 0; the rows from the image's height
// up to height become 0. Returns 0, or -1 for a null pointer, a width or
// height that is not a multiple of 8, or an image larger than the buffers.
int ReverseBmp(const char* src, const tagBITMAPINFOHEADER* info, int width, int height, char* dst);
