/*
 * Spreads a line's columns over the page width in place: the cells grow at the end, then the right
 * column moves, then the centre, and trailing blanks are left out of the returned count.
 */
#include "RotatedPrintLine.h"

#include <algorithm>

RotatedPrintLine::RotatedPrintLine() : maxHeight(1), centerStart(-1), rightStart(-1) {}

int RotatedPrintLine::alignColumns(int width, const RotatedPrintChar& blank)
{
    const int n = static_cast<int>(chars.size());
    if (n < width) {
        chars.resize(static_cast<size_t>(width), blank);
        int newRight = -1;
        if (rightStart >= 0) {
            newRight = rightStart + width - n;
            // The right column goes first, as the centre may land on its old cells. With width 10,
            // 6 cells, centre at 2 and right at 4, right moves to 8 and centre to 4.
            std::move_backward(chars.begin() + rightStart, chars.begin() + n, chars.begin() + width);
            std::fill(chars.begin() + rightStart, chars.begin() + newRight, blank);
        }
        if (centerStart >= 0) {
            const int length = (rightStart >= 0 ? rightStart : n) - centerStart;
            int target = (width - length) / 2;
            // A left column reaching past the middle pushes the centre one cell on, leaving a
            // blank between them.
            if (centerStart != 0 && centerStart >= target)
                target = centerStart + 1;
            else if (rightStart >= 0 && target + length >= newRight)
                target = newRight - length - 1;
            if (target > centerStart) {
                std::move_backward(chars.begin() + centerStart, chars.begin() + centerStart + length,
                                   chars.begin() + target + length);
                std::fill(chars.begin() + centerStart, chars.begin() + target, blank);
            }
        }
    }
    int used = static_cast<int>(chars.size());
    while (used > 0 && chars[static_cast<size_t>(used) - 1].isBlank(blank.mode))
        --used;
    return used;
}
