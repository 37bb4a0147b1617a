#pragma once

// A BitmapRec over a pixel block of exactly its size, for the zoom tests:
// a read or write past a row of the last line runs off the block.

#include <cstdint>
#include <vector>

#include "ImageZoomInner.h"

class ZoomTestImage {
public:
    // bytesPerLine 0: the BMP stride of the width.
    ZoomTestImage(int width, int height, int bits, int bytesPerLine = 0, uint8_t fill = 0)
        : m_rec{}
    {
        const int stride = bytesPerLine ? bytesPerLine : ((width * bits + 31) / 32) * 4;
        m_pixels.assign(static_cast<size_t>(stride) * height, fill);
        for (int y = 0; y < height; ++y)
            m_rows.push_back(m_pixels.data() + static_cast<size_t>(y) * stride);
        m_rec.biWidth = width;
        m_rec.biHeight = height;
        m_rec.biBitCount = bits;
        m_rec.bfSize = stride * height;
        m_rec.BytesPerLine = stride;
        m_rec.ScanLine = m_rows.data();
        m_rec.buffer = m_pixels.data();
    }
    ZoomTestImage(const ZoomTestImage&) = delete;
    ZoomTestImage& operator=(const ZoomTestImage&) = delete;

    BitmapRec* rec() { return &m_rec; }
    uint8_t* row(int y) { return m_rows[y]; }

    int get8(int x, int y) const { return m_rows[y][x]; }
    void set8(int x, int y, int v) { m_rows[y][x] = static_cast<uint8_t>(v); }
    bool bit(int x, int y) const { return m_rows[y][x >> 3] & (0x80 >> (x & 7)); }
    void setBit(int x, int y, bool on)
    {
        if (on)
            m_rows[y][x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
        else
            m_rows[y][x >> 3] &= static_cast<uint8_t>(~(0x80 >> (x & 7)));
    }
    int get24(int x, int y, int c) const { return m_rows[y][3 * x + c]; }
    void set24(int x, int y, int b, int g, int r)
    {
        m_rows[y][3 * x] = static_cast<uint8_t>(b);
        m_rows[y][3 * x + 1] = static_cast<uint8_t>(g);
        m_rows[y][3 * x + 2] = static_cast<uint8_t>(r);
    }

    // Row y as values: bytes for 8 bits, 0/1 for 1 bit.
    std::vector<int> values(int y) const
    {
        std::vector<int> v;
        for (int x = 0; x < m_rec.biWidth; ++x)
            v.push_back(m_rec.biBitCount == 1 ? bit(x, y) : get8(x, y));
        return v;
    }
    const std::vector<uint8_t>& pixels() const { return m_pixels; }

private:
    std::vector<uint8_t> m_pixels;
    std::vector<uint8_t*> m_rows;
    BitmapRec m_rec;
};
