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

#ifdef __cplusplus
}
#endif

#endif /* UPOS_API_UPOSIMAGE_H */
