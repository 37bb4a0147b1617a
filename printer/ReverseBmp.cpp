/*
 * Makes the negative of a one-bit image row by row and clears the part of the destination that the
 * image does not cover.
 */
#include "ReverseBmp.h"

#include <cstring>

int ReverseBmp(const char* src, const tagBITMAPINFOHEADER* info, int width, int height, char* dst)
{
    if (!src || !info || !dst || width <= 0 || height <= 0 || width % 8 != 0 || height % 8 != 0)
        return -1;
    // Read once: the header may sit in a packed record.
    const int imageWidth = info->biWidth;
    const int imageHeight = info->biHeight;
    // Widths are compared in whole bytes, rounded up: 13 dots need 2 bytes. A negative height is
    // refused too.
    if (imageWidth <= 0 || imageHeight <= 0 || imageHeight > height || (imageWidth + 7) / 8 > width / 8)
        return -1;
    const size_t stride = static_cast<size_t>(width / 8);
    const size_t used = static_cast<size_t>((imageWidth + 7) / 8);
    static const unsigned char kKeep[8] = {0xFF, 0x80, 0xC0, 0xE0, 0xF0, 0xF8, 0xFC, 0xFE};
    // For 13 dots the remainder 5 selects 0xF8, which keeps the top five bits; remainder 0 keeps
    // the whole byte.
    const unsigned char lastMask = kKeep[imageWidth % 8];
    for (int y = 0; y < imageHeight; ++y) {
        const unsigned char* in = reinterpret_cast<const unsigned char*>(src) + stride * y;
        unsigned char* out = reinterpret_cast<unsigned char*>(dst) + stride * y;
        for (size_t i = 0; i < used; ++i)
            out[i] = static_cast<unsigned char>(~in[i]);
        // Must follow the inversion, which turns zero padding bits into ones.
        out[used - 1] &= lastMask;
        std::memset(out + used, 0, stride - used);
    }
    std::memset(dst + stride * imageHeight, 0, stride * static_cast<size_t>(height - imageHeight));
    return 0;
}
