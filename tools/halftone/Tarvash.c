/* The halftoning library the printer service loads for every bitmap
 * (libTarvash.so): a BMP image in, a one-bit BMP image out, by threshold,
 * ordered 3x3 or 4x4 dither, or error diffusion.
 *
 * It keeps no state and starts no thread: it is loaded and unloaded around
 * every bitmap, and two calls may run at the same time. Only the two entry
 * points are visible.
 *
 * Contrast stretches the grey levels about the middle, brightness shifts
 * them. The threshold decides method 0 exactly (white when the grey level
 * is above it); the other methods take it as a shift of their pattern
 * about 128, kept inside 0..254 so that pure black and pure white always
 * stay as they are. */

#include <limits.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include "HalftoneImage.h"
#include "printer/HalftoneEntryPoints.h"

#define TARVASH_EXPORT __attribute__((visibility("default")))

/* Files larger than this are refused rather than read whole. */
#define MAX_FILE_BYTES ((size_t)256 << 20)

static const unsigned char kBayer3[9] = {0, 7, 3, 6, 5, 2, 4, 1, 8};
static const unsigned char kBayer4[16] = {0, 8, 2, 10, 12, 4, 14, 6, 3, 11, 1, 9, 15, 7, 13, 5};

static void put16(unsigned char* p, uint32_t v)
{
    p[0] = (unsigned char)v;
    p[1] = (unsigned char)(v >> 8);
}

static void put32(unsigned char* p, uint32_t v)
{
    put16(p, v);
    put16(p + 2, v >> 16);
}

static int clampInt(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

static int validSettings(int method, int contrast, int brightness, int threshold)
{
    return method >= 0 && method < HALFTONE_METHOD_COUNT && contrast >= -255 && contrast <= 255 &&
           brightness >= -255 && brightness <= 255 && threshold >= 0 && threshold <= 255;
}

/* Bytes of the one-bit image, or 0 when it would not fit an int. */
static size_t outputSize(const HalftoneImage* image)
{
    const uint64_t stride = (((uint64_t)image->width + 31) / 32) * 4;
    const uint64_t total = HALFTONE_HEADER_BYTES + stride * (uint64_t)image->height;
    return total > INT_MAX ? 0 : (size_t)total;
}

/* Thresholds of an ordered pattern of n cells, shifted by the threshold. */
static void orderedThresholds(const unsigned char* cells, int n, int threshold, int* out)
{
    for (int i = 0; i < n; ++i)
        out[i] = clampInt((2 * cells[i] + 1) * 255 / (2 * n) + threshold - 128, 0, 254);
}

/* Writes the pixel rows; a set bit is white unless whiteIsZero. 0 on
 * success, 2 when memory runs out. */
static int halftoneRows(const HalftoneImage* image, int method, int threshold, int whiteIsZero,
                        unsigned char* rows)
{
    const int w = image->width;
    const size_t stride = (((size_t)w + 31) / 32) * 4;
    unsigned char* grey = (unsigned char*)malloc((size_t)w);
    int* error = NULL;
    if (!grey)
        return 2;
    if (method == 3) {
        /* This row's and the next row's error, one spare cell each side. */
        error = (int*)calloc(2 * ((size_t)w + 2), sizeof(int));
        if (!error) {
            free(grey);
            return 2;
        }
    }
    int pattern[16];
    int side = 1;
    if (method == 1) {
        orderedThresholds(kBayer3, 9, threshold, pattern);
        side = 3;
    } else if (method == 2) {
        orderedThresholds(kBayer4, 16, threshold, pattern);
        side = 4;
    }
    const int diffusionThreshold = clampInt(threshold, 0, 254);
    const unsigned char flip = whiteIsZero ? 0xFF : 0x00;

    for (int y = 0; y < image->height; ++y) {
        unsigned char* out = rows + (size_t)y * stride;
        memset(out, 0, stride);
        halftoneImageGreyRow(image, y, grey);
        if (method == 0) {
            for (int x = 0; x < w; ++x) {
                if (grey[x] > threshold)
                    out[x >> 3] |= (unsigned char)(0x80 >> (x & 7));
            }
        } else if (method == 1 || method == 2) {
            const int* line = pattern + (y % side) * side;
            for (int x = 0; x < w; ++x) {
                if (grey[x] > line[x % side])
                    out[x >> 3] |= (unsigned char)(0x80 >> (x & 7));
            }
        } else {
            /* Floyd-Steinberg: 7/16 ahead, 3/16, 5/16 and 1/16 to the next row. */
            int* here = error + (y & 1) * ((size_t)w + 2) + 1;
            int* next = error + ((y + 1) & 1) * ((size_t)w + 2) + 1;
            memset(next - 1, 0, ((size_t)w + 2) * sizeof(int));
            for (int x = 0; x < w; ++x) {
                const int value = grey[x] + here[x];
                const int white = value > diffusionThreshold;
                const int e = value - (white ? 255 : 0);
                if (white)
                    out[x >> 3] |= (unsigned char)(0x80 >> (x & 7));
                const int ahead = e * 7 / 16, behind = e * 3 / 16, below = e * 5 / 16;
                here[x + 1] += ahead;
                next[x - 1] += behind;
                next[x] += below;
                /* The rest, so that no error is lost to rounding. */
                next[x + 1] += e - ahead - behind - below;
            }
        }
        if (flip) {
            /* Only the picture's bits flip; the rest of the row stays 0. */
            const int whole = w / 8;
            for (int i = 0; i < whole; ++i)
                out[i] ^= 0xFF;
            if (w % 8)
                out[whole] ^= (unsigned char)(0xFF << (8 - w % 8));
        }
    }
    free(error);
    free(grey);
    return 0;
}

/* The whole output image into dst, which holds at least outputSize bytes. */
static int writeImage(const HalftoneImage* image, int method, int threshold, int whiteFirst, unsigned char* dst,
                      size_t total)
{
    const uint32_t rowBytes = (uint32_t)(total - HALFTONE_HEADER_BYTES);
    memset(dst, 0, HALFTONE_HEADER_BYTES);
    dst[0] = 'B';
    dst[1] = 'M';
    put32(dst + 2, (uint32_t)total);
    put32(dst + 10, HALFTONE_HEADER_BYTES);
    put32(dst + 14, 40);
    put32(dst + 18, (uint32_t)image->width);
    put32(dst + 22, (uint32_t)image->height);
    put16(dst + 26, 1);
    put16(dst + 28, 1);
    put32(dst + 34, rowBytes);
    put32(dst + 38, (uint32_t)image->xPelsPerMeter);
    put32(dst + 42, (uint32_t)image->yPelsPerMeter);
    put32(dst + 46, 2);
    put32(dst + 50, 2);
    /* Entry 0 and entry 1: black, white; or white, black. */
    unsigned char* table = dst + 54;
    memset(whiteFirst ? table : table + 4, 0xFF, 3);
    return halftoneRows(image, method, threshold, whiteFirst, dst + HALFTONE_HEADER_BYTES);
}

#ifndef TARVASH_WITHOUT_EX
TARVASH_EXPORT int BmpHalftoneProcessEx(unsigned char* srcFileImage, int srcSize, int method, int contrast,
                                        int brightness, int threshold, unsigned char* dst, int* length)
{
    if (!srcFileImage || !dst || !length || srcSize <= 0 || *length <= 0)
        return 1;
    if (!validSettings(method, contrast, brightness, threshold))
        return 1;
    HalftoneImage image;
    if (halftoneImageRead(&image, srcFileImage, (size_t)srcSize, contrast, brightness) != 0)
        return 1;
    const size_t total = outputSize(&image);
    if (total == 0 || total > (size_t)*length)
        return 1;
    const int rc = writeImage(&image, method, threshold, 0, dst, total);
    if (rc == 0)
        *length = (int)total;
    return rc;
}
#endif

#ifndef TARVASH_WITHOUT_FILE
/* The whole file in a new block; NULL when it cannot be read, is too large
 * or no longer has the size the caller saw. */
static unsigned char* readFile(const char* name, int expectedSize, size_t* size)
{
    FILE* f = fopen(name, "rb");
    if (!f)
        return NULL;
    unsigned char* bytes = NULL;
    struct stat st;
    if (fstat(fileno(f), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0 &&
        (uint64_t)st.st_size <= MAX_FILE_BYTES && (expectedSize <= 0 || st.st_size == expectedSize)) {
        *size = (size_t)st.st_size;
        bytes = (unsigned char*)malloc(*size);
        if (bytes && fread(bytes, 1, *size, f) != *size) {
            free(bytes);
            bytes = NULL;
        }
    }
    fclose(f);
    return bytes;
}

TARVASH_EXPORT int BmpHalftoneProcess(const char* utf8FileName, int method, int contrast, int brightness,
                                      int threshold, unsigned char* dst, int* length)
{
    if (!utf8FileName || !dst || !length)
        return 1;
    if (!validSettings(method, contrast, brightness, threshold))
        return 1;
    size_t size = 0;
    unsigned char* file = readFile(utf8FileName, *length, &size);
    if (!file)
        return 5;
    HalftoneImage image;
    int rc = halftoneImageRead(&image, file, size, contrast, brightness);
    size_t total = rc == 0 ? outputSize(&image) : 0;
    if (rc == 0 && total == 0)
        rc = 1;
    if (rc == 0) {
        /* A one-bit picture that came as white, black goes back that way. */
        rc = writeImage(&image, method, threshold, image.bitCount == 1 && image.whiteFirst, dst, total);
    }
    free(file);
    if (rc == 0)
        *length = (int)total;
    return rc;
}
#endif
