#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "BmpSpec.h"

namespace upostest {

using BmpBytes = std::vector<unsigned char>;

// A picture to be made into a BMP file image, pixel by pixel.
struct PictureSpec {
    int width = 8;
    int height = 2;
    int bitCount = 1;
    bool topDown = false;
    // Colour table entries as 0xRRGGBB, for 1, 4 and 8 bits; empty: black
    // then white for 1 bit, a grey ramp otherwise.
    std::vector<uint32_t> palette;
    int32_t xPelsPerMeter = 0;
    int32_t yPelsPerMeter = 0;
};

// A BMP file image of layout; pixel(x, y), y counted from the top of the
// picture, gives the palette index (1, 4, 8 bits) or 0xRRGGBB (16, 24,
// 32 bits; 16 bits keeps the top five bits of each colour).
BmpBytes makeBmp(const PictureSpec& layout, const std::function<uint32_t(int x, int y)>& pixel);

// The three 8 x 2 one-bit fixtures, 70 bytes each:
// A: table black, white; top row left half black, bottom row right half black.
// B: the same picture with the table white, black and the bits inverted.
// C: table black, white; top row only pixel 0 black, bottom row all white.
BmpBytes fixtureA();
BmpBytes fixtureB();
BmpBytes fixtureC();

// A 16-bit field of an image.
void setU16(BmpBytes& b, size_t at, uint16_t v);

} // namespace upostest
