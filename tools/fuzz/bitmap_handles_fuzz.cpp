// The image library's loaders fed with BMP file images: the length-checked
// memory loader (which the image code uses on outside bytes) against the
// unbounded export, and the two file loaders. Whatever loads is checked,
// copied and saved again, and must come back as it went in. The whole input
// is the file image.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "BitmapProcessing.h"
#include "FuzzSupport.h"
#include "MemoryFile.h"

namespace {

// The input file and the one the savers write.
fuzz::MemoryFile& inputFile()
{
    // Made on first use and never deleted, so one file serves the whole run.
    static fuzz::MemoryFile* f = new fuzz::MemoryFile("bitmap_handles_in");
    return *f;
}

fuzz::MemoryFile& outputFile()
{
    static fuzz::MemoryFile* f = new fuzz::MemoryFile("bitmap_handles_out");
    return *f;
}

bool isEmpty(const BitmapHandleRec& h)
{
    return !h.head_file && !h.head_info && !h.rgb_quad && !h.image_data;
}

size_t tableBytes(int bits)
{
    return 4u * static_cast<size_t>(BitmapTableEntries(bits));
}

// Headers, table and rows of a library image, packed.
size_t libraryImageSize(const BMPInfoHeadRec& info)
{
    // A negative height counts by its size. It is widened to 64 bits before the sign is turned,
    // because the lowest 32-bit value has no positive counterpart in 32 bits.
    const uint64_t rows = BitmapRowStride(info.biWidth, info.biBitCount) *
                          static_cast<uint64_t>(info.biHeight < 0 ? -static_cast<int64_t>(info.biHeight) : info.biHeight);
    // 54 is the file header of 14 bytes and the info header of 40. Two rows of 32 bytes without a
    // table need 54 + 0 + 64 = 118 bytes.
    return static_cast<size_t>(54 + tableBytes(info.biBitCount) + rows);
}

// The checked loader goes first. The other one is given no length, so it sees only bytes that the
// checked one has accepted.
void memoryRoad(const uint8_t* data, size_t size)
{
    if (size == 0)
        return; // no buffer at all is the NULL argument
    // The loaders work on a copy of exactly the input's size, and data stays as the reference for
    // the compares below.
    std::vector<uint8_t> image(data, data + size);
    BitmapHandleRec checked = null_bitmap_handle;
    const int r = BitmapLoadFromMemoryChecked(&checked, image.data(), image.size());
    FUZZ_CHECK(r == 0 || r == 240, "checked load result");
    if (r != 0) {
        FUZZ_CHECK(isEmpty(checked), "refused load leaves the handle");
        return;
    }
    BitmapHandleRec plain = null_bitmap_handle;
    FUZZ_CHECK(BitmapLoadFromMemory(&plain, image.data()) == 0, "unbounded load agrees");
    // Both handles are views into image, so the pointers themselves must be equal, and neither
    // handle is released here.
    FUZZ_CHECK(plain.head_file == checked.head_file && plain.head_info == checked.head_info &&
                   plain.rgb_quad == checked.rgb_quad && plain.image_data == checked.image_data,
               "same view");
    const BMPInfoHeadRec& info = *checked.head_info;
    const size_t need = libraryImageSize(info);
    FUZZ_CHECK(need <= size, "the view lies inside the buffer");

    // The saver is not told how large its buffer is, so saved has to hold need bytes beforehand.
    // Sizes below 1 are left out.
    if (info.biWidth > 0 && info.biHeight > 0) {
        std::vector<uint8_t> saved(need);
        FUZZ_CHECK(BitmapSaveToMemory(&checked, saved.data()) == 0, "save to memory");
        FUZZ_CHECK(memcmp(saved.data(), data, need) == 0, "saved as loaded");
    }
    if (BitmapCheck(&checked) != 0)
        return;
    BitmapHandleRec copy = null_bitmap_handle;
    const int c = BitmapCopy(&checked, &copy);
    FUZZ_CHECK(c == 0 || c == 1, "copy result");
    if (c != 0) {
        FUZZ_CHECK(isEmpty(copy), "refused copy leaves the handle");
        // A copy may be refused for a width or height below 1; a refusal of any other image that
        // passed BitmapCheck is a failure.
        FUZZ_CHECK(info.biWidth < 1 || info.biHeight < 1, "only sizes BitmapNew refuses stop a copy");
        return;
    }
    FUZZ_CHECK(BitmapCheck(&copy) == 0, "the copy is a library image");
    // What remains behind headers and table is rows: of 118 bytes without a table, 64.
    const size_t rows = need - 54 - tableBytes(info.biBitCount);
    FUZZ_CHECK(memcmp(copy.image_data, checked.image_data, rows) == 0, "rows copied");
    const size_t table = tableBytes(info.biBitCount);
    FUZZ_CHECK(table == 0 || memcmp(copy.rgb_quad, checked.rgb_quad, table) == 0, "table copied");
    // Unlike the two views, the copy is released, and the release must also clear its four
    // pointers.
    FUZZ_CHECK(BitmapDestory(&copy) == 0 && isEmpty(copy), "release the copy");
}

// The file named by in must hold exactly data, since data is what the loaded parts are compared
// with.
void handleFileRoad(const std::string& in, const uint8_t* data, size_t size)
{
    BitmapHandleRec h = null_bitmap_handle;
    const int r = BitmapLoadFromFile(&h, in.c_str());
    FUZZ_CHECK(r == 0 || r == 2 || r == 240, "file load result");
    if (r != 0) {
        FUZZ_CHECK(isEmpty(h), "refused file load leaves the handle");
        return;
    }
    const BMPInfoHeadRec& info = *h.head_info;
    FUZZ_CHECK(info.biWidth > 0 && info.biHeight > 0, "loaded sizes are positive");
    const size_t need = libraryImageSize(info);
    FUZZ_CHECK(need <= size, "loaded no more than the file holds");
    FUZZ_CHECK(memcmp(h.head_file, data, 14) == 0 && memcmp(h.head_info, data + 14, 40) == 0, "headers read");
    const size_t table = tableBytes(info.biBitCount);
    // The rows are expected straight behind the table, whatever the header's offset field says:
    // with 256 table entries at 54 + 1024 = 1078.
    FUZZ_CHECK(memcmp(h.image_data, data + 54 + table, need - 54 - table) == 0, "rows read");
    if (BitmapCheck(&h) == 0) {
        FUZZ_CHECK(BitmapSaveToFile(&h, outputFile().path().c_str()) == 0, "save to file");
        const std::vector<uint8_t> back = outputFile().read();
        // The size is compared first, which keeps memcmp within back.
        FUZZ_CHECK(back.size() == need && memcmp(back.data(), data, need) == 0, "file saved as loaded");
    }
    // The file loader's handle holds four separate blocks, hence this release and not the one used
    // for the copy above.
    FUZZ_CHECK(BitmapDestoryII(&h) == 0 && isEmpty(h), "release four blocks");
}

// Here the rows are looked for at the offset the file header names, not straight behind the table.
// They then go through a copy, a save and a second load, and must still equal the first load.
void rowFileRoad(const std::string& in, const uint8_t* data, size_t size)
{
    BitmapRec r = null_bitmap;
    const int result = ReadBitmapFromFile(&r, in.c_str());
    FUZZ_CHECK(result == 0 || result == 1 || result == 2 || result == 6 || result == 240, "row load result");
    if (result != 0) {
        FUZZ_CHECK(!r.buffer && !r.ScanLine && !r.biWidth, "refused row load leaves the image");
        return;
    }
    FUZZ_CHECK(Bitmap_Check(&r) == 0, "loaded rows pass the check");
    uint32_t offBits;
    // The offset field lies at byte 10 of the file; memcpy reads it without needing an aligned
    // address.
    memcpy(&offBits, data + 10, 4);
    // Added in 64 bits, so that an offset near the 32-bit limit cannot wrap round and pass. This
    // check must come before the compare, which reads data at that offset.
    FUZZ_CHECK(offBits + static_cast<uint64_t>(r.bfSize) <= size, "rows inside the file");
    FUZZ_CHECK(memcmp(r.buffer, data + offBits, static_cast<size_t>(r.bfSize)) == 0, "rows read from the offset");
    BitmapRec copy = null_bitmap;
    FUZZ_CHECK(Bitmap_Copy(&r, &copy) == 0, "row copy");
    FUZZ_CHECK(copy.bfSize == r.bfSize && memcmp(copy.buffer, r.buffer, static_cast<size_t>(r.bfSize)) == 0,
               "row copy equal");
    const std::string& out = outputFile().path();
    // The copy is saved, not the original, so an error in either the copy or the saver shows up
    // when back is compared with r.
    FUZZ_CHECK(SaveBitmapToFile(&copy, out.c_str()) == 0, "row save");
    BitmapRec back = null_bitmap;
    FUZZ_CHECK(ReadBitmapFromFile(&back, out.c_str()) == 0, "saved rows read back");
    FUZZ_CHECK(back.bfSize == r.bfSize && memcmp(back.buffer, r.buffer, static_cast<size_t>(r.bfSize)) == 0,
               "rows saved as read");
    FUZZ_CHECK(Bitmap_Destory(&back) == 0 && Bitmap_Destory(&copy) == 0 && Bitmap_Destory(&r) == 0, "release rows");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    memoryRoad(data, size);

    // The file has to be written before the two file roads, which both open it by its path.
    inputFile().write(data, size);
    const std::string& in = inputFile().path();
    handleFileRoad(in, data, size);
    rowFileRoad(in, data, size);
    return 0;
}
