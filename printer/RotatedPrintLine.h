#pragma once

#include <vector>

#include "MClassBase.h"
#include "RotatedPrintChar.h"

// One line of sideways text: its cells, left column first, then the centre
// and the right column where the line has them.
class RotatedPrintLine : public mutil::MClassBase {
public:
    RotatedPrintLine();

    // Pads the line with blanks to width cells, moving the right column to
    // the end and the centre column to the middle. Returns the cells up to
    // the last one that is not a blank, which is what the line occupies
    // once aligned. A line of width cells or more is left as it is.
    int alignColumns(int width, const RotatedPrintChar& blank);

    // Largest height scale of the line; it advances that many spacings.
    int maxHeight;
    // First cell of the centre and of the right column, -1 when absent.
    int centerStart;
    int rightStart;
    std::vector<RotatedPrintChar> chars;
};
