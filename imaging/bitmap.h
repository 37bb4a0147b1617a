#ifndef UPOS_IMAGING_BITMAP_H
#define UPOS_IMAGING_BITMAP_H

/* The BMP records the image code shares, in C so that the public image
 * header can use them. Every multi-byte value is little-endian, in memory
 * as in files. The records are packed: in a BMP file image the info header
 * sits at offset 14, so its fields are not naturally aligned, and packing
 * makes the compiler read them safely wherever they lie. */

#include <stdint.h>

#pragma pack(push, 1)

/* The 14-byte file header. */
typedef struct BMPFileHeadRec {
    uint16_t bfType;      /* 0x4D42, "BM" */
    uint32_t bfSize;      /* bytes of the whole file image */
    uint16_t bfReserved1;
    uint16_t bfReserved2;
    uint32_t bfOffBits;   /* offset of the first pixel byte */
} BMPFileHeadRec;

/* The 40-byte info header. */
typedef struct BMPInfoHeadRec {
    uint32_t biSize;
    int32_t biWidth;
    int32_t biHeight;     /* positive: bottom row stored first */
    uint16_t biPlanes;
    uint16_t biBitCount;
    uint32_t biCompression; /* 0 none, 3 bit fields */
    uint32_t biSizeImage;
    int32_t biXPelsPerMeter;
    int32_t biYPelsPerMeter;
    uint32_t biClrUsed;
    uint32_t biClrImportant;
} BMPInfoHeadRec;

/* One colour-table entry. */
typedef struct BMPRGBQuadRec {
    uint8_t rgbBlue;
    uint8_t rgbGreen;
    uint8_t rgbRed;
    uint8_t rgbReserved;
} BMPRGBQuadRec;

/* One 24-bit pixel. */
typedef struct RGBColorRec {
    uint8_t blue;
    uint8_t green;
    uint8_t red;
} RGBColorRec;

#pragma pack(pop)

/* An image shaped like a BMP file. Which blocks the pointers own depends on
 * the function that filled the handle, and so does its release. */
typedef struct BitmapHandleRec {
    BMPFileHeadRec* head_file;
    BMPInfoHeadRec* head_info;
    BMPRGBQuadRec* rgb_quad;   /* NULL when the image has no colour table */
    uint8_t* image_data;       /* the first stored pixel row */
} BitmapHandleRec;

/* An image as a pixel block and a table of row pointers; no colour table:
 * 1-bit 0 black and 1 white, 8-bit grey levels, 24-bit RGBColorRec. */
typedef struct BitmapRec {
    int32_t biWidth;
    int32_t biHeight;
    int32_t biBitCount;
    int32_t bfSize;        /* biHeight x BytesPerLine */
    int32_t BytesPerLine;
    uint8_t** ScanLine;    /* biHeight entries, entry i = buffer + i x BytesPerLine */
    uint8_t* buffer;
} BitmapRec;

#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__
#error "the BMP records are read in place and need a little-endian machine"
#endif

#if defined(__cplusplus)
static_assert(sizeof(BMPFileHeadRec) == 14, "BMP file header is 14 bytes");
static_assert(sizeof(BMPInfoHeadRec) == 40, "BMP info header is 40 bytes");
static_assert(sizeof(BMPRGBQuadRec) == 4, "colour entry is 4 bytes");
static_assert(sizeof(RGBColorRec) == 3, "24-bit pixel is 3 bytes");
#elif defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L
_Static_assert(sizeof(BMPFileHeadRec) == 14, "BMP file header is 14 bytes");
_Static_assert(sizeof(BMPInfoHeadRec) == 40, "BMP info header is 40 bytes");
_Static_assert(sizeof(BMPRGBQuadRec) == 4, "colour entry is 4 bytes");
_Static_assert(sizeof(RGBColorRec) == 3, "24-bit pixel is 3 bytes");
#endif

#endif /* UPOS_IMAGING_BITMAP_H */
