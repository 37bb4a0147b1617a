#pragma once

#include <string>

// Conversion of print text into a printer code page. Code page 858 goes
// through a built-in table; every other code page through the C library's
// iconv in two steps (32-bit characters to 16-bit units, then 16-bit units
// to "CP<n>"). Each thread keeps its own converters, so conversions on
// different threads never wait for each other.
class MCodePage {
public:
    // The code page 858 byte of one character; 0 when the page lacks it.
    static unsigned char cp858FromUnicode(unsigned int c);

    // inputBytes bytes of 32-bit characters into 16-bit little-endian
    // units; the bytes written, or -1 (a character above U+FFFF, too
    // little room, no converter).
    static int toUtf16(const wchar_t* input, int inputBytes, char* output, int outputBytes);

    // Code page 858: inputBytes / 4 characters (32-bit, host order) one
    // byte each. Others: 16-bit little-endian units into "CP<codePage>".
    // A new[] array through result and its byte count; 0 on any failure,
    // result untouched.
    static int encode(int codePage, const char* input, int inputBytes, char** result);
};
