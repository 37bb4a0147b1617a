#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "uposimage_types.h"

// One device-independent bitmap taken from a BMP file image: everything
// behind the 14-byte file header (info header, colour table, pixel rows).
// The bytes come from applications, so a load checks every size the headers
// claim against the bytes that are really there before it allocates or
// copies; it never throws and never traces.
class MDib {
public:
    enum LoadStatus {
        Loaded = 0,
        CannotOpen = 1,
        TooLittleData = 2, // also: no memory for the image
        NotBmp = 3,        // no "BM", or an info header below 16 bytes
    };

    MDib() = default;
    ~MDib();
    MDib(const MDib&) = delete;
    MDib& operator=(const MDib&) = delete;

    // Releases the image; numColors and compression keep their values.
    void Unload();

    // A BMP file; the name is narrowed in the environment's locale.
    bool Load(const wchar_t* fileName, LoadStatus& status);
    // length bytes at data, which stay the caller's.
    bool Load(const unsigned char* data, int length, LoadStatus& status);
    // One byte per element: the low 8 bits of each.
    bool Load(const std::wstring& data, LoadStatus& status);

    // The following read the loaded image; on an empty MDib they give
    // NULL or 0.
    const BMPInfoHeadRec* BitmapInfoHeader() const;
    const uint8_t* Bits() const { return m_bits; }
    uint32_t Compression() const { return m_compression; }
    // As stored: a top-down image has a negative height.
    int32_t Width() const;
    int32_t Height() const;
    int BitCount() const;
    // Colour-table entries, and the bytes of the DIB part; the table starts
    // BitmapInfoHeader()->biSize bytes into it.
    uint32_t NumColors() const { return m_numColors; }
    uint32_t DibSize() const { return m_dib ? m_dibSize : 0; }
    // Bytes from Bits() to the end of the DIB part.
    size_t BitsAvailable() const;

    // The image's block as a file image: 14 bytes of room, then the DIB
    // part. The room is zeroed by a load; whoever writes a file header into
    // it has the whole image behind it without a copy. NULL when empty.
    uint8_t* FileImage();

private:
    // Buffer and string loads: Byte(data, i) is byte i.
    template <typename Element>
    bool loadFrom(const Element* data, size_t length, LoadStatus& status);
    // Takes the headers apart once dib holds dibSize bytes.
    LoadStatus parse();
    bool fail(LoadStatus why, LoadStatus& status);

    uint32_t m_dibSize = 0;
    uint8_t* m_dib = nullptr;
    uint8_t* m_bits = nullptr;
    uint32_t m_numColors = 0;
    uint32_t m_compression = 0;
};
