#pragma once

/* A BMP file image read for halftoning, and its rows as grey levels. Every
 * read stays inside the bytes given; nothing here allocates. */

#include <stddef.h>
#include <stdint.h>

/* Wider images are refused: the row buffers stay small. */
#define HALFTONE_MAX_WIDTH (1 << 20)

typedef struct {
    int width;
    int height;  /* rows, always positive */
    int topDown; /* first stored row is the top of the picture */
    int bitCount;
    int32_t xPelsPerMeter;
    int32_t yPelsPerMeter;
    const unsigned char* pixels; /* first stored row */
    size_t stride;
    /* Palette images: grey level (after contrast and brightness) per index. */
    unsigned char paletteGrey[256];
    /* One-bit images whose table is exactly white, black. */
    int whiteFirst;
    /* Contrast and brightness as a table over grey levels, and whether
     * they leave every grey as it is. */
    unsigned char adjust[256];
    int plainGrey;
    /* The processor has the vector instructions of the colour rows (asked
     * once per image: the question is slow on virtual machines). */
    int vectors;
} HalftoneImage;

/* 0 when the size bytes at file hold a BMP image this library reads:
 * "BM", an info header of 40 bytes or more, uncompressed, 1, 4, 8, 16
 * (5-5-5), 24 or 32 bits per pixel, width 1..HALFTONE_MAX_WIDTH, height
 * not 0, colour table and pixel rows inside the bytes. */
int halftoneImageRead(HalftoneImage* image, const unsigned char* file, size_t size, int contrast, int brightness);

/* The grey levels of the picture's row y, counted from the bottom. */
void halftoneImageGreyRow(const HalftoneImage* image, int y, unsigned char* out);

/* Images of 16, 24 and 32 bits carry their colours in the pixels. */
int halftoneImageIsDirect(const HalftoneImage* image);

/* For those: row y as bits, eight pixels a byte from the top bit, set where
 * the weighted colour sum 19595 R + 38470 G + 7471 B (whose grey level is
 * (sum + 32768) >> 16) is at least the pixel's limit. */
void halftoneImageSumRowAtLeast(const HalftoneImage* image, int y, const uint32_t* limit, unsigned char* out);

/* The smallest sum whose grey level, after contrast and brightness, is
 * above limit (the adjustment never lowers a brighter grey); past the
 * largest sum when there is none. */
uint32_t halftoneImageSumAbove(const HalftoneImage* image, int limit);
