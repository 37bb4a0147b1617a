#pragma once

/* The two entry points of the halftoning library, as the printer service
 * looks them up by name and as the library defines them. C, every number a
 * 32-bit int, 0 = success.
 *
 * Both produce a complete one-bit BMP file image: 14-byte file header,
 * 40-byte info header, colour-table entries 0 and 1 at bytes 54-61, pixel
 * rows (bottom row first, positive height) from byte 62, the source's width
 * and height. *length receives the image's length, 62 + stride x height
 * with stride = ((width + 31) / 32) x 4. */

#ifdef __cplusplus
extern "C" {
#endif

/* A BMP file image in memory, srcSize bytes. On entry *length is the
 * capacity of dst; the image is refused when it would not fit. A set
 * pixel bit of the output means white. */
typedef int (*BmpHalftoneProcessEx_fn)(unsigned char* srcFileImage, int srcSize, int method, int contrast,
                                       int brightness, int threshold, unsigned char* dst, int* length);

/* A BMP file by its UTF-8 name. On entry *length is the file's size as the
 * caller saw it; dst must hold the image (the caller sizes it from the
 * file's own header). Either colour-table order may come back. */
typedef int (*BmpHalftoneProcess_fn)(const char* utf8FileName, int method, int contrast, int brightness,
                                     int threshold, unsigned char* dst, int* length);

#define HALFTONE_ENTRY_EX "BmpHalftoneProcessEx"
#define HALFTONE_ENTRY_FILE "BmpHalftoneProcess"

/* Methods: 0 threshold, 1 ordered 3x3, 2 ordered 4x4, 3 error diffusion.
 * Contrast and brightness -255..255, threshold 0..255. */
#define HALFTONE_METHOD_COUNT 4
#define HALFTONE_HEADER_BYTES 62

#ifdef __cplusplus
}
#endif
