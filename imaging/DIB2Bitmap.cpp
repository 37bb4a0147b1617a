#include "DIB2Bitmap.h"

#include <cstring>
#include <new>

#include "BitmapProcessing.h"

namespace {

const uint32_t kHeadersSize = sizeof(BMPFileHeadRec) + sizeof(BMPInfoHeadRec); // 54
const uint8_t kBitTable[8] = {0x80, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01};

bool knownBitCount(int bits)
{
    return bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
}

// Makes a one-bit image run black-then-white without changing the picture:
// swaps entries 0 and 1 and inverts the pixels of every row; bits behind
// the last pixel of a row become 0, its padding bytes stay as they are.
void normaliseOneBit(BMPRGBQuadRec* table, uint8_t* rows, int width, int height, size_t stride)
{
    const BMPRGBQuadRec first = table[0];
    table[0] = table[1];
    table[1] = first;
    const int whole = width / 8;
    const int rest = width % 8;
    uint8_t mask = 0;
    for (int i = 0; i < rest; ++i)
        mask |= kBitTable[i];
    for (int y = 0; y < height; ++y) {
        uint8_t* row = rows + static_cast<size_t>(y) * stride;
        for (int x = 0; x < whole; ++x)
            row[x] = static_cast<uint8_t>(~row[x]);
        if (rest)
            row[whole] = static_cast<uint8_t>(~row[whole] & mask);
    }
}

// The bytes DIB2Bitmap packs from headers and rows, or 0 when dib is not
// laid out as it packs it: then only a copy gives the library its bytes.
uint32_t inPlaceSize(MDib& dib)
{
    const BMPInfoHeadRec* info = dib.BitmapInfoHeader();
    if (!info || dib.Compression() != 0 || info->biSize != sizeof(BMPInfoHeadRec))
        return 0;
    const int32_t width = info->biWidth;
    const int32_t height = info->biHeight;
    const int bits = info->biBitCount;
    if (width <= 0 || height <= 0 || !knownBitCount(bits))
        return 0;
    const uint32_t entries = bits <= 8 ? 1u << bits : 0;
    const uint8_t* table = reinterpret_cast<const uint8_t*>(info) + sizeof(BMPInfoHeadRec);
    if (dib.Bits() != table + 4 * entries || (entries && dib.NumColors() != entries))
        return 0;
    // A white-first one-bit image is inverted by the packing.
    if (bits == 1 && reinterpret_cast<const BMPRGBQuadRec*>(table)[0].rgbBlue == 255)
        return 0;
    const uint64_t imageBytes = BitmapRowStride(width, bits) * static_cast<uint64_t>(height);
    if (imageBytes > dib.BitsAvailable())
        return 0;
    const uint64_t total = kHeadersSize + 4 * entries + imageBytes;
    return total > UINT32_MAX ? 0 : static_cast<uint32_t>(total);
}

} // namespace

int DIB2Bitmap(MDib& dib, BitmapHandleRec& handle)
{
    const BMPInfoHeadRec* source = dib.BitmapInfoHeader();
    if (!source || dib.Compression() != 0)
        return 1;
    // Only the bytes the source header really has; the rest reads as 0.
    BMPInfoHeadRec info;
    std::memset(&info, 0, sizeof info);
    const uint32_t sourceHeadSize = source->biSize;
    std::memcpy(&info, source, sourceHeadSize < sizeof info ? sourceHeadSize : sizeof info);

    const int32_t width = info.biWidth;
    const int32_t height = info.biHeight;
    const int bits = info.biBitCount;
    if (width <= 0 || height <= 0 || bits == 0 || !knownBitCount(bits))
        return 1;
    const uint64_t stride = BitmapRowStride(width, bits);
    const uint64_t imageBytes = stride * static_cast<uint64_t>(height);
    if (imageBytes > dib.BitsAvailable())
        return 1;
    const uint32_t entries = bits <= 15 ? 1u << bits : 0;
    const uint32_t offBits = kHeadersSize + 4 * entries;
    // The rows lie inside a block of at most 4 GiB, so this cannot wrap.
    const uint64_t total = offBits + imageBytes;
    if (total > UINT32_MAX)
        return 1;

    uint8_t* block = new (std::nothrow) uint8_t[static_cast<size_t>(total)];
    if (!block)
        return 2;

    BMPFileHeadRec fileHead;
    fileHead.bfType = 0x4D42;
    fileHead.bfSize = static_cast<uint32_t>(total);
    fileHead.bfReserved1 = 0;
    fileHead.bfReserved2 = 0;
    fileHead.bfOffBits = offBits;
    std::memcpy(block, &fileHead, sizeof fileHead);

    info.biSize = sizeof(BMPInfoHeadRec);
    if (info.biSizeImage == 0)
        info.biSizeImage = static_cast<uint32_t>(imageBytes);
    std::memcpy(block + sizeof fileHead, &info, sizeof info);

    // The loaded table may hold fewer entries than the bit count allows;
    // missing entries are black rather than bytes from behind the table.
    BMPRGBQuadRec* table = entries ? reinterpret_cast<BMPRGBQuadRec*>(block + kHeadersSize) : nullptr;
    if (table) {
        const uint32_t have = dib.NumColors() < entries ? dib.NumColors() : entries;
        const uint8_t* sourceTable = reinterpret_cast<const uint8_t*>(source) + sourceHeadSize;
        std::memcpy(table, sourceTable, 4 * static_cast<size_t>(have));
        std::memset(table + have, 0, 4 * static_cast<size_t>(entries - have));
    }

    uint8_t* rows = block + offBits;
    std::memcpy(rows, dib.Bits(), static_cast<size_t>(imageBytes));
    if (bits == 1 && table[0].rgbBlue == 255)
        normaliseOneBit(table, rows, width, height, static_cast<size_t>(stride));

    handle.head_file = reinterpret_cast<BMPFileHeadRec*>(block);
    handle.head_info = reinterpret_cast<BMPInfoHeadRec*>(block + sizeof fileHead);
    handle.rgb_quad = table;
    handle.image_data = rows;
    return 0;
}

int DIB2BitmapInPlace(MDib& dib, BitmapHandleRec& handle, bool& borrowed)
{
    borrowed = false;
    const uint32_t total = inPlaceSize(dib);
    if (total == 0)
        return DIB2Bitmap(dib, handle);

    uint8_t* block = dib.FileImage();
    const uint32_t offBits = static_cast<uint32_t>(dib.Bits() - block);
    BMPFileHeadRec fileHead;
    fileHead.bfType = 0x4D42;
    fileHead.bfSize = total;
    fileHead.bfReserved1 = 0;
    fileHead.bfReserved2 = 0;
    fileHead.bfOffBits = offBits;
    std::memcpy(block, &fileHead, sizeof fileHead);

    // Later readers of dib see the size a 0 stands for in an uncompressed
    // image; DIB2Bitmap would write the same into its copy.
    BMPInfoHeadRec* info = reinterpret_cast<BMPInfoHeadRec*>(block + sizeof fileHead);
    if (info->biSizeImage == 0)
        info->biSizeImage = total - offBits;

    handle.head_file = reinterpret_cast<BMPFileHeadRec*>(block);
    handle.head_info = info;
    handle.rgb_quad = offBits > kHeadersSize ? reinterpret_cast<BMPRGBQuadRec*>(block + kHeadersSize) : nullptr;
    handle.image_data = block + offBits;
    borrowed = true;
    return 0;
}

int FreeBitmapHandleRec(BitmapHandleRec& handle)
{
    if (!handle.head_file)
        return 13;
    delete[] reinterpret_cast<uint8_t*>(handle.head_file);
    handle.head_file = nullptr;
    handle.head_info = nullptr;
    handle.rgb_quad = nullptr;
    handle.image_data = nullptr;
    return 0;
}
