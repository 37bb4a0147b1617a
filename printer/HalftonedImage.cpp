/*
 * Runs the halftoning library over a picture in memory or a named file and keeps the resulting
 * one-bit BMP image. Both roads look up the entry point, size a zeroed buffer, call the library
 * and pass its output through checkedLength before using it. fromFile goes on to settle the image
 * size field and copies or reverses the pixels into a second buffer, depending on the colour
 * table. m_image and m_length are set at the very end, so a road that throws leaves an earlier
 * image in place.
 */
#include "HalftonedImage.h"

#include <sys/mman.h>
#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "BitmapProcessing.h"
#include "DIB2Bitmap.h"
#include "HalftoneEntryPoints.h"
#include "HalftoneLibrary.h"
#include "MDib.h"
#include "MOposException.h"
#include "MTrace.h"
#include "ReverseBmp.h"

using mutil::MOposException;

namespace {

const wchar_t* const kMethod = L"Printer.buildBitmap";
const size_t kHeader = HALFTONE_HEADER_BYTES;
// Buffers from this size on are mapped from the system.
const size_t kMapFrom = 256 * 1024;

// The address sanitizer guards heap blocks only: under it every buffer
// stays on the heap.
#if defined(__SANITIZE_ADDRESS__)
#define HALFTONED_HEAP_ONLY 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// With this set, zeroed() takes the calloc road for large buffers too.
#define HALFTONED_HEAP_ONLY 1
#endif
#endif

// Put together byte by byte because BMP fields are little-endian and lie at offsets that need not
// be aligned for a 32-bit read. Bytes 80 02 00 00 (hex) give 640.
uint32_t u32At(const unsigned char* p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

void setU32(unsigned char* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<unsigned char>(v >> (8 * i));
}

// Row bytes of a one-bit image.
uint64_t oneBitStride(int width) { return ((static_cast<uint64_t>(width) + 31) / 32) * 4; }

// Also called with rc 0, when the library reported success but its output did not pass a check;
// the trace then shows 0. The exception is thrown as a pointer, so handlers must catch it as one.
[[noreturn]] void refuseHalftoned(mutil::MTrace* t, int rc)
{
    if (t)
        t->TraceF(kMethod, L"-Failed to BmpHalftoneProc bmp,return val is :%d", rc);
    throw new MOposException(106, "Failed to BmpHalftoneProc bmp");
}

// error goes to the trace alone: an errno value, or EINVAL or EFBIG chosen by fromFile for a file
// it refuses.
[[noreturn]] void noFileSize(mutil::MTrace* t, const std::wstring& name, int error)
{
    if (t)
        t->TraceF(kMethod, L"-Failed to Get BmpFile Size:%ls %d", name.c_str(), error);
    throw new MOposException(106, "Failed to Get BmpFile Size");
}

} // namespace

const size_t HalftonedImage::MaxBytes = static_cast<size_t>(64) << 20;

// m_mapped tells where the block came from: 0 means calloc, another value is the length that
// munmap needs. Mixing up the two ways of release would be undefined.
void HalftonedImage::Free::operator()(unsigned char* p) const
{
    if (m_mapped)
        munmap(p, m_mapped);
    else
        std::free(p);
}

HalftonedImage::Block HalftonedImage::zeroed(size_t bytes)
{
#if !defined(HALFTONED_HEAP_ONLY)
    // Anonymous mappings start out zeroed, as calloc blocks do, so callers see no difference. The
    // size travels in the deleter.
    if (bytes >= kMapFrom) {
        void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED)
            throw new MOposException(104, "Not enough memory for the bitmap");
        return Block(static_cast<unsigned char*>(p), Free(bytes));
    }
#endif
    // The default deleter has m_mapped 0, so this block goes back through free.
    Block b(static_cast<unsigned char*>(std::calloc(bytes, 1)));
    if (!b)
        throw new MOposException(104, "Not enough memory for the bitmap");
    return b;
}

HalftonedImage::HalftonedImage(mutil::MTrace* tracer, const Settings& settings)
    : m_tracer(tracer), m_settings(settings), m_length(0)
{
}

size_t HalftonedImage::checkedLength(const unsigned char* out, size_t capacity, int width, int height)
{
    // The capacity test comes first: the reads below reach byte 33 of out.
    if (!out || capacity < kHeader || width <= 0 || height <= 0)
        return 0;
    if (out[0] != 'B' || out[1] != 'M')
        return 0;
    const uint32_t bitCount = static_cast<uint32_t>(out[28]) | (static_cast<uint32_t>(out[29]) << 8);
    // Info header of 40 bytes, one bit per pixel, no compression. The length computed below would
    // not hold for a compressed image.
    if (u32At(out + 14) != 40 || bitCount != 1 || u32At(out + 30) != 0)
        return 0;
    if (static_cast<int32_t>(u32At(out + 18)) != width || static_cast<int32_t>(u32At(out + 22)) != height)
        return 0;
    // Computed in 64 bits so that large sizes cannot wrap. 100 x 10 pixels: stride 16, 62 + 16 x
    // 10 = 222 bytes.
    const uint64_t need = kHeader + oneBitStride(width) * static_cast<uint64_t>(height);
    return need <= capacity ? static_cast<size_t>(need) : 0;
}

bool HalftonedImage::toUtf8(const std::wstring& text, std::string& out)
{
    out.clear();
    out.reserve(text.size());
    for (wchar_t wc : text) {
        const uint32_t c = static_cast<uint32_t>(wc);
        // U+0000 is refused because the result is used as a C string and would end there. On
        // failure out keeps the characters converted so far.
        if (c == 0 || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
            return false;
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            // Three bytes carry 4, 6 and 6 bits: U+20AC becomes E2 82 AC.
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return true;
}

void HalftonedImage::fromImage(HalftoneLibrary& library, MDib& image)
{
    mutil::MTrace* t = m_tracer;
    BmpHalftoneProcessEx_fn process = reinterpret_cast<BmpHalftoneProcessEx_fn>(library.entry(HALFTONE_ENTRY_EX));
    if (!process) {
        if (t)
            t->TraceF(kMethod, L"-Failed to get DLL functions:%s", library.error().c_str());
        throw new MOposException(106, "Failed to load fun BmpHalftoneProcessEx");
    }

    // Packed where the image lies, when it already lies as packed; only a
    // block of its own is freed here, a borrowed one stays the image's.
    BitmapHandleRec packed = null_bitmap_handle;
    bool borrowed = false;
    // 0 is success, 1 a format that cannot be packed; other values are reported as lack of memory.
    const int packing = DIB2BitmapInPlace(image, packed, borrowed);
    if (packing == 1)
        throw new MOposException(114, 207, "Bad bitmap format");
    if (packing != 0)
        throw new MOposException(106, "Not enough memory for the bitmap");
    // Frees the packed copy when the function is left, also by one of the throws below.
    struct Release {
        BitmapHandleRec& h;
        const bool borrowed;
        ~Release()
        {
            if (!borrowed)
                FreeBitmapHandleRec(h);
        }
    } release{packed, borrowed};

    const int width = image.Width();
    const int height = image.Height();
    const uint32_t size = packed.head_file->bfSize;
    // The one-bit image can be larger than its source (a narrow image of
    // many bits per pixel): the buffer holds either.
    const uint64_t oneBit = kHeader + oneBitStride(width) * static_cast<uint64_t>(height);
    // A 24-bit image of 1 x 100 pixels takes 54 + 400 = 454 bytes, its one-bit form 62 + 400 =
    // 462.
    const uint64_t capacity = oneBit > size ? oneBit : size;
    // The library takes both sizes as int, so larger ones must stop before the casts.
    if (size > INT_MAX || capacity > INT_MAX)
        throw new MOposException(106, "Failed to BmpHalftoneProc bmp");

    Block output = zeroed(static_cast<size_t>(capacity));
    int length = static_cast<int>(capacity);
    const int rc = process(reinterpret_cast<unsigned char*>(packed.head_file), static_cast<int>(size),
                           m_settings.method, m_settings.contrast, m_settings.brightness, m_settings.threshold,
                           output.get(), &length);
    if (rc != 0)
        refuseHalftoned(t, rc);
    // The buffer itself is examined; the value the library left in length is not relied on.
    if (checkedLength(output.get(), static_cast<size_t>(capacity), width, height) == 0)
        refuseHalftoned(t, rc);
    m_image = std::move(output);
    // This is the buffer size, not the image length: a 24-bit source of 100 x 100 pixels gives
    // 30054 here, while its one-bit image ends at 1662.
    m_length = static_cast<int>(capacity);
}

void HalftonedImage::fromFile(HalftoneLibrary& library, const std::wstring& name)
{
    mutil::MTrace* t = m_tracer;
    // Encoded here, never through the process's locale.
    std::string utf8;
    if (!toUtf8(name, utf8)) {
        if (t)
            t->TraceF(kMethod, L"-Failed to Wide Char To Multi Byte:%ls", name.c_str());
        throw new MOposException(106, "Failed to covert WideChar To MultiByte");
    }
    BmpHalftoneProcess_fn process = reinterpret_cast<BmpHalftoneProcess_fn>(library.entry(HALFTONE_ENTRY_FILE));
    if (!process) {
        if (t)
            t->TraceF(kMethod, L"-Failed to get DLL functions:%s", library.error().c_str());
        throw new MOposException(106, "Failed to load fun BmpHalftoneProcess");
    }
    if (t)
        t->TraceF(kMethod, L"-pDst:%ls", name.c_str());

    // Only a plain file: a pipe or a device could keep the read waiting.
    struct stat st;
    if (stat(utf8.c_str(), &st) != 0)
        noFileSize(t, name, errno);
    // The size is handed to the library as an int further down.
    if (!S_ISREG(st.st_mode) || st.st_size > INT_MAX)
        noFileSize(t, name, EINVAL);
    unsigned char head[kHeader] = {};
    FILE* f = std::fopen(utf8.c_str(), "re");
    if (!f)
        noFileSize(t, name, errno);
    const size_t got = std::fread(head, 1, sizeof head, f);
    std::fclose(f);
    // The headers are all that is read here; a small image may end before
    // the colour table's second entry.
    if (got < 54)
        noFileSize(t, name, EINVAL);

    const int32_t width = static_cast<int32_t>(u32At(head + 18));
    const int32_t height = static_cast<int32_t>(u32At(head + 22));
    // A negative height, which marks rows stored top first, is refused as well.
    if (width <= 0 || height <= 0)
        noFileSize(t, name, EINVAL);
    const uint64_t stride = oneBitStride(width);
    // Rows are rounded up to a multiple of 8. 100 x 10 pixels: stride 16, 16 rows, 16 x 16 + 1 +
    // 62 = 319 bytes.
    const uint64_t rows8 = (static_cast<uint64_t>(height) + 7) / 8 * 8;
    const uint64_t bytes = stride * rows8 + 1 + kHeader;
    // Besides limiting memory, this keeps the int casts of bytes, stride * 8 and rows8 below in
    // range.
    if (bytes > MaxBytes)
        noFileSize(t, name, EFBIG);

    Block output = zeroed(static_cast<size_t>(bytes));
    Block result = zeroed(static_cast<size_t>(bytes));
    // On this road length goes in as the file's size, not as the capacity of output.
    int length = static_cast<int>(st.st_size);
    const int rc = process(utf8.c_str(), m_settings.method, m_settings.contrast, m_settings.brightness,
                           m_settings.threshold, output.get(), &length);
    if (rc != 0)
        refuseHalftoned(t, rc);
    if (checkedLength(output.get(), static_cast<size_t>(bytes), width, height) == 0)
        refuseHalftoned(t, rc);

    const uint64_t room = bytes - kHeader;
    // Byte 34 is the image size field, which an uncompressed BMP may leave 0. It is then worked
    // out from the returned length, held between 0 and room, and written back so the copied
    // headers carry it.
    uint64_t imageBytes = u32At(output.get() + 34);
    if (imageBytes == 0) {
        const int64_t rest = static_cast<int64_t>(length) - static_cast<int64_t>(kHeader);
        imageBytes = rest < 0 ? 0 : static_cast<uint64_t>(rest) > room ? room : static_cast<uint64_t>(rest);
        setU32(output.get() + 34, static_cast<uint32_t>(imageBytes));
    }
    // A size stated by the library must fit too, since memcpy below takes it as its length.
    if (imageBytes > room)
        refuseHalftoned(t, rc);

    // White, black marks an image whose set bits are black.
    const unsigned char* table = output.get() + 54;
    // Entries are blue, green, red and a reserved byte; the reserved bytes 3 and 7 are not
    // compared.
    const bool inverted =
        table[0] == 255 && table[1] == 255 && table[2] == 255 && table[4] == 0 && table[5] == 0 && table[6] == 0;
    std::memcpy(result.get(), output.get(), kHeader);
    if (inverted) {
        // Copied into a local because the header at byte 14 may not be aligned for the struct.
        tagBITMAPINFOHEADER info;
        std::memcpy(&info, output.get() + 14, sizeof info);
        // The padded size is passed: for 100 x 10 pixels that is 128 x 16, which the 257 bytes
        // after the headers hold in both buffers.
        if (ReverseBmp(reinterpret_cast<const char*>(output.get() + kHeader), &info, static_cast<int>(stride * 8),
                       static_cast<int>(rows8), reinterpret_cast<char*>(result.get() + kHeader)) != 0)
            refuseHalftoned(t, rc);
    } else {
        // Whatever lies beyond imageBytes stays zero from the allocation.
        std::memcpy(result.get() + kHeader, output.get() + kHeader, static_cast<size_t>(imageBytes));
    }
    m_image = std::move(result);
    m_length = static_cast<int>(bytes);
}
