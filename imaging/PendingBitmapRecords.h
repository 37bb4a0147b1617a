/*
 * Plain records for BMP images: the headers and colour entry as the format lays them out, and two
 * structs that reach an image through raw pointers and release nothing themselves.
 */
#pragma once

// Stand-in for the image records until the handle library lands; removed then.
#include <cstdint>

#pragma pack(push, 1)
// Packed, bfSize lies at offset 2 and the record takes 14 bytes; natural alignment would pad it to
// 16.
struct BMPFileHeadRec {
    uint16_t bfType;
    uint32_t bfSize;
    uint16_t bfReserved1;
    uint16_t bfReserved2;
    uint32_t bfOffBits;
};
#pragma pack(pop)

struct BMPInfoHeadRec {
    uint32_t biSize;
    int32_t biWidth;
    int32_t biHeight;
    uint16_t biPlanes;
    uint16_t biBitCount;
    uint32_t biCompression;
    uint32_t biSizeImage;
    int32_t biXPelsPerMeter;
    int32_t biYPelsPerMeter;
    uint32_t biClrUsed;
    uint32_t biClrImportant;
};

struct BMPRGBQuadRec {
    uint8_t rgbBlue, rgbGreen, rgbRed, rgbReserved;
};

struct BitmapHandleRec {
    BMPFileHeadRec* head_file;
    BMPInfoHeadRec* head_info;
    BMPRGBQuadRec* rgb_quad;
    uint8_t* image_data;
};

struct BitmapRec {
    int32_t biWidth;
    int32_t biHeight;
    int32_t biBitCount;
    int32_t bfSize;
    int32_t BytesPerLine;
    uint8_t** ScanLine;
    uint8_t* buffer;
};
