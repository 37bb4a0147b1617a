// Loading BMP images from buffers, wide strings and files, with the
// malformed headers an application may hand over.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "BmpSpec.h"
#include "MDib.h"
#include "TempDir.h"

using upostest::BmpSpec;

// The largest new[] request of this program, so that a test can show that a
// hostile header allocates nothing it cannot fill. The array forms forward
// to the plain ones, as the default ones do, so the sanitizers see every
// allocation paired as before.
namespace {
// Atomic because a test below runs a writer thread beside the load, and both may allocate.
std::atomic<size_t> g_largestArray{0};

// Raises the maximum without a lock. When the exchange fails, seen is reloaded with the current
// value, so the loop ends as soon as another thread has stored something at least as large.
void noteArray(size_t n)
{
    size_t seen = g_largestArray.load();
    while (n > seen && !g_largestArray.compare_exchange_weak(seen, n)) {
    }
}
} // namespace

// This replaces the operator for the whole test program. std::vector and std::wstring take their
// memory from the plain operator new, so their buffers are not counted and the maximum reflects
// new[] expressions alone.
void* operator new[](size_t n)
{
    noteArray(n);
    return ::operator new(n);
}
// Noted separately, because a new (std::nothrow) T[n] expression does not pass through the
// throwing form above. A null result is handed on to the caller.
void* operator new[](size_t n, const std::nothrow_t& tag) noexcept
{
    noteArray(n);
    return ::operator new(n, tag);
}
void operator delete[](void* p) noexcept { ::operator delete(p); }
void operator delete[](void* p, size_t) noexcept { ::operator delete(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { ::operator delete(p); }

namespace {

enum class Road { Buffer, WideString, File };

const char* roadName(Road r)
{
    return r == Road::Buffer ? "buffer" : r == Road::WideString ? "wide string" : "file";
}

// Offers the same bytes to one of the three Load overloads and returns its answer, with status
// filled by Load. One table of cases can so be run over all roads with equal expectations.
bool loadBy(Road road, MDib& dib, const std::vector<uint8_t>& bytes, MDib::LoadStatus& status,
            const upostest::TempDir& dir)
{
    switch (road) {
    case Road::Buffer:
        return dib.Load(bytes.data(), static_cast<int>(bytes.size()), status);
    case Road::WideString: {
        // High bits set in every element: only the low 8 bits count.
        std::wstring s;
        for (uint8_t b : bytes)
            s.push_back(static_cast<wchar_t>(0x4500 | b));
        return dib.Load(s, status);
    }
    case Road::File: {
        const std::string path = dir.file("image.bmp");
        // EXPECT and not ASSERT, since a fatal assertion needs a function that returns void.
        EXPECT_TRUE(BmpSpec::writeFile(path, bytes));
        // Widening char by char is right for ASCII paths.
        const std::wstring name(path.begin(), path.end());
        return dib.Load(name.c_str(), status);
    }
    }
    return false;
}

BmpSpec layout(int w, int h, int bits)
{
    BmpSpec s;
    s.width = w;
    s.height = h;
    s.bits = static_cast<uint16_t>(bits);
    return s;
}

// Works on its own copy. The header inside keeps its old bfSize, so a shortened image claims more
// than it holds.
std::vector<uint8_t> cut(std::vector<uint8_t> v, size_t n)
{
    v.resize(n);
    return v;
}

// One row of the status table. The last three fields are compared only for images that load;
// failing rows fill them with 0.
struct LoadCase {
    const char* name;
    std::vector<uint8_t> bytes;
    MDib::LoadStatus status;
    // when loaded:
    uint32_t numColors;
    uint32_t bitsOffset; // Bits() - BitmapInfoHeader()
    uint32_t compression;
};

// Within a block one layout is changed step by step, so a field set for one case stays set for the
// following ones. Reordering the steps changes what later cases test.
std::vector<LoadCase> loadCases()
{
    std::vector<LoadCase> c;
    // Two 3-byte pixels make 6 bytes, padded to 8, and two such rows make 16. Without a colour
    // table the pixels start 40 bytes into the DIB part.
    const std::vector<uint8_t> small = layout(2, 2, 24).bytes(); // 54 + 16 bytes
    c.push_back({"24-bit", small, MDib::Loaded, 0, 40, 0});
    // One byte short of the 14-byte file header. The next case has the whole file header and
    // nothing behind it.
    c.push_back({"13 bytes", cut(small, 13), MDib::TooLittleData, 0, 0, 0});
    c.push_back({"file header only", cut(small, 14), MDib::TooLittleData, 0, 0, 0});
    {
        std::vector<uint8_t> b = small;
        b[1] = 'A';
        c.push_back({"BA", b, MDib::NotBmp, 0, 0, 0});
    }
    // The header still says 70 bytes while 69 are there.
    c.push_back({"bfSize beyond the data", cut(small, small.size() - 1), MDib::TooLittleData, 0, 0, 0});
    {
        BmpSpec s = layout(2, 2, 24);
        // The extra bytes must not be kept: the size check in the table test expects DibSize() to
        // follow bfSize, not the length of the data.
        s.trailing.assign(100, 0xEE);
        c.push_back({"bytes after bfSize", s.bytes(), MDib::Loaded, 0, 40, 0});
    }
    {
        BmpSpec s = layout(8, 2, 1);
        s.customSize = true;
        // Read as a signed 32-bit number this is -16, which a signed comparison with the data
        // length would let through.
        s.bfSize = 0xFFFFFFF0u;
        c.push_back({"bfSize 0xFFFFFFF0", s.bytes(), MDib::TooLittleData, 0, 0, 0});
        s.bfSize = 10;
        c.push_back({"bfSize 10", s.bytes(), MDib::TooLittleData, 0, 0, 0});
        s.bfSize = 14;
        c.push_back({"bfSize 14: no DIB part", s.bytes(), MDib::TooLittleData, 0, 0, 0});
        // 17 - 14 leaves 3 bytes, one fewer than the 4-byte biSize field needs.
        s.bfSize = 17;
        c.push_back({"bfSize 17: no room for biSize", s.bytes(), MDib::TooLittleData, 0, 0, 0});
        s.bfSize = 14 + 30;
        c.push_back({"DIB part shorter than biSize", s.bytes(), MDib::TooLittleData, 0, 0, 0});
        // A one-bit image has two colours, 8 bytes of table, and only the first entry fits.
        s.bfSize = 14 + 40 + 4;
        c.push_back({"colour table cut by bfSize", s.bytes(), MDib::TooLittleData, 0, 0, 0});
    }
    {
        BmpSpec s = layout(2, 2, 24);
        // 12 and 15 are refused as NotBmp while 16 loads in the next block, so the lower limit
        // lies at 16.
        s.headerSize = 12;
        c.push_back({"biSize 12", s.bytes(), MDib::NotBmp, 0, 0, 0});
        s.headerSize = 15;
        c.push_back({"biSize 15", s.bytes(), MDib::NotBmp, 0, 0, 0});
    }
    {
        BmpSpec s = layout(8, 2, 1);
        // The header ends right behind biBitCount. Compression then reads as 0 whatever the layout
        // says, and the colour count follows from the depth: 2 entries, 8 bytes.
        s.headerSize = 16; // no compression, no colour count: 2^bits entries
        s.compression = 1; // not in the header any more
        c.push_back({"biSize 16", s.bytes(), MDib::Loaded, 2, 16 + 8, 0});
    }
    {
        BmpSpec s = layout(2, 2, 24);
        std::vector<uint8_t> b = s.bytes();
        // Offset 14 is biSize, the first field behind the file header. It is patched into finished
        // bytes, as no header of that length could be laid out.
        BmpSpec::set32(b, 14, 0x7FFFFFFF);
        c.push_back({"biSize 0x7FFFFFFF", b, MDib::TooLittleData, 0, 0, 0});
    }
    {
        BmpSpec s = layout(4, 2, 8);
        s.clrUsed = 16;
        s.customTable = true;
        s.table.assign(64, 0x55);
        c.push_back({"8-bit, 16 colours", s.bytes(), MDib::Loaded, 16, 40 + 64, 0});
        // Times 4 bytes an entry this is 2^32, which wraps to 0 in 32 bits and would look like an
        // empty table. The 0xFFFFFFFF below wraps to 0xFFFFFFFC, or -4 when signed.
        s.clrUsed = 0x40000000;
        c.push_back({"biClrUsed 0x40000000", s.bytes(), MDib::TooLittleData, 0, 0, 0});
        s.clrUsed = 0xFFFFFFFF;
        c.push_back({"biClrUsed 0xFFFFFFFF", s.bytes(), MDib::TooLittleData, 0, 0, 0});
    }
    {
        BmpSpec s = layout(2, 2, 24);
        s.clrUsed = 5; // a 24-bit image keeps no table here
        // NumColors() still reports the 5, but Bits() starts right behind the 40-byte header.
        c.push_back({"24-bit, biClrUsed 5", s.bytes(), MDib::Loaded, 5, 40, 0});
    }
    {
        BmpSpec s = layout(2, 2, 16);
        s.compression = 3;
        s.customTable = true;
        // Three little-endian masks, 0x7C00, 0x03E0 and 0x001F, five bits for each colour. They
        // take 12 bytes in front of the pixels although NumColors() stays 0.
        s.table = {0x00, 0x7C, 0, 0, 0xE0, 0x03, 0, 0, 0x1F, 0, 0, 0};
        c.push_back({"16-bit bit fields", s.bytes(), MDib::Loaded, 0, 40 + 12, 3});
        // Two of three masks remain. With no rows behind them, nothing can be mistaken for the
        // third.
        s.table.resize(8);
        s.customRows = true; // and nothing behind the masks
        c.push_back({"bit-field masks cut short", s.bytes(), MDib::TooLittleData, 0, 0, 0});
    }
    {
        BmpSpec s = layout(2, 2, 8);
        s.compression = 1; // RLE rows have no fixed size: the load keeps them
        s.customRows = true;
        s.rows = {0, 1};
        c.push_back({"8-bit RLE", s.bytes(), MDib::Loaded, 256, 40 + 1024, 1});
    }
    {
        BmpSpec s = layout(0x7FFFFFFF, 1, 24);
        s.customRows = true;
        // The image is 100 bytes in all, while one row of this width would need over 6 GB, more
        // than 32 bits can count.
        s.rows.assign(100 - 54, 0);
        c.push_back({"width 0x7FFFFFFF: loads, rows checked when used", s.bytes(), MDib::Loaded, 0, 40, 0});
    }
    {
        BmpSpec s = layout(8, 2, 1);
        // The two colour entries follow the longer header, so the offset of the pixels has to come
        // from biSize and not from a fixed 40.
        s.headerSize = 124;
        c.push_back({"124-byte header", s.bytes(), MDib::Loaded, 2, 124 + 8, 0});
    }
    return c;
}

TEST(MDibLoad, StatusTableOnEveryRoad)
{
    upostest::TempDir dir("mdib");
    for (Road road : {Road::Buffer, Road::WideString, Road::File}) {
        for (const LoadCase& c : loadCases()) {
            SCOPED_TRACE(std::string(roadName(road)) + ": " + c.name);
            MDib dib;
            // No case expects CannotOpen, so a load that left status unset would be noticed.
            MDib::LoadStatus status = MDib::CannotOpen;
            const bool ok = loadBy(road, dib, c.bytes, status, dir);
            EXPECT_EQ(status, c.status);
            EXPECT_EQ(ok, c.status == MDib::Loaded);
            if (!ok) {
                EXPECT_EQ(dib.BitmapInfoHeader(), nullptr);
                EXPECT_EQ(dib.Bits(), nullptr);
                continue;
            }
            const uint8_t* info = reinterpret_cast<const uint8_t*>(dib.BitmapInfoHeader());
            ASSERT_NE(info, nullptr);
            EXPECT_EQ(dib.Bits() - info, static_cast<long>(c.bitsOffset));
            EXPECT_EQ(dib.NumColors(), c.numColors);
            EXPECT_EQ(dib.Compression(), c.compression);
            // bfSize sits at offset 2 and counts the 14-byte file header, which DibSize() leaves
            // out.
            EXPECT_EQ(dib.DibSize(), BmpSpec::get32(&c.bytes[2]) - 14);
            // The DIB part is the file image behind its file header.
            EXPECT_EQ(0, std::memcmp(info, c.bytes.data() + 14, dib.DibSize()));
            // 18 and 22 are the file header's 14 plus the field offsets 4 and 8, which also lie
            // inside a 16-byte header.
            EXPECT_EQ(dib.Width(), static_cast<int32_t>(BmpSpec::get32(&c.bytes[18])));
            EXPECT_EQ(dib.Height(), static_cast<int32_t>(BmpSpec::get32(&c.bytes[22])));
        }
    }
}

TEST(MDibLoad, HostileHeadersAllocateNoMoreThanTheyBring)
{
    for (const LoadCase& c : loadCases()) {
        if (c.status == MDib::Loaded)
            continue;
        SCOPED_TRACE(c.name);
        MDib dib;
        MDib::LoadStatus status;
        // Reset right before the load, so that only requests made from here on are measured.
        g_largestArray = 0;
        dib.Load(c.bytes.data(), static_cast<int>(c.bytes.size()), status);
        // Input of fewer than 40 bytes may still cost 40, the size of a full info header: 13 bytes
        // allow 40, 69 bytes allow 69.
        EXPECT_LE(g_largestArray.load(), c.bytes.size() < 40 ? 40 : c.bytes.size());
    }
}

// A pipe does not say how much follows: a header that claims more than the
// writer sends must not allocate what it claims.
TEST(MDibLoad, APipeAllocatesNoMoreThanItBrings)
{
    upostest::TempDir dir("mdib");
    const std::string fifo = dir.file("image.bmp");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::wstring name(fifo.begin(), fifo.end());
    BmpSpec hostile = layout(2, 2, 24);
    hostile.customSize = true;
    hostile.bfSize = 0xFFFFFF00u;
    // The last image has 200 rows of 900 bytes, 180054 bytes in all. That is more than a Linux
    // pipe holds by default, so the loader has to go on reading while the writer refills it. The
    // first sends 70 bytes under a claim of nearly 4 GB.
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        MDib::LoadStatus status;
    } cases[] = {
        {"header claims 4 GB", hostile.bytes(), MDib::TooLittleData},
        {"whole image", layout(2, 2, 24).bytes(), MDib::Loaded},
        {"image of more than one read", layout(300, 200, 24).bytes(), MDib::Loaded},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Opening a pipe waits for its other end.
        std::thread writer([&] {
            FILE* f = std::fopen(fifo.c_str(), "w");
            if (f) {
                std::fwrite(c.bytes.data(), 1, c.bytes.size(), f);
                // Closing gives the reader its end of file. Without it a load that waits for the
                // claimed bytes would never return.
                std::fclose(f);
            }
        });
        MDib dib;
        MDib::LoadStatus status = MDib::Loaded;
        g_largestArray = 0;
        const bool ok = dib.Load(name.c_str(), status);
        // Joined before any check. The thread uses c and fifo by reference, and destroying a
        // thread that is still joinable ends the program.
        writer.join();
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(ok, c.status == MDib::Loaded);
        // The file name is converted into an array of its own.
        EXPECT_LE(g_largestArray.load(), std::max(c.bytes.size(), 4 * (fifo.size() + 1)));
        if (ok) {
            EXPECT_EQ(0, std::memcmp(dib.BitmapInfoHeader(), c.bytes.data() + 14, dib.DibSize()));
        }
    }
}

TEST(MDibLoad, CallersBufferIsOnlyRead)
{
    // The vector holds exactly 13 bytes, so a read of a whole file header would run past its end.
    std::vector<uint8_t> bytes = cut(layout(2, 2, 24).bytes(), 13);
    const std::vector<uint8_t> before = bytes;
    MDib dib;
    MDib::LoadStatus status;
    EXPECT_FALSE(dib.Load(bytes.data(), 13, status));
    EXPECT_EQ(status, MDib::TooLittleData);
    EXPECT_EQ(bytes, before);
    // A null pointer with a positive length and a negative length both count as too little data,
    // and neither may lead to a read.
    EXPECT_FALSE(dib.Load(nullptr, 100, status));
    EXPECT_EQ(status, MDib::TooLittleData);
    EXPECT_FALSE(dib.Load(bytes.data(), -5, status));
    EXPECT_EQ(status, MDib::TooLittleData);
}

TEST(MDibLoad, WideStringTakesTheLowByteOfEachElement)
{
    std::vector<uint8_t> bytes = layout(3, 1, 8).bytes();
    std::wstring s(bytes.begin(), bytes.end());
    // 0x142 & 0xFF is 0x42, the 'B' of the signature, so the image is still recognised.
    s[0] = static_cast<wchar_t>(0x142); // 'B' with a high bit
    MDib dib;
    MDib::LoadStatus status;
    ASSERT_TRUE(dib.Load(s, status));
    EXPECT_EQ(dib.Width(), 3);
    EXPECT_EQ(dib.NumColors(), 256u);
    // The pixels start behind 54 header bytes and 256 table entries of 4 bytes. The single row is
    // 3 pixels and 1 byte of padding.
    EXPECT_EQ(0, std::memcmp(dib.Bits(), bytes.data() + 54 + 1024, 4));
}

TEST(MDibLoad, FileRoadFailures)
{
    upostest::TempDir dir("mdib");
    MDib dib;
    MDib::LoadStatus status;
    const std::wstring missing = L"/nonexistent-folder/none.bmp";
    EXPECT_FALSE(dib.Load(missing.c_str(), status));
    EXPECT_EQ(status, MDib::CannotOpen);
    // The cast names the file name overload.
    EXPECT_FALSE(dib.Load(static_cast<const wchar_t*>(nullptr), status));
    EXPECT_EQ(status, MDib::CannotOpen);

    const std::string ten = dir.file("ten.bmp");
    // The file opens but ends inside its file header, so the answer is TooLittleData and not
    // CannotOpen.
    ASSERT_TRUE(BmpSpec::writeFile(ten, cut(layout(2, 2, 24).bytes(), 10)));
    const std::wstring tenName(ten.begin(), ten.end());
    EXPECT_FALSE(dib.Load(tenName.c_str(), status));
    EXPECT_EQ(status, MDib::TooLittleData);

    // A folder opens but cannot be read.
    const std::wstring folder(dir.path().begin(), dir.path().end());
    EXPECT_FALSE(dib.Load(folder.c_str(), status));
    EXPECT_NE(status, MDib::Loaded);
}

TEST(MDibLoad, FailedLoadReleasesThePreviousImage)
{
    const std::vector<uint8_t> good = layout(5, 3, 24).bytes();
    MDib dib;
    MDib::LoadStatus status;
    ASSERT_TRUE(dib.Load(good.data(), static_cast<int>(good.size()), status));
    EXPECT_EQ(dib.Width(), 5);
    // A failed load leaves the object empty: the 5-column image is gone, not kept as a fallback.
    // Callers cannot go on using the old picture after a failure.
    EXPECT_FALSE(dib.Load(good.data(), 13, status));
    EXPECT_EQ(dib.Bits(), nullptr);
    EXPECT_EQ(dib.Width(), 0);
    // And a second good load over a first one replaces it.
    ASSERT_TRUE(dib.Load(good.data(), static_cast<int>(good.size()), status));
    const std::vector<uint8_t> other = layout(7, 1, 8).bytes();
    // No Unload() in between; the load itself has to let go of the first image.
    ASSERT_TRUE(dib.Load(other.data(), static_cast<int>(other.size()), status));
    EXPECT_EQ(dib.Width(), 7);
}

TEST(MDibLoad, EmptyImageAnswersWithoutDereferencing)
{
    MDib dib;
    EXPECT_EQ(dib.BitmapInfoHeader(), nullptr);
    EXPECT_EQ(dib.Bits(), nullptr);
    EXPECT_EQ(dib.Width(), 0);
    EXPECT_EQ(dib.Height(), 0);
    EXPECT_EQ(dib.BitCount(), 0);
    EXPECT_EQ(dib.Compression(), 0u);
    EXPECT_EQ(dib.DibSize(), 0u);
    EXPECT_EQ(dib.BitsAvailable(), 0u);
    // Unloading is allowed on an empty object and may be repeated.
    dib.Unload();
    dib.Unload();
}

TEST(MDibLoad, ShortHeaderReadsAsZeroBehindIt)
{
    // A 16-byte header in a 16 + 8 + 2-byte DIB part: every info-header
    // field can still be read, those behind the header are 0.
    BmpSpec s = layout(1, 1, 1);
    s.headerSize = 16;
    s.customRows = true;
    // Two bytes in place of the padded four keep the DIB part at 26 bytes, well below the 40 of an
    // info header.
    s.rows = {0x80, 0};
    const std::vector<uint8_t> bytes = s.bytes();
    MDib dib;
    MDib::LoadStatus status;
    ASSERT_TRUE(dib.Load(bytes.data(), static_cast<int>(bytes.size()), status));
    EXPECT_EQ(dib.DibSize(), 26u);
    // biClrImportant lies at offset 36, beyond the 26 bytes loaded. The buffer has to be at least
    // 40 bytes with a zeroed rest, or this read would leave it. DibSize() still reports 26, and 26
    // - 24 leaves 2 bytes of pixels.
    EXPECT_EQ(+dib.BitmapInfoHeader()->biClrImportant, 0u);
    EXPECT_EQ(dib.BitsAvailable(), 2u);
}

} // namespace
