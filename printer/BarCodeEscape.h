#pragma once

#include "MByteBuffer.h"

// The print-data form of one barcode: ESC "|", a three-digit count of the
// bytes after "R", "R", "s<symbology>h<height>w<width>a<alignment>
// t<textPosition>d", the data bytes and "e". The sizes are in the
// application's MapMode units.
class BarCodeEscape {
public:
    // The count field has three digits.
    static const int MaxBlockBytes = 999;

    int symbology = 0;
    int height = 0;
    int width = 0;
    int alignment = 0;
    int textPosition = 0;
    mutil::MByteBuffer data;

    // Appends the whole sequence to out; false (out unchanged) when the
    // bytes after "R" would not fit the count.
    bool write(mutil::MByteBuffer& out) const;

    // Reads the block after "R" (count bytes, the last one the final "e").
    // Numbers take optional blanks and a sign and saturate at the int
    // range. False when the block does not end in "e" or does not match.
    bool read(const unsigned char* block, int count);
};
