#pragma once

// One character cell of sideways text: the print-mode word it prints in and
// its byte. A wide character is followed by filler cells.
struct RotatedPrintChar {
    // The mode word of the cells a wide character covers beyond its first.
    static constexpr int FillerMode = 0x8000;

    RotatedPrintChar() : mode(0), ch(0) {}
    RotatedPrintChar(int m, unsigned char c) : mode(m), ch(c) {}

    bool isFiller() const { return (mode & FillerMode) != 0; }
    // A blank that prints in the base mode looks like no character at all.
    bool isBlank(int baseMode) const { return mode == baseMode && ch == ' '; }

    int mode;
    unsigned char ch;
};
