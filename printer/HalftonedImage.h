#pragma once

#include <cstddef>
#include <string>
#include <vector>

class HalftoneLibrary;
class MDib;

namespace mutil {
class MTrace;
}

// The one-bit BMP file image that the halftoning library made of one
// picture, from a file the application named or from an image in memory.
// Whatever the library hands back is checked before a byte of it is used:
// a one-bit image of the picture's size, inside the buffer it was given.
class HalftonedImage {
public:
    struct Settings {
        int method = 0;
        int contrast = 0;
        int brightness = 0;
        int threshold = 0;
    };

    HalftonedImage(mutil::MTrace* tracer, const Settings& settings);

    // Both throw mutil::MOposException*: 106, or 114/207 for an image in
    // memory that cannot be packed.
    void fromFile(HalftoneLibrary& library, const std::wstring& name);
    void fromImage(HalftoneLibrary& library, MDib& image);

    // The image and the bytes of the buffer that holds it (the image may
    // end before).
    const unsigned char* data() const { return m_image.data(); }
    int length() const { return m_length; }

    // Length of the one-bit image of width x height at out, or 0 when out
    // holds none within capacity bytes.
    static size_t checkedLength(const unsigned char* out, size_t capacity, int width, int height);
    // UTF-8 of a wide text; false for a character that has none (a
    // surrogate, or above U+10FFFF) and for U+0000.
    static bool toUtf8(const std::wstring& text, std::string& out);
    // The largest buffer the file road makes, so a header cannot ask for more.
    static const size_t MaxBytes;

private:
    mutil::MTrace* m_tracer;
    Settings m_settings;
    std::vector<unsigned char> m_image;
    int m_length;
};
