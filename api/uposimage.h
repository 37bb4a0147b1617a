#ifndef UPOS_API_UPOSIMAGE_H
#define UPOS_API_UPOSIMAGE_H

/* The image library of libuposdevice.so: plain C functions, usable from C
 * and C++, found by name. They report int result codes and never throw:
 *
 *     0 done
 *     1 bad argument or invalid image (NULL pointer, width or height below
 *       1, bit count other than 1, 8 or 24, a failed check)
 *     2 out of memory (BitmapLoadFromFile: also a header or colour table
 *       that cannot be read whole)
 *     4 the output file cannot be created
 *     5 the input file cannot be opened or its size read
 *     6 a short read (ReadBitmapFromFile)
 *     7 a short write
 *   240 not an image of the library's format: no "BM", a bit count other
 *       than 1, 8 or 24, a file too short for what its header announces
 *
 * The library's layout: a 40-byte info header, the colour table right
 * behind it (2 entries for 1 bit, 256 for 8 bits, none for 24 bits), then
 * the pixel rows, each ((width x bits + 31) / 32) x 4 bytes, bottom row
 * first. New tables: 1 bit black then white, 8 bits a grey ramp.
 *
 * Each way of filling a BitmapHandleRec has its own release:
 *   BitmapNew, BitmapCopy        one malloc block      BitmapDestory
 *   BitmapLoadFromMemory         the caller's buffer   BitmapInit (forget)
 *   BitmapLoadFromFile,
 *   BitmapNewII                  four malloc blocks    BitmapDestoryII
 * A BitmapRec from Bitmap_New, Bitmap_Copy or ReadBitmapFromFile is
 * released with Bitmap_Destory. A function that fills an argument leaves
 * it as it was when it fails, and never releases what it held before. */

#include "imaging/bitmap.h"

#if defined(__GNUC__)
#define UPOS_IMAGE_API __attribute__((visibility("default")))
#else
#define UPOS_IMAGE_API
#endif

#ifdef __cplusplus
#define UPOS_IMAGE_NOTHROW noexcept
extern "C" {
#else
#define UPOS_IMAGE_NOTHROW
#endif

/* ---- Image library: BMP handles and row images ---- */

/* All-zero initialisers. */
UPOS_IMAGE_API extern const BitmapHandleRec null_bitmap_handle;
UPOS_IMAGE_API extern const BitmapRec null_bitmap;
UPOS_IMAGE_API extern const BMPFileHeadRec null_bitmap_file_head;
UPOS_IMAGE_API extern const BMPInfoHeadRec null_bitmap_info_head;
UPOS_IMAGE_API extern const BMPRGBQuadRec null_rgb_quad;
/* 6; nothing reads it. */
UPOS_IMAGE_API extern int FileIndex;

/* Sets all four pointers to NULL. */
UPOS_IMAGE_API int BitmapInit(BitmapHandleRec* handle) UPOS_IMAGE_NOTHROW;
/* 0 when the pointers, "BM", biSize 40, the bit count (1, 8, 24) and, for
 * 1 and 8 bits, the colour table are there; else 1. Sizes are not checked. */
UPOS_IMAGE_API int BitmapCheck(const BitmapHandleRec* handle) UPOS_IMAGE_NOTHROW;
/* A new image in one block, all pixels 0. */
UPOS_IMAGE_API int BitmapNew(BitmapHandleRec* handle, int width, int height, int bitCount) UPOS_IMAGE_NOTHROW;
/* Headers and colour table in blocks of their own; no pixel block
 * (image_data NULL: the caller supplies the pixels). */
UPOS_IMAGE_API int BitmapNewII(BitmapHandleRec* handle, int width, int height, int bitCount) UPOS_IMAGE_NOTHROW;
/* A new one-block copy of the source's table and pixels. */
UPOS_IMAGE_API int BitmapCopy(const BitmapHandleRec* source, BitmapHandleRec* dest) UPOS_IMAGE_NOTHROW;
/* Points the handle into a BMP file image of the library's layout; nothing
 * is copied. There is no length: the caller guarantees that the buffer
 * holds the headers, the table and every row the header announces. */
UPOS_IMAGE_API int BitmapLoadFromMemory(BitmapHandleRec* handle, unsigned char* fileImage) UPOS_IMAGE_NOTHROW;
/* Writes headers, table and rows packed into dest, which must hold
 * 54 + table + height x stride bytes (there is no length). */
UPOS_IMAGE_API int BitmapSaveToMemory(const BitmapHandleRec* handle, unsigned char* dest) UPOS_IMAGE_NOTHROW;
/* Reads a BMP file of the library's layout into four blocks. */
UPOS_IMAGE_API int BitmapLoadFromFile(BitmapHandleRec* handle, const char* fileName) UPOS_IMAGE_NOTHROW;
/* Writes the image as a BMP file; a failed write leaves a partial file. */
UPOS_IMAGE_API int BitmapSaveToFile(const BitmapHandleRec* handle, const char* fileName) UPOS_IMAGE_NOTHROW;
/* Frees head_file (one block, or the caller's malloc'd buffer) and clears
 * the handle. */
UPOS_IMAGE_API int BitmapDestory(BitmapHandleRec* handle) UPOS_IMAGE_NOTHROW;
/* Frees each of the four blocks that is set and clears the handle. */
UPOS_IMAGE_API int BitmapDestoryII(BitmapHandleRec* handle) UPOS_IMAGE_NOTHROW;

/* Sets every field to 0. */
UPOS_IMAGE_API int Bitmap_Init(BitmapRec* image) UPOS_IMAGE_NOTHROW;
/* A new image, pixels 0; rows padded to 4 bytes when alignRows is not 0,
 * else packed to the byte. */
UPOS_IMAGE_API int Bitmap_New(BitmapRec* image, int width, int height, int bitCount, int alignRows) UPOS_IMAGE_NOTHROW;
/* 0 when sizes, bit count, buffer and row table are set; else 1. */
UPOS_IMAGE_API int Bitmap_Check(const BitmapRec* image) UPOS_IMAGE_NOTHROW;
UPOS_IMAGE_API int Bitmap_Copy(const BitmapRec* source, BitmapRec* dest) UPOS_IMAGE_NOTHROW;
/* Frees pixels and row table and sets every field to 0. */
UPOS_IMAGE_API int Bitmap_Destory(BitmapRec* image) UPOS_IMAGE_NOTHROW;
/* Frees the row table only. */
UPOS_IMAGE_API int BitmapScanLine_Destory(BitmapRec* image) UPOS_IMAGE_NOTHROW;
/* Reads the pixel rows of a BMP file (1, 8 or 24 bits) in file order; the
 * colour table is not read. */
UPOS_IMAGE_API int ReadBitmapFromFile(BitmapRec* image, const char* fileName) UPOS_IMAGE_NOTHROW;
UPOS_IMAGE_API int SaveBitmapToFile(const BitmapRec* image, const char* fileName) UPOS_IMAGE_NOTHROW;
/* 1 when SaveBitmapToFile succeeded, else 0. */
UPOS_IMAGE_API int SaveBmpToFile(const BitmapRec* image, const char* fileName) UPOS_IMAGE_NOTHROW;

/* ---- end of BMP handles and row images ---- */

/* ---- Image library: zoom ---- */

/* Weight tables of the interpolating zooms. BilinearTable[w][v]: the share
 * of value v at weight w tenths. CubicTableSet[k][v]: v times kernel value k
 * (in 1/1024). CubicTable[t]: the CubicTableSet rows weighing the pixels at
 * -1, 0, +1 and +2 for a position t tenths past a pixel. */
UPOS_IMAGE_API extern const int BilinearTable[11][256];
UPOS_IMAGE_API extern const int CubicTableSet[20][256];
UPOS_IMAGE_API extern const signed char CubicTable[11][4];

/* ZoomMethord: 3 nearest neighbour, 2 bilinear, 1 cubic convolution.
 * Source and destination have the same bit count (1, 8 or 24); the
 * destination's size is the size zoomed to. */

/* Zooms the source's pixels into the destination, both library images:
 * 0 zoomed, the destination's resolution scaled with its size; 1 a NULL or
 * invalid handle, different bit counts or an unknown method; 2 no memory;
 * 240 a width or height below 1 (top-down images included). */
UPOS_IMAGE_API int ImageZoom(const BitmapHandleRec* image_source, BitmapHandleRec* image_dest,
                             int ZoomMethord) UPOS_IMAGE_NOTHROW;
/* The same on two row images; only buffer and BytesPerLine of each are
 * used (the zoom makes row tables of its own). 1 zoomed, 0 not. */
UPOS_IMAGE_API int ImageZoomFileMode(BitmapRec* source, BitmapRec* dest, int ZoomMethord) UPOS_IMAGE_NOTHROW;

/* The workers walk ScanLine of both images and write only the
 * destination's pixels. 1 done; 0 when either image is missing, has no size
 * or row table, or not the worker's bit count. */
UPOS_IMAGE_API int ImageZoomNear(const BitmapRec* source, BitmapRec* dest) UPOS_IMAGE_NOTHROW;
UPOS_IMAGE_API int ImageZoomBilinear(const BitmapRec* source, BitmapRec* dest) UPOS_IMAGE_NOTHROW;
UPOS_IMAGE_API int ImageZoomCubic(const BitmapRec* source, BitmapRec* dest) UPOS_IMAGE_NOTHROW;
UPOS_IMAGE_API int ImageZoom1BitsNear(const BitmapRec* source, BitmapRec* dest) UPOS_IMAGE_NOTHROW;
UPOS_IMAGE_API int ImageZoom8BitsNear(const BitmapRec* source, BitmapRec* dest) UPOS_IMAGE_NOTHROW;
UPOS_IMAGE_API int ImageZoom24BitsNear(const BitmapRec* source, BitmapRec* dest) UPOS_IMAGE_NOTHROW;
UPOS_IMAGE_API int ImageZoom1BitsBilinear(const BitmapRec* source, BitmapRec* dest) UPOS_IMAGE_NOTHROW;
UPOS_IMAGE_API int ImageZoom8BitsBilinear(const BitmapRec* source, BitmapRec* dest) UPOS_IMAGE_NOTHROW;
UPOS_IMAGE_API int ImageZoom24BitsBilinear(const BitmapRec* source, BitmapRec* dest) UPOS_IMAGE_NOTHROW;
UPOS_IMAGE_API int ImageZoom1BitsCubic(const BitmapRec* source, BitmapRec* dest) UPOS_IMAGE_NOTHROW;
UPOS_IMAGE_API int ImageZoom8BitsCubic(const BitmapRec* source, BitmapRec* dest) UPOS_IMAGE_NOTHROW;
UPOS_IMAGE_API int ImageZoom24BitsCubic(const BitmapRec* source, BitmapRec* dest) UPOS_IMAGE_NOTHROW;

/* BitmapCheck under the zoom's name. */
UPOS_IMAGE_API int BitmapHandleCheck(const BitmapHandleRec* a_bitmap) UPOS_IMAGE_NOTHROW;
/* A row image over the handle's pixels (no copy), with a row table of its
 * own (malloc): 0, 1 for an invalid handle or one without size, 2 no
 * memory. Release the table with IMGZoomBitmapRecScanLineFree. */
UPOS_IMAGE_API int IMGZoomBitmapHandleRecToBitmapRec(const BitmapHandleRec* image_source,
                                                     BitmapRec* bitmap_src) UPOS_IMAGE_NOTHROW;
/* Frees the row table and clears it; 0. */
UPOS_IMAGE_API int IMGZoomBitmapRecScanLineFree(BitmapRec* bitmap_src) UPOS_IMAGE_NOTHROW;

/* ---- end of zoom ---- */

/* ---- Image library: grey and black-and-white conversion ---- */

/* Tuning of the adaptive binarisation, process-wide and unguarded:
 * GetBitmapBW writes one of two presets into them before an adaptive run
 * (A for threshold -2, as initially: 0.4, 230, 50, 15, 15, 70; B for -3 and
 * -4: 0.5, 220, 40, 20, 20, 85), and they keep it. */
UPOS_IMAGE_API extern double g_Gray_gma; /* BitmapGrayGammaII's gamma for mid-bright images */
UPOS_IMAGE_API extern int g_BW_BKThres;  /* smoothed grey above it: background, left as preset */
UPOS_IMAGE_API extern int g_BW_c0;       /* smoothing weights of the pixel, its left and its */
UPOS_IMAGE_API extern int g_BW_c1;       /* right neighbour, percent (above and below weigh */
UPOS_IMAGE_API extern int g_BW_c2;       /* 10 each) */
UPOS_IMAGE_API extern int g_BW_thres;    /* window mean below it: black */

/* One bit: 1 white, 0 black; 8 bits: grey levels (a colour table is not
 * read); 24 bits: blue, green, red, grey 0.114 B + 0.587 G + 0.299 R.
 * Converters return 0, 1 (NULL or invalid argument, threshold out of
 * range) or 2 (no memory); the destination receives a new image (release
 * it with BitmapDestory or Bitmap_Destory) and is left as it was on
 * failure. A source of the target depth is copied. */

/* To 8-bit grey (a set bit is 255); the II form gives the same. */
UPOS_IMAGE_API int GetBitmapGray(const BitmapHandleRec* source, BitmapHandleRec* dest) UPOS_IMAGE_NOTHROW;
UPOS_IMAGE_API int GetBitmapGrayII(const BitmapHandleRec* source, BitmapHandleRec* dest) UPOS_IMAGE_NOTHROW;
/* To 24-bit colour (grey v is v, v, v). */
UPOS_IMAGE_API int GetBitmapColor(const BitmapHandleRec* source, BitmapHandleRec* dest) UPOS_IMAGE_NOTHROW;
/* To one bit: white where the grey level exceeds threshold 0..255; -1 the
 * Otsu threshold (127 when the image has a single grey level); for 8-bit
 * sources -2, -3 and -4 binarise adaptively (presets above; -2 and -3 by
 * SuperGrayToBWII, -4 by SuperGrayToBWIII, after BitmapGrayGammaII), for
 * 24-bit sources they mean -1. */
UPOS_IMAGE_API int GetBitmapBW(const BitmapHandleRec* source, BitmapHandleRec* dest, int threshold) UPOS_IMAGE_NOTHROW;
/* Otsu threshold of an 8-bit image (of more than 5000 x 7000 pixels a
 * sample), or of the pixels of a rectangle clipped to it (rows in stored
 * order): 0, or 1 for a NULL or invalid image or out pointer. With a single
 * grey level there is no threshold and *threshold is left as it was. */
UPOS_IMAGE_API int GetBitmapBWThresholdOtsu(const BitmapHandleRec* image, int* threshold) UPOS_IMAGE_NOTHROW;
UPOS_IMAGE_API int GetBitmapBWThresholdOtsuEx(const BitmapHandleRec* image, int column, int row, int width,
                                              int height, int* threshold) UPOS_IMAGE_NOTHROW;
/* The same on row images; alignRows as in Bitmap_New. GetBWBitmap takes
 * thresholds -1..255. */
UPOS_IMAGE_API int GetGrayBitmap(const BitmapRec* source, BitmapRec* dest, int alignRows) UPOS_IMAGE_NOTHROW;
UPOS_IMAGE_API int GetColorBitmap(const BitmapRec* source, BitmapRec* dest, int alignRows) UPOS_IMAGE_NOTHROW;
UPOS_IMAGE_API int GetBWBitmap(const BitmapRec* source, BitmapRec* dest, int threshold, int alignRows) UPOS_IMAGE_NOTHROW;
UPOS_IMAGE_API int GetBWThresholdOtsu(const BitmapRec* image, int* threshold) UPOS_IMAGE_NOTHROW;
/* Gamma correction in place of width x height 8-bit pixels, rows
 * (width + 3) & ~3 bytes apart (the caller guarantees them): the mean grey
 * level picks the gamma (200 and more / 130..199 / below: 1.0, 0.6, 0.4;
 * the II form 0.6, g_Gray_gma, 0.3); 0 and 255 stay. 0, or 1 for NULL rows
 * or a width or height below 1. */
UPOS_IMAGE_API int BitmapGrayGamma(unsigned char* rows, int width, int height) UPOS_IMAGE_NOTHROW;
UPOS_IMAGE_API int BitmapGrayGammaII(unsigned char* rows, int width, int height) UPOS_IMAGE_NOTHROW;
/* Adaptive binarisation: clears the pixels of bw, a one-bit image of the
 * grey image's size preset by the caller, where the 8-bit grey image is
 * dark against its surroundings. 0; 1 a NULL or invalid image, a grey image
 * not 8 bits or a bw image not one bit of its size; 2 no memory. The II
 * form leaves the rectangle of columns column..column + width - 1 and rows
 * row..row + height - 1 as preset. */
UPOS_IMAGE_API int SuperGrayToBW(const BitmapHandleRec* grey, BitmapHandleRec* bw) UPOS_IMAGE_NOTHROW;
UPOS_IMAGE_API int SuperGrayToBWII(const BitmapHandleRec* grey, int column, int row, int width, int height,
                                   BitmapHandleRec* bw) UPOS_IMAGE_NOTHROW;
UPOS_IMAGE_API int SuperGrayToBWIII(const BitmapHandleRec* grey, BitmapHandleRec* bw) UPOS_IMAGE_NOTHROW;

/* ---- end of grey and black-and-white conversion ---- */

#ifdef __cplusplus
}
#endif

#endif /* UPOS_API_UPOSIMAGE_H */
