#include "MDib.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "MCommon.h"

namespace {

const size_t kFileHeadSize = sizeof(BMPFileHeadRec);
const uint16_t kBM = 0x4D42;

inline uint8_t byteOf(unsigned char c) { return c; }
// The printer service hands a memory bitmap over as one byte per wide
// character.
inline uint8_t byteOf(wchar_t c) { return static_cast<uint8_t>(static_cast<uint32_t>(c) & 0xFFu); }

template <typename Element>
uint32_t le16(const Element* p)
{
    return byteOf(p[0]) | static_cast<uint32_t>(byteOf(p[1])) << 8;
}

template <typename Element>
uint32_t le32(const Element* p)
{
    return le16(p) | le16(p + 2) << 16;
}

void copyBytes(uint8_t* to, const unsigned char* from, size_t n) { std::memcpy(to, from, n); }

void copyBytes(uint8_t* to, const wchar_t* from, size_t n)
{
    for (size_t i = 0; i < n; ++i)
        to[i] = byteOf(from[i]);
}

// The file header at head: "BM" and a file size that leaves room for it.
// dibSize receives the size of the DIB part that follows.
template <typename Element>
MDib::LoadStatus parseFileHead(const Element* head, uint32_t& dibSize)
{
    if (le16(head) != kBM)
        return MDib::NotBmp;
    const uint32_t bfSize = le32(head + 2);
    if (bfSize < kFileHeadSize)
        return MDib::TooLittleData;
    dibSize = bfSize - static_cast<uint32_t>(kFileHeadSize);
    return MDib::Loaded;
}

// What the headers of one DIB part say about its layout.
struct Layout {
    uint32_t bitsOffset = 0; // from the start of the DIB part
    uint32_t numColors = 0;
    uint32_t compression = 0;
};

// Takes the DIB part (dibSize bytes at dib) apart without reading past it.
// A colour table or bit-field masks that would run past the DIB part are
// refused here; whether the rows fit is checked by whoever reads them,
// since compressed rows have no size the header could be checked against.
template <typename Element>
MDib::LoadStatus parseDib(const Element* dib, uint32_t dibSize, Layout& out)
{
    if (dibSize < 4)
        return MDib::TooLittleData;
    const uint32_t biSize = le32(dib);
    if (biSize <= 15)
        return MDib::NotBmp;
    if (biSize > dibSize)
        return MDib::TooLittleData;
    const uint32_t bitCount = le16(dib + 14);
    uint32_t numColors = biSize >= 36 ? le32(dib + 32) : 0;
    if (numColors == 0 && bitCount <= 15)
        numColors = 1u << bitCount;
    const uint32_t compression = biSize >= 20 ? le32(dib + 16) : 0;
    uint64_t tableBytes = 0;
    if (bitCount <= 15)
        tableBytes = 4ull * numColors;
    else if ((bitCount == 16 || bitCount == 32) && compression == 3)
        tableBytes = 12;
    if (biSize + tableBytes > dibSize)
        return MDib::TooLittleData;
    out.bitsOffset = static_cast<uint32_t>(biSize + tableBytes);
    out.numColors = numColors;
    out.compression = compression;
    return MDib::Loaded;
}

// The DIB part is kept at least as long as an info header, zero-filled, so
// that every field of BitmapInfoHeader() can be read even behind a short
// header. The block starts with room for a file header, so that the DIB
// part can become a whole file image without being copied; the returned
// pointer is the DIB part's, kFileHeadSize bytes into the block.
uint8_t* allocateDib(uint32_t dibSize)
{
    const size_t n = dibSize < sizeof(BMPInfoHeadRec) ? sizeof(BMPInfoHeadRec) : dibSize;
    uint8_t* block = new (std::nothrow) uint8_t[kFileHeadSize + n];
    if (!block)
        return nullptr;
    std::memset(block, 0, kFileHeadSize);
    uint8_t* dib = block + kFileHeadSize;
    if (n > dibSize)
        std::memset(dib + dibSize, 0, n - dibSize);
    return dib;
}

// Releases what allocateDib made, given its DIB part.
void freeDib(uint8_t* dib)
{
    if (dib)
        delete[] (dib - kFileHeadSize);
}

// The DIB part of a file known to hold it; null when it cannot be read.
uint8_t* readSized(FILE* file, uint32_t dibSize)
{
    uint8_t* dib = allocateDib(dibSize);
    if (dib && std::fread(dib, 1, dibSize, file) != dibSize) {
        freeDib(dib);
        return nullptr;
    }
    return dib;
}

uint8_t* readUnsized(FILE* file, uint32_t dibSize)
{
    static const size_t kPiece = 64 * 1024;
    try {
        std::vector<uint8_t> got;
        while (got.size() < dibSize) {
            const size_t have = got.size();
            const size_t piece = std::min<size_t>(dibSize - have, kPiece);
            got.resize(have + piece);
            const size_t n = std::fread(got.data() + have, 1, piece, file);
            if (n < piece)
                return nullptr;
        }
        uint8_t* dib = allocateDib(dibSize);
        if (dib)
            std::memcpy(dib, got.data(), dibSize);
        return dib;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

class FileCloser {
public:
    explicit FileCloser(FILE* f) : m_file(f) {}
    ~FileCloser()
    {
        if (m_file)
            std::fclose(m_file);
    }
    FileCloser(const FileCloser&) = delete;
    FileCloser& operator=(const FileCloser&) = delete;

private:
    FILE* m_file;
};

} // namespace

MDib::~MDib()
{
    Unload();
}

void MDib::Unload()
{
    freeDib(m_dib);
    m_dib = nullptr;
    m_bits = nullptr;
}

bool MDib::fail(LoadStatus why, LoadStatus& status)
{
    Unload();
    status = why;
    return false;
}

template <typename Element>
bool MDib::loadFrom(const Element* data, size_t length, LoadStatus& status)
{
    status = Loaded;
    Unload();
    if (!data || length < kFileHeadSize)
        return fail(TooLittleData, status);
    uint32_t dibSize = 0;
    const LoadStatus head = parseFileHead(data, dibSize);
    if (head != Loaded)
        return fail(head, status);
    const Element* dib = data + kFileHeadSize;
    if (length - kFileHeadSize < dibSize)
        return fail(TooLittleData, status);
    Layout layout;
    const LoadStatus parsed = parseDib(dib, dibSize, layout);
    if (parsed != Loaded)
        return fail(parsed, status);

    uint8_t* copy = allocateDib(dibSize);
    if (!copy)
        return fail(TooLittleData, status);
    copyBytes(copy, dib, dibSize);
    m_dib = copy;
    m_dibSize = dibSize;
    m_bits = m_dib + layout.bitsOffset;
    m_numColors = layout.numColors;
    m_compression = layout.compression;
    return true;
}

bool MDib::Load(const unsigned char* data, int length, LoadStatus& status)
{
    return loadFrom(data, length > 0 ? static_cast<size_t>(length) : 0, status);
}

bool MDib::Load(const std::wstring& data, LoadStatus& status)
{
    return loadFrom(data.data(), data.size(), status);
}

bool MDib::Load(const wchar_t* fileName, LoadStatus& status)
{
    status = Loaded;
    Unload();
    if (!fileName)
        return fail(CannotOpen, status);

    FILE* file = nullptr;
    try {
        char* narrow = nullptr;
        const int n = widechartomultibyte(const_cast<wchar_t*>(fileName), &narrow);
        if (n >= 0)
            file = std::fopen(narrow, "r");
        delete[] narrow;
    } catch (...) {
        file = nullptr; // no memory for the name: as good as unopenable
    }
    if (!file)
        return fail(CannotOpen, status);
    FileCloser closer(file);

    unsigned char head[kFileHeadSize];
    if (std::fread(head, 1, sizeof head, file) != sizeof head)
        return fail(TooLittleData, status);
    uint32_t dibSize = 0;
    const LoadStatus parsedHead = parseFileHead(head, dibSize);
    if (parsedHead != Loaded)
        return fail(parsedHead, status);
    // A regular file says how much follows, so a header that claims more
    // allocates nothing. A pipe or a device says nothing: it is read in
    // pieces, so what the header claims is allocated only once it came.
    struct stat st;
    const bool regular = fstat(fileno(file), &st) == 0 && S_ISREG(st.st_mode);
    if (regular && static_cast<uint64_t>(st.st_size) < kFileHeadSize + static_cast<uint64_t>(dibSize))
        return fail(TooLittleData, status);

    uint8_t* dib = regular ? readSized(file, dibSize) : readUnsized(file, dibSize);
    if (!dib)
        return fail(TooLittleData, status);
    m_dib = dib;
    m_dibSize = dibSize;
    Layout layout;
    const LoadStatus parsed = parseDib(static_cast<const unsigned char*>(m_dib), dibSize, layout);
    if (parsed != Loaded)
        return fail(parsed, status);
    m_bits = m_dib + layout.bitsOffset;
    m_numColors = layout.numColors;
    m_compression = layout.compression;
    return true;
}

const BMPInfoHeadRec* MDib::BitmapInfoHeader() const
{
    return reinterpret_cast<const BMPInfoHeadRec*>(m_dib);
}

int32_t MDib::Width() const
{
    return m_dib ? BitmapInfoHeader()->biWidth : 0;
}

int32_t MDib::Height() const
{
    return m_dib ? BitmapInfoHeader()->biHeight : 0;
}

int MDib::BitCount() const
{
    return m_dib ? BitmapInfoHeader()->biBitCount : 0;
}

uint8_t* MDib::FileImage()
{
    return m_dib ? m_dib - kFileHeadSize : nullptr;
}

size_t MDib::BitsAvailable() const
{
    return m_dib ? m_dibSize - static_cast<size_t>(m_bits - m_dib) : 0;
}
