/* The public image header as a C program sees it. */
#include <stddef.h>

#include "api/uposimage.h"

/* 0 when the records have their file layout and a handle can be made,
 * checked and released from C; else the number of the first failed step. */
int publicHeaderFromC(void)
{
    BitmapHandleRec h = null_bitmap_handle;
    BitmapRec r = null_bitmap;
    if (offsetof(BMPFileHeadRec, bfSize) != 2 || offsetof(BMPFileHeadRec, bfOffBits) != 10)
        return 1;
    if (offsetof(BMPInfoHeadRec, biBitCount) != 14 || offsetof(BMPInfoHeadRec, biClrImportant) != 36)
        return 2;
    if (offsetof(BitmapRec, ScanLine) % sizeof(void*) != 0)
        return 3;
    if (BitmapNew(&h, 10, 3, 1) != 0 || BitmapCheck(&h) != 0 || h.head_file->bfSize != 74)
        return 4;
    if (h.rgb_quad[1].rgbRed != 255 || h.rgb_quad[0].rgbRed != 0)
        return 5;
    if (BitmapDestory(&h) != 0 || h.head_file != NULL)
        return 6;
    if (Bitmap_New(&r, 3, 2, 8, 0) != 0 || r.BytesPerLine != 3 || Bitmap_Destory(&r) != 0)
        return 7;
    if (FileIndex != 6 || null_rgb_quad.rgbBlue != 0 || null_bitmap_file_head.bfType != 0 ||
        null_bitmap_info_head.biSize != 0)
        return 8;
    return 0;
}
