#pragma once

#include <cstddef>
#include <cstdlib>
#include <memory>
#include <string>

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
    const unsigned char* data() const { return m_image.get(); }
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
    // A large buffer is mapped zeroed from the system rather than taken from
    // the heap: the pages the library never writes are never touched.
    class Free {
    public:
        Free() : m_mapped(0) {}
        // A buffer of bytes mapped from the system.
        explicit Free(size_t bytes) : m_mapped(bytes) {}
        void operator()(unsigned char* p) const;

    private:
        size_t m_mapped;
    };
    using Block = std::unique_ptr<unsigned char[], Free>;
    // Throws mutil::MOposException* 104 when there is no memory.
    static Block zeroed(size_t bytes);

    mutil::MTrace* m_tracer;
    Settings m_settings;
    Block m_image;
    int m_length;
};
