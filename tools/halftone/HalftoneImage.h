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
    /* Contrast and brightness as a table over grey levels. */
    unsigned char adjust[256];
} HalftoneImage;

/* 0 when the size bytes at file hold a BMP image this library reads:
 * "BM", an info header of 40 bytes or more, uncompressed, 1, 4, 8, 16
 * (5-5-5), 24 or 32 bits per pixel, width 1..HALFTONE_MAX_WIDTH, height
 * not 0, colour table and pixel rows inside the bytes. */
int halftoneImageRead(HalftoneImage* image, const unsigned char* file, size_t size, int contrast, int brightness);

/* The grey levels of the picture's row y, counted from the bottom. */
void halftoneImageGreyRow(const HalftoneImage* image, int y, unsigned char* out);
