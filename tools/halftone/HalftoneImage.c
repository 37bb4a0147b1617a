/*
 * Reads an uncompressed BMP held in memory and hands out its rows as 8-bit grey levels.
 * halftoneImageRead checks the header, colour table and pixel range against the byte count, then
 * fills the lookup tables; halftoneImageGreyRow relies on those checks and does none itself, so it
 * may be called only after a read that returned 0. The pixel rows are not copied: the image points
 * into the caller's bytes, which must outlive it.
 */
#include "HalftoneImage.h"

#include <string.h>

/* Assembled byte by byte, so neither the host's byte order nor the alignment of p matters. */
static uint32_t u16At(const unsigned char* p) { return (uint32_t)p[0] | ((uint32_t)p[1] << 8); }

static uint32_t u32At(const unsigned char* p)
{
    return (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24);
}

/* 0.299 R + 0.587 G + 0.114 B in 16-bit fixed point; the weights add up to
 * 65536, so black stays 0 and white 255. */
static unsigned grey(unsigned r, unsigned g, unsigned b) { return (r * 19595u + g * 38470u + b * 7471u + 32768u) >> 16; }

/* Contrast 0 and brightness 0 give the identity table. Contrast 255 doubles the distance from 128,
   so 64 becomes 128 - 128 = 0; contrast -255 turns every level into 128 before the shift. */
static void buildAdjust(unsigned char* table, int contrast, int brightness)
{
    for (int g = 0; g < 256; ++g) {
        /* A linear stretch about the middle, then the shift. */
        int v = 128 + (g - 128) * (255 + contrast) / 255 + brightness;
        table[g] = (unsigned char)(v < 0 ? 0 : v > 255 ? 255 : v);
    }
}

int halftoneImageRead(HalftoneImage* image, const unsigned char* file, size_t size, int contrast, int brightness)
{
    if (!image || !file || size < 54)
        return 1;
    if (file[0] != 'B' || file[1] != 'M')
        return 1;
    const uint32_t offBits = u32At(file + 10);
    const uint32_t infoSize = u32At(file + 14);
    /* Widened to 64 bits because infoSize comes from the file and could wrap in 32. */
    if (infoSize < 40 || (uint64_t)infoSize + 14 > size)
        return 1;
    const int32_t width = (int32_t)u32At(file + 18);
    const int32_t height = (int32_t)u32At(file + 22);
    const uint32_t bitCount = u16At(file + 28);
    const uint32_t compression = u32At(file + 30);
    const uint32_t clrUsed = u32At(file + 46);
    if (compression != 0)
        return 1;
    if (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 16 && bitCount != 24 && bitCount != 32)
        return 1;
    /* INT32_MIN is refused because the negation below would overflow. */
    if (width <= 0 || width > HALFTONE_MAX_WIDTH || height == 0 || height == INT32_MIN)
        return 1;

    /* From here on a failed read leaves the image partly filled, with pixels still null. */
    memset(image, 0, sizeof *image);
    image->width = width;
    image->height = height < 0 ? -height : height;
    image->topDown = height < 0;
    image->bitCount = (int)bitCount;
    image->xPelsPerMeter = (int32_t)u32At(file + 38);
    image->yPelsPerMeter = (int32_t)u32At(file + 42);
    buildAdjust(image->adjust, contrast, brightness);

    if (bitCount <= 8) {
        const uint32_t max = 1u << bitCount;
        /* A count of 0 means a full table; one above the maximum is cut to it, which keeps the
           index inside paletteGrey. */
        const uint32_t entries = clrUsed == 0 || clrUsed > max ? max : clrUsed;
        const uint64_t tableAt = 14 + (uint64_t)infoSize;
        if (tableAt + 4 * (uint64_t)entries > size)
            return 1;
        const unsigned char* table = file + tableAt;
        /* Indexes past the table print black. */
        for (uint32_t i = 0; i < entries; ++i) {
            /* Table entries are stored blue, green, red, then an unused byte. */
            const unsigned char* q = table + 4 * i;
            image->paletteGrey[i] = image->adjust[grey(q[2], q[1], q[0])];
        }
        image->whiteFirst = bitCount == 1 && entries == 2 && table[0] == 0xFF && table[1] == 0xFF &&
                            table[2] == 0xFF && table[4] == 0 && table[5] == 0 && table[6] == 0;
    }

    /* Rows are padded to four bytes: 33 one-bit pixels give (33 + 31) / 32 = 2 words, 8 bytes. */
    image->stride = (((size_t)width * bitCount + 31) / 32) * 4;
    const uint64_t rows = (uint64_t)image->stride * (uint64_t)image->height;
    if (offBits < 14 + (uint64_t)infoSize || (uint64_t)offBits + rows > size)
        return 1;
    image->pixels = file + offBits;
    return 0;
}

void halftoneImageGreyRow(const HalftoneImage* image, int y, unsigned char* out)
{
    /* For a top-down image of 10 rows, y = 0 reads stored row 9. */
    const int stored = image->topDown ? image->height - 1 - y : y;
    const unsigned char* p = image->pixels + (size_t)stored * image->stride;
    const int w = image->width;
    const unsigned char* adjust = image->adjust;
    switch (image->bitCount) {
    case 1:
        for (int x = 0; x < w; ++x)
            out[x] = image->paletteGrey[(p[x >> 3] >> (7 - (x & 7))) & 1];
        break;
    case 4:
        for (int x = 0; x < w; ++x)
            out[x] = image->paletteGrey[(x & 1) ? (p[x >> 1] & 0x0F) : (p[x >> 1] >> 4)];
        break;
    case 8:
        for (int x = 0; x < w; ++x)
            out[x] = image->paletteGrey[p[x]];
        break;
    case 16:
        for (int x = 0; x < w; ++x, p += 2) {
            const unsigned v = u16At(p);
            /* Five bits widen to eight by repeating the top ones, so 31 becomes 248 | 7 = 255 and
               white stays white. */
            const unsigned b = v & 31, g = (v >> 5) & 31, r = (v >> 10) & 31;
            out[x] = adjust[grey((r << 3) | (r >> 2), (g << 3) | (g >> 2), (b << 3) | (b >> 2))];
        }
        break;
    case 24:
        for (int x = 0; x < w; ++x, p += 3)
            out[x] = adjust[grey(p[2], p[1], p[0])];
        break;
    default: /* 32 */
        for (int x = 0; x < w; ++x, p += 4)
            out[x] = adjust[grey(p[2], p[1], p[0])];
        break;
    }
}
