// BMP images as an application hands them to the printer: loaded into an
// MDib and packed with DIB2Bitmap for the halftoning library. The first
// byte chooses the road (bit 0: the wide-string load, whose elements carry
// the byte's high nibble in their upper bits; bit 1: the file load as well,
// which must agree with the buffer load); the rest is the file image.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "BitmapProcessing.h"
#include "DIB2Bitmap.h"
#include "FuzzSupport.h"
#include "MemoryFile.h"
#include "MDib.h"

namespace {

// Loads the same bytes through a file, so that the caller can compare the outcome with the buffer
// load.
bool loadFile(MDib& dib, const uint8_t* p, size_t n, MDib::LoadStatus& status)
{
    static fuzz::MemoryFile* file = new fuzz::MemoryFile("bmp_dib");
    file->write(p, n);
    const std::string& path = file->path();
    const std::wstring name(path.begin(), path.end());
    return dib.Load(name.c_str(), status);
}

// What a loaded image says about itself stays inside what was loaded.
void checkLoaded(const MDib& dib, const uint8_t* p, size_t n)
{
    const uint8_t* info = reinterpret_cast<const uint8_t*>(dib.BitmapInfoHeader());
    FUZZ_CHECK(info != nullptr && dib.Bits() != nullptr, "loaded image has its bytes");
    // The DIB part starts behind the 14-byte file header. This must hold before the compare
    // further down, which reads DibSize() bytes from p + 14.
    FUZZ_CHECK(dib.DibSize() + 14 <= n, "DIB part within the input");
    // Bits() may equal the end of the DIB part; BitsAvailable() must then be 0. With a DIB part of
    // 104 bytes and pixels at 40, it must be 64.
    FUZZ_CHECK(dib.Bits() >= info + 16 && dib.Bits() <= info + dib.DibSize(), "pixels inside the DIB part");
    FUZZ_CHECK(dib.BitsAvailable() == static_cast<size_t>(info + dib.DibSize() - dib.Bits()), "bytes behind Bits()");
    FUZZ_CHECK(memcmp(info, p + 14, dib.DibSize()) == 0, "DIB part copied");
    FUZZ_CHECK(dib.BitmapInfoHeader()->biSize >= 16 && dib.BitmapInfoHeader()->biSize <= dib.DibSize(),
               "info header inside the DIB part");
}

// The packed image is one block: file header at 0, info header at 14, table at 54 if there is one,
// then the rows. The source dib must still be loaded, because table and rows are compared with it.
void checkPacked(const MDib& dib, const BitmapHandleRec& h)
{
    const BMPInfoHeadRec& src = *dib.BitmapInfoHeader();
    const BMPFileHeadRec& file = *h.head_file;
    const BMPInfoHeadRec& info = *h.head_info;
    const uint8_t* block = reinterpret_cast<const uint8_t*>(h.head_file);
    const int bits = info.biBitCount;
    // Depths above 15 bits have no table. 8 bits give 256 entries, so the rows start at 54 + 4 *
    // 256 = 1078; 24 bits give none, and they start at 54.
    const uint32_t entries = bits <= 15 ? 1u << bits : 0;
    const uint64_t stride = BitmapRowStride(info.biWidth, bits);
    FUZZ_CHECK(dib.Compression() == 0 && info.biWidth > 0 && info.biHeight > 0, "only plain images are packed");
    FUZZ_CHECK(info.biWidth == src.biWidth && info.biHeight == src.biHeight && bits == src.biBitCount, "same size");
    FUZZ_CHECK(file.bfType == 0x4D42 && info.biSize == 40, "packed headers");
    FUZZ_CHECK(file.bfOffBits == 54 + 4 * entries, "packed offset");
    // The sum is made in 64 bits, so a bfSize that had wrapped round would not match it.
    FUZZ_CHECK(file.bfSize == file.bfOffBits + stride * static_cast<uint64_t>(info.biHeight), "packed size");
    FUZZ_CHECK(reinterpret_cast<const uint8_t*>(h.head_info) == block + 14, "info header at 14");
    FUZZ_CHECK(h.image_data == block + file.bfOffBits, "rows at the offset");
    FUZZ_CHECK((h.rgb_quad != nullptr) == (entries != 0), "table exactly when the depth has one");
    const size_t rowBytes = static_cast<size_t>(stride) * static_cast<size_t>(info.biHeight);
    // A 1-bit table always has its entry 0 in the source.
    const uint8_t* sourceTable = reinterpret_cast<const uint8_t*>(&src) + src.biSize;
    // Only the first byte of entry 0 decides this. When it is 255, packing puts that entry at
    // index 1 and inverts the pixels to match, so the picture keeps its colours. The table is
    // found through biSize, since the source header may be longer than 40 bytes.
    const bool normalised = bits == 1 && sourceTable[0] == 255;
    if (normalised)
        FUZZ_CHECK(memcmp(h.rgb_quad + 1, sourceTable, 4) == 0, "white entry moved to 1");
    if (!normalised) {
        FUZZ_CHECK(memcmp(h.image_data, dib.Bits(), rowBytes) == 0, "rows copied");
    } else {
        // Whole bytes come out inverted, padding as it was.
        const int whole = info.biWidth / 8;
        // Inverted images are compared row by row, because pixels and padding follow different
        // rules.
        for (int32_t y = 0; y < info.biHeight; ++y) {
            const uint8_t* a = dib.Bits() + static_cast<size_t>(y) * stride;
            const uint8_t* b = h.image_data + static_cast<size_t>(y) * stride;
            for (int x = 0; x < whole; ++x)
                FUZZ_CHECK(b[x] == static_cast<uint8_t>(~a[x]), "inverted pixels");
            // With a width of 12 and a stride of 4, whole is 1 and used is 2: byte 0 must be
            // inverted, bytes 2 and 3 unchanged. Byte 1 holds both pixels and padding and is not
            // compared.
            const int used = whole + (info.biWidth % 8 ? 1 : 0);
            FUZZ_CHECK(memcmp(a + used, b + used, static_cast<size_t>(stride) - used) == 0, "padding kept");
        }
    }
    // A packed 1-, 8- or 24-bit image is a file image of the library's own
    // layout.
    if (bits == 1 || bits == 8 || bits == 24) {
        // The view points into the packed block, so it is not released; freeing h in the caller
        // ends both.
        BitmapHandleRec view = null_bitmap_handle;
        FUZZ_CHECK(BitmapLoadFromMemoryChecked(&view, const_cast<uint8_t*>(block), file.bfSize) == 0,
                   "packed image loads as a library image");
        FUZZ_CHECK(view.image_data == h.image_data, "library view of the rows");
        FUZZ_CHECK(BitmapCheck(&view) == 0, "library check of the packed image");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const uint8_t mode = data[0];
    const uint8_t* p = data + 1;
    const size_t n = size - 1;

    MDib dib;
    // Starts as Loaded, so a load that fails without setting a status is caught by the check that
    // result and status agree.
    MDib::LoadStatus status = MDib::Loaded;
    bool ok;
    if (mode & 1) {
        std::wstring s;
        s.reserve(n);
        // A mode of 0x31 gives 0x300, and the byte 0x42 is passed as 0x342. The load has to drop
        // the upper bits, because checkLoaded compares the result with the plain bytes at p.
        const wchar_t high = static_cast<wchar_t>((mode >> 4) << 8);
        for (size_t i = 0; i < n; ++i)
            s.push_back(static_cast<wchar_t>(high | p[i]));
        ok = dib.Load(s, status);
    } else {
        ok = dib.Load(p, static_cast<int>(n), status);
    }
    FUZZ_CHECK(ok == (status == MDib::Loaded), "result and status agree");
    FUZZ_CHECK(status >= MDib::Loaded && status <= MDib::NotBmp, "status in range");
    FUZZ_CHECK(ok || (!dib.Bits() && !dib.BitmapInfoHeader() && dib.Width() == 0), "a failed load leaves nothing");

    if (mode & 2) {
        MDib fromFile;
        MDib::LoadStatus fileStatus = MDib::Loaded;
        const bool fileOk = loadFile(fromFile, p, n, fileStatus);
        // Refusals are compared too, down to the status, which is why a failed buffer load returns
        // only after this block.
        FUZZ_CHECK(fileOk == ok && fileStatus == status, "file and buffer loads agree");
        if (fileOk) {
            FUZZ_CHECK(fromFile.DibSize() == dib.DibSize() && fromFile.NumColors() == dib.NumColors() &&
                           fromFile.Compression() == dib.Compression() &&
                           fromFile.BitsAvailable() == dib.BitsAvailable(),
                       "file and buffer images agree");
        }
    }
    if (!ok)
        return 0;
    checkLoaded(dib, p, n);

    // Starts out empty, so that the checks after a refused pack can tell whether anything was
    // written to it.
    BitmapHandleRec h = null_bitmap_handle;
    const int packed = DIB2Bitmap(dib, h);
    FUZZ_CHECK(packed == 0 || packed == 1, "pack result (no allocation fails here)");
    if (packed != 0) {
        FUZZ_CHECK(!h.head_file && !h.head_info && !h.rgb_quad && !h.image_data, "refused pack leaves the handle");
        // 13 is the answer for a handle that holds nothing, 0 the one for a handle that was
        // released.
        FUZZ_CHECK(FreeBitmapHandleRec(h) == 13, "nothing to free");
        return 0;
    }
    checkPacked(dib, h);
    FUZZ_CHECK(FreeBitmapHandleRec(h) == 0, "free");
    // A second call must find the handle empty, which shows that the first one cleared the
    // pointers and did not just free the block.
    FUZZ_CHECK(FreeBitmapHandleRec(h) == 13, "free twice");
    return 0;
}
