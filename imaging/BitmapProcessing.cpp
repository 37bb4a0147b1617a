// The image library's handle and row-image functions. They are called from
// C, so they allocate with malloc, report result codes and never throw.
// Every size taken from a header is computed in 64 bits and checked before
// anything is allocated, read or written.

#include "BitmapProcessing.h"

#include <sys/stat.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "MExport.h"

// Two picture forms are built, copied, read, written and freed here, at 1, 8 or 24 bits per pixel.
// A BitmapHandleRec points at BMP headers, colour table and rows, which lie in one block or in
// separate ones, and the release must match: BitmapDestory for one block, BitmapDestoryII for
// separate ones. A BitmapRec owns a pixel buffer and an array of row pointers. The allocating
// functions complete their result in local variables before they touch the caller's record, so a
// failure leaves it as it was. The null handle and null image are the state that initialising and
// freeing return to.
UPOS_EXPORT const BitmapHandleRec null_bitmap_handle = {nullptr, nullptr, nullptr, nullptr};
UPOS_EXPORT const BitmapRec null_bitmap = {0, 0, 0, 0, 0, nullptr, nullptr};
UPOS_EXPORT const BMPFileHeadRec null_bitmap_file_head = {0, 0, 0, 0, 0};
UPOS_EXPORT const BMPInfoHeadRec null_bitmap_info_head = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
UPOS_EXPORT const BMPRGBQuadRec null_rgb_quad = {0, 0, 0, 0};
// Declared extern "C" with default visibility in the public header; a
// writable object with an initialiser cannot carry UPOS_EXPORT itself.
UPOS_IMAGE_API int FileIndex = 6;

namespace {

// The bytes "BM" at the start of a BMP file, read as a little-endian 16-bit number.
const uint16_t kBM = 0x4D42;
const uint32_t kFileHeadSize = sizeof(BMPFileHeadRec);
const uint32_t kInfoHeadSize = sizeof(BMPInfoHeadRec);
const uint32_t kHeadersSize = kFileHeadSize + kInfoHeadSize; // 54
// Result codes handed to the caller, where 0 means success. SaveBmpToFile alone turns them into 1
// for success and 0 for failure.
const int kBadArgument = 1;
const int kNoMemory = 2;
const int kCannotCreate = 4;
const int kCannotOpen = 5;
const int kShortRead = 6;
const int kShortWrite = 7;
const int kNotLibraryImage = 240;

// Has to run before BitmapTableEntries is relied on: that function returns 0 both for 24 bits and
// for a depth it does not know, so only this test tells the two apart.
bool libraryBitCount(int bits)
{
    return bits == 1 || bits == 8 || bits == 24;
}

// a x b, false when it does not fit in 64 bits.
bool multiply(uint64_t a, uint64_t b, uint64_t& result)
{
    // The builtin returns true on overflow, hence the negation.
    return !__builtin_mul_overflow(a, b, &result);
}

// height x stride of a library image; false when it cannot be held.
bool pixelBytes(int64_t width, int64_t height, int bits, uint64_t& bytes)
{
    // A negative height marks a top-down BMP and takes as many bytes as its positive twin. The
    // parameter is 64 bits wide, so even INT32_MIN can be negated.
    if (height < 0)
        height = -height;
    // The limit of half of SIZE_MAX leaves room for callers to add headers and table without
    // wrapping. A width of 0 or less gives a stride of 0, so the answer is true with 0 bytes, not
    // a failure.
    return multiply(BitmapRowStride(width, bits), static_cast<uint64_t>(height), bytes) && bytes <= SIZE_MAX / 2;
}

void defaultTable(BMPRGBQuadRec* table, int entries)
{
    // With two entries the grey ramp below would give 0 and 1, two near-blacks, so black and white
    // are set by hand.
    if (entries == 2) {
        table[0] = BMPRGBQuadRec{0, 0, 0, 0};
        table[1] = BMPRGBQuadRec{255, 255, 255, 0};
        return;
    }
    // With 256 entries a pixel's value is its own grey level: entry 100 is (100, 100, 100).
    for (int i = 0; i < entries; ++i) {
        const uint8_t v = static_cast<uint8_t>(i);
        table[i] = BMPRGBQuadRec{v, v, v, 0};
    }
}

// Fills both headers for an image whose rows directly follow the table. The rows start at 54 + 8 =
// 62 for 1 bit, 54 + 1024 = 1078 for 8 bits and 54 for 24 bits. The file size is a 32-bit sum, so
// callers first check that offset plus image bytes fits. Fields not set here, such as resolution
// and colours used, stay 0.
void makeHeaders(BMPFileHeadRec& file, BMPInfoHeadRec& info, int width, int height, int bits, uint32_t imageBytes)
{
    const uint32_t offBits = kHeadersSize + 4u * static_cast<uint32_t>(BitmapTableEntries(bits));
    std::memset(&file, 0, sizeof file);
    file.bfType = kBM;
    file.bfOffBits = offBits;
    file.bfSize = offBits + imageBytes;
    std::memset(&info, 0, sizeof info);
    info.biSize = kInfoHeadSize;
    info.biWidth = width;
    info.biHeight = height;
    info.biPlanes = 1;
    info.biBitCount = static_cast<uint16_t>(bits);
    info.biSizeImage = imageBytes;
}

// The pixel bytes of a new width x height image, when a BMP file header can
// describe it; false for anything larger.
bool newImageBytes(int width, int height, int bits, uint32_t& imageBytes)
{
    uint64_t bytes;
    if (!pixelBytes(width, height, bits, bytes))
        return false;
    const uint64_t offBits = kHeadersSize + 4u * static_cast<uint64_t>(BitmapTableEntries(bits));
    // bfSize is a 32-bit field that counts headers, table and rows together, so the whole sum is
    // tested and not the rows alone.
    if (offBits + bytes > UINT32_MAX)
        return false;
    imageBytes = static_cast<uint32_t>(bytes);
    return true;
}

// Owns one stdio stream, so each early return closes it. The constructor does not report failure:
// callers test get() for null before they read, write or close.
class File {
public:
    File(const char* name, const char* mode) : m_file(std::fopen(name, mode)) {}
    ~File()
    {
        if (m_file)
            std::fclose(m_file);
    }
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    FILE* get() const { return m_file; }
    bool read(void* to, size_t n) { return std::fread(to, 1, n, m_file) == n; }
    // A length of 0 succeeds without touching the pointer, which lets a 24-bit image pass its null
    // colour table.
    bool write(const void* from, size_t n) { return n == 0 || std::fwrite(from, 1, n, m_file) == n; }
    // Closes the file; false when buffered bytes could not be written.
    bool close()
    {
        FILE* f = m_file;
        // Cleared before fclose, so the destructor does not close the same stream again.
        m_file = nullptr;
        return std::fclose(f) == 0;
    }

private:
    FILE* m_file;
};

// Blocks that go back to the C heap unless the caller keeps them.
class Blocks {
public:
    ~Blocks()
    {
        for (int i = 0; i < m_count; ++i)
            std::free(m_blocks[i]);
    }
    // Holds at most four blocks, the number BitmapLoadFromFile needs: file header, info header,
    // table and rows. A fifth would run past m_blocks, so the array must grow with any new caller.
    void* add(size_t size)
    {
        // malloc(0) may return null, so one byte is asked for instead and null means only that
        // memory ran out.
        void* p = std::malloc(size ? size : 1);
        if (p)
            m_blocks[m_count++] = p;
        return p;
    }
    // Forgets the blocks without freeing them; ownership passes to whoever holds the pointers.
    // Call it once nothing can fail any more.
    void keep() { m_count = 0; }

private:
    void* m_blocks[4] = {nullptr, nullptr, nullptr, nullptr};
    int m_count = 0;
};

// Points the handle into fileImage and copies nothing, so the buffer must outlive the handle. The
// table is taken to start at byte 54 and the rows right behind it; bfOffBits is not consulted. The
// length is unknown here, and BitmapLoadFromMemoryChecked tests it before calling.
int loadFromMemory(BitmapHandleRec* handle, unsigned char* fileImage)
{
    if (!handle || !fileImage)
        return kBadArgument;
    BMPFileHeadRec* file = reinterpret_cast<BMPFileHeadRec*>(fileImage);
    handle->head_file = file;
    if (file->bfType != kBM)
        return kNotLibraryImage;
    BMPInfoHeadRec* info = reinterpret_cast<BMPInfoHeadRec*>(fileImage + kFileHeadSize);
    handle->head_info = info;
    const int bits = info->biBitCount;
    if (!libraryBitCount(bits))
        return kNotLibraryImage;
    const uint32_t tableBytes = 4u * static_cast<uint32_t>(BitmapTableEntries(bits));
    if (tableBytes)
        handle->rgb_quad = reinterpret_cast<BMPRGBQuadRec*>(fileImage + kHeadersSize);
    handle->image_data = fileImage + kHeadersSize + tableBytes;
    return 0;
}

// Puts headers, table and rows into a single zeroed block that begins with the file header, so
// freeing head_file releases everything. For 10 x 2 pixels at 8 bits the stride is 12 and the rows
// take 24 bytes; they start at 1078, bfSize is 1102 and the block has 1103 bytes.
int newOneBlock(BitmapHandleRec* handle, int width, int height, int bits)
{
    if (!handle || width < 1 || height < 1 || !libraryBitCount(bits))
        return kBadArgument;
    uint32_t imageBytes;
    if (!newImageBytes(width, height, bits, imageBytes))
        return kNoMemory;
    const int entries = BitmapTableEntries(bits);
    // One byte more than the image, as the library has always made them.
    const size_t size = kHeadersSize + 4u * static_cast<size_t>(entries) + imageBytes + 1;
    uint8_t* block = static_cast<uint8_t*>(std::calloc(1, size));
    if (!block)
        return kNoMemory;
    BMPFileHeadRec* file = reinterpret_cast<BMPFileHeadRec*>(block);
    BMPInfoHeadRec* info = reinterpret_cast<BMPInfoHeadRec*>(block + kFileHeadSize);
    makeHeaders(*file, *info, width, height, bits, imageBytes);
    BMPRGBQuadRec* table = entries ? reinterpret_cast<BMPRGBQuadRec*>(block + kHeadersSize) : nullptr;
    if (table)
        defaultTable(table, entries);
    handle->head_file = file;
    handle->head_info = info;
    handle->rgb_quad = table;
    handle->image_data = block + file->bfOffBits;
    return 0;
}

// Tests the pointers, the signature, the header size and the depth, but not width and height.
// Callers that use the dimensions must check them, as BitmapSaveToFile does itself and BitmapCopy
// does through newOneBlock.
int checkHandle(const BitmapHandleRec* h)
{
    if (!h || !h->head_file || !h->head_info || !h->image_data)
        return kBadArgument;
    if (h->head_file->bfType != kBM || h->head_info->biSize != kInfoHeadSize)
        return kBadArgument;
    const int bits = h->head_info->biBitCount;
    if (!libraryBitCount(bits))
        return kBadArgument;
    // Only 24-bit pixels carry their own colour; at 1 and 8 bits they are indices that mean
    // nothing without a table.
    if (bits != 24 && !h->rgb_quad)
        return kBadArgument;
    return 0;
}

int newRows(BitmapRec* image, int width, int height, int bits, int alignRows)
{
    if (!image || width < 1 || height < 1 || !libraryBitCount(bits))
        return kBadArgument;
    const uint64_t bitsPerRow = static_cast<uint64_t>(width) * static_cast<uint64_t>(bits);
    // Aligned rows are padded to 4 bytes as in a BMP file, the others only to a whole byte. Ten
    // pixels at 24 bits are 240 bits: 32 bytes aligned, 30 packed.
    const uint64_t perLine = alignRows ? (bitsPerRow + 31) / 32 * 4 : (bitsPerRow + 7) / 8;
    uint64_t total;
    // Both sizes are int fields of the record.
    if (perLine > INT32_MAX || !multiply(perLine, static_cast<uint64_t>(height), total) || total > INT32_MAX)
        return kNoMemory;
    BitmapRec made;
    made.biWidth = width;
    made.biHeight = height;
    made.biBitCount = bits;
    made.BytesPerLine = static_cast<int32_t>(perLine);
    // In this record bfSize counts the pixel bytes alone, without headers or table.
    made.bfSize = static_cast<int32_t>(total);
    made.buffer = static_cast<uint8_t*>(std::calloc(1, static_cast<size_t>(total) + 16));
    made.ScanLine = static_cast<uint8_t**>(std::malloc(static_cast<size_t>(height) * sizeof(uint8_t*)));
    // Either allocation may have failed alone. free accepts null, so both pointers can be released
    // without asking which one it was.
    if (!made.buffer || !made.ScanLine) {
        std::free(made.buffer);
        std::free(made.ScanLine);
        return kNoMemory;
    }
    for (int i = 0; i < height; ++i)
        made.ScanLine[i] = made.buffer + static_cast<size_t>(i) * made.BytesPerLine;
    *image = made;
    return 0;
}

int checkRows(const BitmapRec* image)
{
    if (!image || image->biWidth < 1 || image->biHeight < 1 || !libraryBitCount(image->biBitCount))
        return kBadArgument;
    if (!image->buffer || image->BytesPerLine < 1 || !image->ScanLine)
        return kBadArgument;
    return 0;
}

// Writes a row image as a BMP file, whose rows must be multiples of 4 bytes. Aligned images go out
// in one piece from buffer, bfSize bytes long; packed ones go row by row through ScanLine with
// padding added. All checks on the record come before the file is opened, because mode "wb"
// empties an existing file.
int saveRows(const BitmapRec* image, const char* fileName)
{
    if (!image || !fileName || checkRows(image) != 0)
        return kBadArgument;
    const int32_t perLine = image->BytesPerLine;
    const bool aligned = perLine % 4 == 0;
    uint64_t bytes;
    if (aligned) {
        if (image->bfSize < 0)
            return kBadArgument;
        bytes = static_cast<uint64_t>(image->bfSize);
    } else {
        // Rounds each row up to what will be written: a row of 30 bytes counts as 32.
        bytes = (static_cast<uint64_t>(perLine) + 3) / 4 * 4 * static_cast<uint64_t>(image->biHeight);
    }
    const int entries = BitmapTableEntries(image->biBitCount);
    const uint64_t offBits = kHeadersSize + 4u * static_cast<uint64_t>(entries);
    if (offBits + bytes > UINT32_MAX)
        return kBadArgument;

    File out(fileName, "wb");
    if (!out.get())
        return kCannotCreate;
    BMPFileHeadRec file;
    BMPInfoHeadRec info;
    makeHeaders(file, info, image->biWidth, image->biHeight, image->biBitCount, static_cast<uint32_t>(bytes));
    bool ok = out.write(&file, sizeof file) && out.write(&info, sizeof info);
    for (int i = 0; ok && i < entries; ++i) {
        // With two entries, i * 255 gives 0 and 255, black and white.
        const uint8_t v = entries == 2 ? static_cast<uint8_t>(i * 255) : static_cast<uint8_t>(i);
        // Grey entries 1 to 255 carry 255 in their reserved byte.
        const uint8_t reserved = entries == 256 && i > 0 ? 255 : 0;
        const BMPRGBQuadRec entry{v, v, v, reserved};
        ok = out.write(&entry, sizeof entry);
    }
    if (aligned) {
        ok = ok && out.write(image->buffer, static_cast<size_t>(bytes));
    } else {
        static const uint8_t zeros[4] = {0, 0, 0, 0};
        // This branch runs only when perLine is not a multiple of 4, so pad is 1 to 3 and the
        // zeros suffice. For 30 bytes it is 4 - 2 = 2.
        const size_t pad = 4 - perLine % 4;
        for (int y = 0; ok && y < image->biHeight; ++y)
            ok = out.write(image->ScanLine[y], static_cast<size_t>(perLine)) && out.write(zeros, pad);
    }
    // Closed even after a failed write. Buffered bytes may reach the disk only now, so a full disk
    // can first show up here, and success needs both results.
    const bool closed = out.close();
    return ok && closed ? 0 : kShortWrite;
}

} // namespace

uint64_t BitmapRowStride(int64_t width, int64_t bitCount)
{
    if (width <= 0 || bitCount <= 0)
        return 0;
    // Rounds the row's bits up to whole 32-bit words, 4 bytes each: 10 pixels at 24 bits are 240
    // bits, 8 words, 32 bytes.
    return (static_cast<uint64_t>(width) * static_cast<uint64_t>(bitCount) + 31) / 32 * 4;
}

int BitmapTableEntries(int bitCount)
{
    return bitCount == 1 ? 2 : bitCount == 8 ? 256 : 0;
}

// Measures the buffer against its own headers before loadFromMemory sets any pointer, so a refusal
// leaves the handle unchanged. The headers are examined in local copies. A 24-bit image of width 2
// and height -2 has a stride of 8 and needs 54 + 16 = 70 bytes.
int BitmapLoadFromMemoryChecked(BitmapHandleRec* handle, unsigned char* fileImage, size_t length) noexcept
{
    if (!handle || !fileImage)
        return kBadArgument;
    if (length < kHeadersSize)
        return kNotLibraryImage;
    BMPFileHeadRec file;
    BMPInfoHeadRec info;
    std::memcpy(&file, fileImage, sizeof file);
    std::memcpy(&info, fileImage + kFileHeadSize, sizeof info);
    if (file.bfType != kBM || !libraryBitCount(info.biBitCount))
        return kNotLibraryImage;
    uint64_t bytes;
    if (!pixelBytes(info.biWidth, info.biHeight, info.biBitCount, bytes))
        return kNotLibraryImage;
    const uint64_t need = kHeadersSize + 4u * static_cast<uint64_t>(BitmapTableEntries(info.biBitCount)) + bytes;
    if (need > length)
        return kNotLibraryImage;
    return loadFromMemory(handle, fileImage);
}

// ---- exported: handles ----

UPOS_EXPORT int BitmapInit(BitmapHandleRec* handle) noexcept
{
    if (!handle)
        return kBadArgument;
    *handle = null_bitmap_handle;
    return 0;
}

UPOS_EXPORT int BitmapCheck(const BitmapHandleRec* handle) noexcept
{
    return checkHandle(handle);
}

UPOS_EXPORT int BitmapNew(BitmapHandleRec* handle, int width, int height, int bitCount) noexcept
{
    return newOneBlock(handle, width, height, bitCount);
}

// Makes the headers and the default table as separate blocks and leaves image_data null.
// BitmapCheck refuses the handle until the caller attaches rows; these should come from malloc,
// since BitmapDestoryII frees them with the rest.
UPOS_EXPORT int BitmapNewII(BitmapHandleRec* handle, int width, int height, int bitCount) noexcept
{
    if (!handle || width < 1 || height < 1 || !libraryBitCount(bitCount))
        return kBadArgument;
    uint32_t imageBytes;
    if (!newImageBytes(width, height, bitCount, imageBytes))
        return kNoMemory;
    const int entries = BitmapTableEntries(bitCount);
    Blocks blocks;
    BMPFileHeadRec* file = static_cast<BMPFileHeadRec*>(blocks.add(kFileHeadSize));
    BMPInfoHeadRec* info = static_cast<BMPInfoHeadRec*>(blocks.add(kInfoHeadSize));
    BMPRGBQuadRec* table = entries ? static_cast<BMPRGBQuadRec*>(blocks.add(4u * entries)) : nullptr;
    if (!file || !info || (entries && !table))
        return kNoMemory;
    makeHeaders(*file, *info, width, height, bitCount, imageBytes);
    if (table)
        defaultTable(table, entries);
    blocks.keep();
    handle->head_file = file;
    handle->head_info = info;
    handle->rgb_quad = table;
    handle->image_data = nullptr;
    return 0;
}

// The copy is always one block, however the source was laid out, so it is released with
// BitmapDestory. Its headers are made afresh from width, height and depth; other source fields,
// such as resolution, are not carried over. A source height below 1 is refused by newOneBlock.
// Whatever dest pointed at before is not freed.
UPOS_EXPORT int BitmapCopy(const BitmapHandleRec* source, BitmapHandleRec* dest) noexcept
{
    if (!dest || checkHandle(source) != 0)
        return kBadArgument;
    const BMPInfoHeadRec& info = *source->head_info;
    BitmapHandleRec made = null_bitmap_handle;
    const int result = newOneBlock(&made, info.biWidth, info.biHeight, info.biBitCount);
    if (result != 0)
        return result;
    const int entries = BitmapTableEntries(info.biBitCount);
    if (entries)
        std::memcpy(made.rgb_quad, source->rgb_quad, 4u * static_cast<size_t>(entries));
    // The rows the new block holds, whatever biSizeImage of the source says.
    std::memcpy(made.image_data, source->image_data, made.head_info->biSizeImage);
    *dest = made;
    return 0;
}

UPOS_EXPORT int BitmapLoadFromMemory(BitmapHandleRec* handle, unsigned char* fileImage) noexcept
{
    return loadFromMemory(handle, fileImage);
}

// The caller provides dest with room for 54 bytes, the table and the padded rows, in that order.
// The headers are copied before the dimensions are examined, so a later error can leave the first
// 54 bytes of dest already written.
UPOS_EXPORT int BitmapSaveToMemory(const BitmapHandleRec* handle, unsigned char* dest) noexcept
{
    if (!handle || !dest || !handle->head_file || !handle->head_info)
        return kBadArgument;
    if (handle->head_file->bfType != kBM)
        return kNotLibraryImage;
    std::memcpy(dest, handle->head_file, kFileHeadSize);
    std::memcpy(dest + kFileHeadSize, handle->head_info, kInfoHeadSize);
    const BMPInfoHeadRec& info = *handle->head_info;
    const int bits = info.biBitCount;
    uint64_t bytes;
    if (!libraryBitCount(bits) || info.biWidth <= 0 || info.biHeight <= 0 ||
        !pixelBytes(info.biWidth, info.biHeight, bits, bytes))
        return kNotLibraryImage;
    const size_t tableBytes = 4u * static_cast<size_t>(BitmapTableEntries(bits));
    if ((tableBytes && !handle->rgb_quad) || !handle->image_data)
        return kBadArgument;
    if (tableBytes)
        std::memcpy(dest + kHeadersSize, handle->rgb_quad, tableBytes);
    std::memcpy(dest + kHeadersSize + tableBytes, handle->image_data, static_cast<size_t>(bytes));
    return 0;
}

// Reads the parts in file order into separate blocks, to be released with BitmapDestoryII. Rows
// are expected directly behind the table, whatever bfOffBits says. On each early return the File
// and Blocks destructors close the file and free what was allocated.
UPOS_EXPORT int BitmapLoadFromFile(BitmapHandleRec* handle, const char* fileName) noexcept
{
    if (!handle || !fileName)
        return kBadArgument;
    File in(fileName, "rb");
    if (!in.get())
        return kCannotOpen;
    struct stat st;
    if (fstat(fileno(in.get()), &st) != 0)
        return kCannotOpen;
    // Taken from the open file, so that sizes announced by the headers can be compared with what
    // is really there before the rows are allocated. Something without a size, such as a pipe,
    // counts as 0 and is refused.
    const uint64_t fileSize = st.st_size > 0 ? static_cast<uint64_t>(st.st_size) : 0;
    if (fileSize < kHeadersSize)
        return kNotLibraryImage;

    Blocks blocks;
    BMPFileHeadRec* file = static_cast<BMPFileHeadRec*>(blocks.add(kFileHeadSize));
    if (!file || !in.read(file, kFileHeadSize))
        return kNoMemory;
    if (file->bfType != kBM)
        return kNotLibraryImage;
    BMPInfoHeadRec* info = static_cast<BMPInfoHeadRec*>(blocks.add(kInfoHeadSize));
    if (!info || !in.read(info, kInfoHeadSize))
        return kNoMemory;
    const int bits = info->biBitCount;
    if (!libraryBitCount(bits) || info->biWidth <= 0 || info->biHeight <= 0)
        return kNotLibraryImage;

    const size_t tableBytes = 4u * static_cast<size_t>(BitmapTableEntries(bits));
    BMPRGBQuadRec* table = nullptr;
    if (tableBytes) {
        if (fileSize < kHeadersSize + tableBytes)
            return kNoMemory; // the table cannot be read whole
        table = static_cast<BMPRGBQuadRec*>(blocks.add(tableBytes + 4));
        if (!table || !in.read(table, tableBytes))
            return kNoMemory;
    }
    uint64_t bytes;
    // The subtraction cannot wrap: the file was already found to hold the headers and, where there
    // is one, the table.
    if (!pixelBytes(info->biWidth, info->biHeight, bits, bytes) || fileSize - kHeadersSize - tableBytes < bytes)
        return kNotLibraryImage;
    uint8_t* rows = static_cast<uint8_t*>(blocks.add(static_cast<size_t>(bytes)));
    if (!rows)
        return kNoMemory;
    if (!in.read(rows, static_cast<size_t>(bytes)))
        return kNotLibraryImage;
    blocks.keep();
    handle->head_file = file;
    handle->head_info = info;
    handle->rgb_quad = table;
    handle->image_data = rows;
    return 0;
}

// Writes the handle's headers unchanged, then table and rows. The number of row bytes comes from
// width, height and depth, not from biSizeImage. Top-down images, with a negative height, are
// refused with 1.
UPOS_EXPORT int BitmapSaveToFile(const BitmapHandleRec* handle, const char* fileName) noexcept
{
    if (!handle || !fileName || checkHandle(handle) != 0)
        return kBadArgument;
    const BMPInfoHeadRec& info = *handle->head_info;
    uint64_t bytes;
    if (info.biWidth <= 0 || info.biHeight <= 0 || !pixelBytes(info.biWidth, info.biHeight, info.biBitCount, bytes))
        return kBadArgument;
    File out(fileName, "wb");
    if (!out.get())
        return kCannotCreate;
    const size_t tableBytes = 4u * static_cast<size_t>(BitmapTableEntries(info.biBitCount));
    const bool ok = out.write(handle->head_file, kFileHeadSize) && out.write(handle->head_info, kInfoHeadSize) &&
                    out.write(handle->rgb_quad, tableBytes) &&
                    out.write(handle->image_data, static_cast<size_t>(bytes));
    const bool closed = out.close();
    return ok && closed ? 0 : kShortWrite;
}

UPOS_EXPORT int BitmapDestory(BitmapHandleRec* handle) noexcept
{
    if (!handle)
        return kBadArgument;
    // The other pointers lie inside the block that starts at head_file, so freeing them too would
    // corrupt the heap. After BitmapLoadFromMemory, head_file is the caller's own buffer, and this
    // call suits it only if it came from malloc. A second call frees null, which does nothing.
    std::free(handle->head_file);
    *handle = null_bitmap_handle;
    return 0;
}

// For handles whose parts are separate malloc blocks, from BitmapNewII or BitmapLoadFromFile.
// Parts that are still null, such as the table of a 24-bit image, do no harm.
UPOS_EXPORT int BitmapDestoryII(BitmapHandleRec* handle) noexcept
{
    if (!handle)
        return kBadArgument;
    std::free(handle->head_file);
    std::free(handle->head_info);
    std::free(handle->rgb_quad);
    std::free(handle->image_data);
    *handle = null_bitmap_handle;
    return 0;
}

// ---- exported: row images ----

UPOS_EXPORT int Bitmap_Init(BitmapRec* image) noexcept
{
    if (!image)
        return kBadArgument;
    *image = null_bitmap;
    return 0;
}

UPOS_EXPORT int Bitmap_New(BitmapRec* image, int width, int height, int bitCount, int alignRows) noexcept
{
    return newRows(image, width, height, bitCount, alignRows);
}

UPOS_EXPORT int Bitmap_Check(const BitmapRec* image) noexcept
{
    return checkRows(image);
}

// Gives dest its own buffer and row pointers, aligned when the source stride is a multiple of 4
// and packed otherwise. What dest held before is not freed.
UPOS_EXPORT int Bitmap_Copy(const BitmapRec* source, BitmapRec* dest) noexcept
{
    if (!dest || checkRows(source) != 0)
        return kBadArgument;
    BitmapRec made = null_bitmap;
    const int result =
        newRows(&made, source->biWidth, source->biHeight, source->biBitCount, source->BytesPerLine % 4 == 0);
    if (result != 0)
        return result;
    const size_t have = source->bfSize > 0 ? static_cast<size_t>(source->bfSize) : 0;
    if (source->BytesPerLine == made.BytesPerLine) {
        // Copies the smaller of the two sizes. If the source records fewer bytes than the new
        // image holds, the remainder stays 0 from calloc.
        const size_t room = static_cast<size_t>(made.bfSize);
        std::memcpy(made.buffer, source->buffer, have < room ? have : room);
    } else {
        // A source whose rows are longer than they need be: row by row, so
        // the copy neither overruns its block nor shifts the rows.
        const size_t n = static_cast<size_t>(made.BytesPerLine);
        // For example, 8 pixels at 8 bits kept in rows of 12 bytes become rows of 8: row 2 is read
        // at offset 24 and written at 16.
        const size_t from = static_cast<size_t>(source->BytesPerLine);
        for (int y = 0; y < made.biHeight; ++y) {
            const size_t at = static_cast<size_t>(y) * from;
            if (at >= have)
                break;
            std::memcpy(made.ScanLine[y], source->buffer + at, n < from ? n : from);
        }
    }
    *dest = made;
    return 0;
}

UPOS_EXPORT int Bitmap_Destory(BitmapRec* image) noexcept
{
    if (!image)
        return kBadArgument;
    std::free(image->buffer);
    std::free(image->ScanLine);
    *image = null_bitmap;
    return 0;
}

// Frees only the row pointers and leaves the pixels and dimensions in place. checkRows then
// refuses the image, so it can no longer be copied or saved here, but Bitmap_Destory still
// releases the buffer.
UPOS_EXPORT int BitmapScanLine_Destory(BitmapRec* image) noexcept
{
    if (!image)
        return kBadArgument;
    std::free(image->ScanLine);
    image->ScanLine = nullptr;
    return 0;
}

// Reads a BMP file into a row image. Unlike BitmapLoadFromFile it finds the rows through bfOffBits
// and accepts a negative height. The table is not kept, as a BitmapRec has no place for one.
UPOS_EXPORT int ReadBitmapFromFile(BitmapRec* image, const char* fileName) noexcept
{
    if (!image || !fileName)
        return kBadArgument;
    File in(fileName, "rb");
    if (!in.get())
        return kCannotOpen;
    BMPFileHeadRec file;
    BMPInfoHeadRec info;
    if (!in.read(&file, sizeof file))
        return kShortRead;
    if (file.bfType != kBM)
        return kNotLibraryImage;
    if (!in.read(&info, sizeof info))
        return kShortRead;
    const int bits = info.biBitCount;
    if (!libraryBitCount(bits))
        return kNotLibraryImage;
    uint8_t skipped[4];
    // Together with the headers this requires at least 58 bytes; a shorter file ends here with 6.
    if (!in.read(skipped, sizeof skipped))
        return kShortRead;
    // What Bitmap_New would refuse, refused before the file is measured.
    if (info.biWidth < 1 || info.biHeight == 0 || info.biHeight == INT32_MIN)
        return kBadArgument;
    // INT32_MIN was refused above because its negation does not fit in 32 bits. The sign is
    // dropped and the rows stay in file order, so the caller cannot tell a top-down file from a
    // bottom-up one.
    const int32_t height = info.biHeight < 0 ? -info.biHeight : info.biHeight;
    uint64_t bytes;
    if (!pixelBytes(info.biWidth, height, bits, bytes))
        return kNotLibraryImage;
    if (fseeko(in.get(), 0, SEEK_END) != 0)
        return kCannotOpen;
    const off_t length = ftello(in.get());
    if (length < 0)
        return kCannotOpen;
    // Compared before newRows allocates, so a short file that announces a huge image costs no
    // memory. The sum is formed in 64 bits.
    if (static_cast<uint64_t>(length) < file.bfOffBits + bytes)
        return kNotLibraryImage;
    BitmapRec made = null_bitmap;
    // Aligned rows have the same stride as those in the file, so one read of bfSize bytes fills
    // the buffer.
    const int result = newRows(&made, info.biWidth, height, bits, 1);
    if (result != 0)
        return result;
    if (fseeko(in.get(), static_cast<off_t>(file.bfOffBits), SEEK_SET) != 0 ||
        !in.read(made.buffer, static_cast<size_t>(made.bfSize))) {
        Bitmap_Destory(&made);
        return kShortRead;
    }
    *image = made;
    return 0;
}

UPOS_EXPORT int SaveBitmapToFile(const BitmapRec* image, const char* fileName) noexcept
{
    return saveRows(image, fileName);
}

// Same work as SaveBitmapToFile with the result reversed: 1 means saved and 0 covers every
// failure.
UPOS_EXPORT int SaveBmpToFile(const BitmapRec* image, const char* fileName) noexcept
{
    return saveRows(image, fileName) == 0 ? 1 : 0;
}
