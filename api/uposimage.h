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

#ifdef __cplusplus
}
#endif

#endif /* UPOS_API_UPOSIMAGE_H */
