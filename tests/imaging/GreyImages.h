/*
 * Owns one BitmapHandleRec for the length of a scope and gives direct access to its rows. Check
 * made() before using sizes or rows, as these read through the handle's pointers. A default-made
 * object is empty until a library call fills it through handle().
 */
#pragma once

// Library handles for the conversion tests, made with BitmapNew and
// released with the test.

#include <cstdint>

#include "BitmapProcessing.h"

class GreyImage {
public:
    GreyImage() = default;
    GreyImage(int width, int height, int bits, uint8_t fill = 0)
    {
        if (BitmapNew(&m_handle, width, height, bits) == 0 && fill)
            for (int y = 0; y < height; ++y)
                for (size_t i = 0; i < stride(); ++i)
                    row(y)[i] = fill;
    }
    ~GreyImage() { BitmapDestory(&m_handle); }
    GreyImage(const GreyImage&) = delete;
    GreyImage& operator=(const GreyImage&) = delete;

    bool made() const { return m_handle.head_file != nullptr; }
    BitmapHandleRec* handle() { return &m_handle; }
    int width() const { return m_handle.head_info->biWidth; }
    int height() const { return m_handle.head_info->biHeight; }
    size_t stride() const { return BitmapRowStride(width(), m_handle.head_info->biBitCount); }
    uint8_t* row(int y) { return m_handle.image_data + y * stride(); }
    // The leftmost pixel is the top bit: x = 10 tests 0x20 in byte 1.
    bool white(int x, int y) { return row(y)[x >> 3] & (0x80 >> (x & 7)); }

private:
    BitmapHandleRec m_handle = {};
};
