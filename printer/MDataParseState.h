#pragma once

// What the two parsers of MData (print data and sideways data) share: the
// state of one parse and the form of one escape sequence. Internal to the
// parser's source files.
#include "MBufClassRef.h"
#include "MByteBuffer.h"
#include "MData.h"

class PrintData;
class RotatedPrintData;

namespace mdata {

enum Column { LEFT = 0, CENTER = 1, RIGHT = 2 };

const unsigned char ESC = 0x1B;
const unsigned char LF = 0x0A;
const unsigned char CR = 0x0D;

// What ESC|N clears besides the scales.
const int kNormalClears = PMODE_BOLD | PMODE_UNDERLINE | PMODE_DOUBLE_UNDERLINE | PMODE_REVERSE | PMODE_ITALIC |
                          PMODE_SUBSCRIPT | PMODE_SUPERSCRIPT | PMODE_ALT_COLOR | PMODE_2ST | PMODE_SCALES;

} // namespace mdata

struct MData::ParseState {
    bool strict = false;
    // The sideways parser: cells per column, no output buffer.
    bool rotated = false;
    mutil::MByteBuffer* data = nullptr;
    PrintData* record = nullptr;
    RotatedPrintData* rotatedRecord = nullptr;
    mutil::MBufClassRef<mutil::MByteBuffer> output;
    int index = 0;
    int length = 0;
    int column = mdata::LEFT;
    int mode = 0;
    int widthScale = 1;
    int heightScale = 1;
    int linePending = 0;
    long result = 0;
    int logoExpansions = 0;
    bool doubleByte = false;

    void reject()
    {
        if (strict)
            ResultFailure(result);
    }
    void illegal()
    {
        if (strict)
            ResultIllegal(result);
    }
};

struct MData::Sequence {
    unsigned char terminator;
    bool negated;
    int number; // -1 when absent
    unsigned char first;  // '-' when absent
    unsigned char second; // '-' when absent
};
