// Building printer bitmaps from one-bit pictures: the print rows of each
// bit-image family, sizes in dots, placement on the line, upside-down
// printing, the limits of the families and the refusals; and the helpers
// of the halftoning road (the inversion, the check of halftoned images,
// file names as UTF-8).
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "BmpPicture.h"
#include "HalftonedImage.h"
#include "MDib.h"
#include "MOposException.h"
#include "MPrinterBitmap.h"
#include "PrintDataTestSupport.h"
#include "ReverseBmp.h"
#include "TempDir.h"

using namespace printdata_test;
using mutil::MClassRef;
using mutil::MOposException;
using upostest::BmpBytes;
using upostest::PictureSpec;

namespace {

// The family of the model with this command id.
const PBIData* family(OposPrinter& p, int id)
{
    // The pointer is borrowed from the printer's model, so it must not be used after the printer
    // is gone. An id the model lacks gives nullptr.
    for (const auto& f : p.model()->bitmapInfo.families)
        if (f->type == id)
            return f.ptr();
    return nullptr;
}

// A one-bit picture, white but where dark(x, y) says (y from the top).
BmpBytes picture(int width, int height, std::function<bool(int, int)> dark)
{
    PictureSpec layout;
    layout.width = width;
    layout.height = height;
    // Palette index 0 is black and 1 is white, which matches BW2Word, where a set bit means a
    // white pixel.
    return upostest::makeBmp(layout, [&](int x, int y) { return dark(x, y) ? 0u : 1u; });
}

bool allWhite(int, int) { return false; }

// A printer as a claim leaves it: the model's whole line.
std::unique_ptr<OposPrinter> claimedPrinter(int lineChars = 42)
{
    std::unique_ptr<OposPrinter> p = printerOn(L"OLM-Orvel", lineChars);
    // Widths, offsets and upside-down mirroring are measured in dots, so the line width has to be
    // set before a bitmap is built. This model has 512 dots.
    p->printMode().setLineWidthDots(p->model()->dotsPerLine);
    return p;
}

// The bitmap is kept next to the codes so that a test can also look at its fields after a build
// that was refused.
struct Outcome {
    int result = -1; // 1 built, 0 family limit, -1 thrown
    int rc = 0;
    int ext = 0;
    MClassRef<MPrinterBitmap> bitmap;
};

// Builds into a new bitmap and turns a thrown exception into plain values. A width of -11 means
// one dot per pixel; alignments -1, -2 and -3 mean left, centre and right, and values from 0 up
// are an offset in dots.
Outcome build(OposPrinter& p, const PBIData* f, const BmpBytes& image, int width, int alignment)
{
    Outcome o;
    // Created outside the try block, so the bitmap is still there when the build throws.
    o.bitmap = new MPrinterBitmap(&p, f);
    // The build gets a copy, which is compared with the original afterwards; this shows a write to
    // the caller's bytes even when the build failed.
    BmpBytes copy = image;
    try {
        o.result = o.bitmap->buildBitmap(copy.data(), static_cast<int>(copy.size()), width, alignment, nullptr);
    } catch (MOposException* e) {
        o.rc = e->GetErrorCode();
        o.ext = e->GetErrorCodeExt();
        delete e;
    }
    EXPECT_EQ(copy, image) << "the caller's bytes are only read";
    return o;
}

std::string rowHex(const MPrinterBitmap& b, size_t row) { return hex(b.PrintRows.at(row).ref()); }

TEST(PrinterBitmapBuild, BandRecordsOfSmallPictures)
{
    auto p = claimedPrinter();
    const PBIData* band24 = family(*p, 17);
    ASSERT_TRUE(band24);

    // Fixture A: the top row's left half and the bottom row's right half black.
    Outcome o = build(*p, band24, upostest::fixtureA(), -11, -1);
    ASSERT_EQ(o.result, 1);
    EXPECT_EQ(o.bitmap->FlashNumber, -1);
    EXPECT_EQ(o.bitmap->BitsWide, 8);
    EXPECT_EQ(o.bitmap->DotsPerRow, 24);
    EXPECT_EQ(o.bitmap->BytesPerColumn, 3);
    EXPECT_EQ(o.bitmap->SizePerRow, 24);
    ASSERT_EQ(o.bitmap->PrintRows.size(), 1u);
    // After the five header bytes come the columns, three bytes each, with the topmost dot in the
    // highest bit. The left four columns are black in row 0 (80), the right four in row 1 (40).
    EXPECT_EQ(rowHex(*o.bitmap, 0), cat({"00 00 01 00 02", times(4, "80 00 00"), times(4, "40 00 00")}));

    // The 8-dot band family at half width and a third of the height.
    const PBIData* band8 = family(*p, 16);
    o = build(*p, band8, picture(4, 9, [](int x, int y) { return x == 0 && y < 3; }), 8, -1);
    ASSERT_EQ(o.result, 1);
    EXPECT_EQ(o.bitmap->BitsWide, 4);
    EXPECT_EQ(o.bitmap->BytesPerColumn, 1);
    // H = 8 x 9 / 4 = 18 dots, 6 pixel rows taken from rows 0, 2, 3, 5, 6
    // and 8 of the picture: the top two rows of the first column are black.
    ASSERT_EQ(o.bitmap->PrintRows.size(), 1u);
    EXPECT_EQ(rowHex(*o.bitmap, 0), "00 00 01 00 06 C0 00 00 00");

    // Fifty rows make three bands of 24, 24 and 2, white ones included.
    o = build(*p, band24, picture(10, 50, allWhite), -11, -1);
    ASSERT_EQ(o.result, 1);
    ASSERT_EQ(o.bitmap->PrintRows.size(), 3u);
    // The header starts with the band number, low byte first, and ends with the rows used, 18 hex
    // being 24. The last band uses only 2 rows but keeps its full 10 x 3 = 30 data bytes.
    EXPECT_EQ(rowHex(*o.bitmap, 0), cat({"00 00 01 00 18", times(30, "00")}));
    EXPECT_EQ(rowHex(*o.bitmap, 1), cat({"01 00 01 00 18", times(30, "00")}));
    EXPECT_EQ(rowHex(*o.bitmap, 2), cat({"02 00 01 00 02", times(30, "00")}));

    // Row 30 of a 40-row picture is the seventh row of the second band.
    o = build(*p, band24, picture(1, 40, [](int, int y) { return y == 30; }), -11, -1);
    ASSERT_EQ(o.bitmap->PrintRows.size(), 2u);
    // Row 30 is bit 30 - 24 = 6 of the band, and 80 hex shifted right by 6 is 02. The band holds
    // 40 - 24 = 16 rows, 10 hex.
    EXPECT_EQ(rowHex(*o.bitmap, 1), "01 00 01 00 10 02 00 00");
}

TEST(PrinterBitmapBuild, DownloadedAndRasterRecords)
{
    auto p = claimedPrinter();
    const PBIData* downloaded = family(*p, 35);
    ASSERT_TRUE(downloaded);
    // The whole picture goes into one record: 100 pixels round up to 13 bytes, 300 rows to 38
    // bytes per column, and 13 x 8 x 38 = 3952 data bytes, 3957 with the header.
    Outcome o = build(*p, downloaded, picture(100, 300, [](int x, int y) { return x == 0 && y == 0; }), -11, -1);
    ASSERT_EQ(o.result, 1);
    EXPECT_EQ(o.bitmap->BytesWide, 13);
    EXPECT_EQ(o.bitmap->BytesPerColumn, 38);
    EXPECT_EQ(o.bitmap->SizePerRow, 3952);
    ASSERT_EQ(o.bitmap->PrintRows.size(), 1u);
    const mutil::MByteBuffer& record = o.bitmap->PrintRows[0].ref();
    ASSERT_EQ(record.length(), 3957);
    // The row count 300 is 12C hex and only its low byte fits the header, hence 2C. The 80 after
    // it is the top left pixel.
    EXPECT_EQ(hex(record.getConstBuffer(), 6), "00 00 01 00 2C 80");

    // Taller than the family's 2040 rows: not built, nothing thrown.
    o = build(*p, downloaded, picture(8, 2041, allWhite), -11, -1);
    // A family limit is reported by the result 0, unlike a bad argument or picture, which throws.
    EXPECT_EQ(o.result, 0);
    EXPECT_TRUE(o.bitmap->PrintRows.empty());

    // Raster rows, the offset as leading bits: 3 pixels at dot 5.
    const PBIData* raster = family(*p, 65);
    ASSERT_TRUE(raster);
    o = build(*p, raster, picture(3, 2, [](int x, int y) { return x != y; }), -11, 5);
    ASSERT_EQ(o.result, 1);
    EXPECT_EQ(o.bitmap->BitsWide, 8);
    EXPECT_EQ(o.bitmap->BytesPerColumn, 0);
    // Row 0 is black at pixels 1 and 2, which land on dots 6 and 7 and give 03. Row 1 is black at
    // pixels 0 and 2, on dots 5 and 7, giving 05.
    EXPECT_EQ(rowHex(*o.bitmap, 0), "00 00 01 00 02 03 05");
}

TEST(PrinterBitmapBuild, SizeInDots)
{
    auto p = claimedPrinter();
    const PBIData* band24 = family(*p, 17);
    const BmpBytes image = picture(400, 101, allWhite);
    // H = trunc(200 x 101 / 400 + 0.5) = 51: three bands, the last of 3 rows.
    Outcome o = build(*p, band24, image, 200, -1);
    ASSERT_EQ(o.result, 1);
    EXPECT_EQ(o.bitmap->BitsWide, 200);
    ASSERT_EQ(o.bitmap->PrintRows.size(), 3u);
    // Byte 4 of a record is its number of rows: 51 - 24 - 24 = 3.
    EXPECT_EQ(o.bitmap->PrintRows[2]->get(4), 3);

    // Dots that are not square keep the proportions: 180 x 203 dpi gives 45.
    const int vertical = p->model()->dpiVertical;
    // 200 x 101 / 400 = 50.5 dots become 50.5 x 180 / 203 = 44.8, rounded to 45, so the second
    // band has 21 rows.
    p->model()->dpiVertical = 180;
    o = build(*p, band24, image, 200, -1);
    // Put back before the checks, so that the next build in this test works with the model's own
    // value.
    p->model()->dpiVertical = vertical;
    ASSERT_EQ(o.bitmap->PrintRows.size(), 2u);
    EXPECT_EQ(o.bitmap->PrintRows[1]->get(4), 21);

    // As is: one dot per pixel.
    o = build(*p, band24, picture(300, 120, allWhite), -11, -1);
    EXPECT_EQ(o.bitmap->BitsWide, 300);
    EXPECT_EQ(o.bitmap->PrintRows.size(), 5u);
}

TEST(PrinterBitmapBuild, PlacementOnTheLine)
{
    const BmpBytes a = upostest::fixtureA();
    // A line of 42 characters is 504 dots wide: an 8-dot picture is centred at (504 - 8) / 2 = 248
    // and ends flush right at 496. With 40 characters the line is 480 dots and starts at dot 12,
    // so right is 12 + 480 - 8 = 484. Upside down, the offset is mirrored within 512 dots: 512 - 8
    // - 496 = 8. With sideways also set, the offset stays as it was.
    struct {
        int lineChars;
        int alignment;
        int upsideDown;
        int sideways;
        int offset;
    } cases[] = {
        {42, -1, 0, 0, 0},   {42, -2, 0, 0, 248}, {42, -3, 0, 0, 496}, {42, 100, 0, 0, 100},
        {40, -1, 0, 0, 12},  {40, -2, 0, 0, 248}, {40, -3, 0, 0, 484}, {40, 0, 0, 0, 12},
        {42, -1, 1, 0, 504}, {42, -3, 1, 0, 8},   {42, -1, 1, 1, 0},
    };
    for (const auto& c : cases) {
        // A new printer for each case keeps one case's line length and print modes out of the
        // next.
        auto p = claimedPrinter(c.lineChars);
        p->printMode().setUpsideDown(c.upsideDown);
        p->printMode().setSideways(c.sideways);
        Outcome o = build(*p, family(*p, 17), a, -11, c.alignment);
        ASSERT_EQ(o.result, 1) << c.lineChars << " " << c.alignment;
        // BitsWide counts the offset as well as the picture, so taking off the 8 pixels leaves the
        // offset.
        EXPECT_EQ(o.bitmap->BitsWide - 8, c.offset)
            << c.lineChars << " chars, alignment " << c.alignment << ", upside down " << c.upsideDown;
    }

    // A picture wider than the room left of it starts at the paper's edge.
    auto p = claimedPrinter();
    // The plain sums would be negative, (504 - 510) / 2 = -3 for centred and 504 - 510 = -6 for
    // right; both are held at 0.
    for (int alignment : {-2, -3}) {
        Outcome o = build(*p, family(*p, 17), picture(510, 2, allWhite), -11, alignment);
        ASSERT_EQ(o.result, 1);
        EXPECT_EQ(o.bitmap->BitsWide, 510) << alignment;
    }
    // Mirrored to the other end of the model's 512 dots.
    p->printMode().setUpsideDown(1);
    Outcome o = build(*p, family(*p, 17), picture(510, 2, allWhite), -11, -2);
    // The offset 0 is mirrored to 512 - 510 - 0 = 2, and 2 + 510 makes 512.
    EXPECT_EQ(o.bitmap->BitsWide, 512);
}

TEST(PrinterBitmapBuild, UpsideDownTurnsThePictureHalfAround)
{
    auto p = claimedPrinter();
    p->printMode().setUpsideDown(1);
    // Fixture C: only the top left pixel black; turned it is the bottom right.
    Outcome o = build(*p, family(*p, 17), upostest::fixtureC(), -11, -1);
    ASSERT_EQ(o.result, 1);
    EXPECT_EQ(o.bitmap->BitsWide, 512);
    const mutil::MByteBuffer& row = o.bitmap->PrintRows.at(0).ref();
    ASSERT_EQ(row.length(), 5 + 1536);
    // The picture's last column is dot 511, whose three bytes start at 511 x 3 = 1533; the lower
    // of its two rows is bit 40 hex. Every other byte, including the offset in front, stays 0.
    for (int i = 0; i < 1536; ++i)
        ASSERT_EQ(row.get(5 + i), i == 1533 ? 0x40 : 0) << i;
}

TEST(PrinterBitmapBuild, Refusals)
{
    auto p = claimedPrinter();
    const PBIData* band24 = family(*p, 17);
    PictureSpec grey;
    grey.width = 4;
    grey.height = 2;
    grey.bitCount = 8;
    const BmpBytes eightBit = upostest::makeBmp(grey, [](int, int) { return 7u; });
    BmpBytes notBmp = upostest::fixtureA();
    notBmp[0] = 'X';
    BmpBytes shortRows = upostest::fixtureA();
    // Fixture A has 62 bytes of headers and palette and two rows of 4 bytes, so 66 bytes leave it
    // one row short.
    shortRows.resize(66);
    // The size field of the file header is made to agree, so the missing row is the only thing
    // wrong.
    upostest::BmpSpec::set32(shortRows, 2, 66);
    struct {
        const char* what;
        BmpBytes image;
        int width, alignment;
        int rc, ext;
        // FlashNumber tells how far the build came: a bad width is refused while it still has its
        // initial 0, the other cases fail after it was set to -1.
        int flash;
    } cases[] = {
        {"width 0", upostest::fixtureA(), 0, -1, 106, 0, 0},
        {"width -5", upostest::fixtureA(), -5, -1, 106, 0, 0},
        {"alignment -4", upostest::fixtureA(), -11, -4, 106, 0, -1},
        {"wider than the line", upostest::fixtureA(), 513, -1, 114, 206, -1},
        {"beyond the print line", upostest::fixtureA(), 300, 300, 106, 0, -1},
        {"beyond by one dot", upostest::fixtureA(), -11, 497, 106, 0, -1},
        {"not a BMP", notBmp, -11, -1, 114, 207, -1},
        {"rows missing", shortRows, -11, -1, 114, 207, -1},
        {"eight bits", eightBit, -11, -1, 114, 207, -1},
    };
    // The print line ends at dot 504, so 8 pixels at 497 reach 505 and are refused, though the
    // 512-dot limit for the width alone is kept. No refusal may leave a partly filled row list.
    for (const auto& c : cases) {
        Outcome o = build(*p, band24, c.image, c.width, c.alignment);
        EXPECT_EQ(o.result, -1) << c.what;
        EXPECT_EQ(o.rc, c.rc) << c.what;
        EXPECT_EQ(o.ext, c.ext) << c.what;
        EXPECT_EQ(o.bitmap->FlashNumber, c.flash) << c.what;
        EXPECT_TRUE(o.bitmap->PrintRows.empty()) << c.what;
    }
    // The last dot of the print line is still on it.
    EXPECT_EQ(build(*p, band24, upostest::fixtureA(), -11, 496).result, 1);

    // Too tall for any family: a limit, before anything is allocated for it.
    const BmpBytes tall = picture(8, 60000, allWhite);
    // Scaling 8 pixels to 512 dots makes the height 60000 x 64 = 3840000 rows, which each of the
    // three kinds has to answer with 0.
    for (int id : {17, 35, 65})
        EXPECT_EQ(build(*p, family(*p, id), tall, 512, -1).result, 0) << id;

    // A family of no known kind.
    PBIData odd(1, 0, 1, 1, 8, 512, -1, -1, nullptr, nullptr);
    Outcome o = build(*p, &odd, upostest::fixtureA(), -11, -1);
    // An unknown kind is thrown as an error of its own and not returned as 0, so it cannot be
    // taken for a size limit.
    EXPECT_EQ(o.rc, 104);
}

TEST(PrinterBitmapBuild, TheLoadedPictureDecidesTheSize)
{
    auto p = claimedPrinter();
    const BmpBytes a = upostest::fixtureA();
    MDib dib;
    MDib::LoadStatus status;
    ASSERT_TRUE(dib.Load(a.data(), static_cast<int>(a.size()), status));
    MClassRef<MPrinterBitmap> b(new MPrinterBitmap(p.get(), family(*p, 17)));
    // With a loaded picture passed along, the bytes are still needed and must describe the same
    // size; the rows come out as in a build from the bytes alone.
    ASSERT_EQ(b->buildBitmap(a.data(), static_cast<int>(a.size()), -11, -1, &dib), 1);
    EXPECT_EQ(rowHex(*b, 0), cat({"00 00 01 00 02", times(4, "80 00 00"), times(4, "40 00 00")}));

    // Bytes of another size than the loaded picture are refused.
    const BmpBytes c3 = picture(3, 2, allWhite);
    try {
        // The bytes are 3 x 2 pixels while the loaded picture is 8 x 2.
        b->buildBitmap(c3.data(), static_cast<int>(c3.size()), -11, -1, &dib);
        ADD_FAILURE() << "built from bytes of another size";
    } catch (MOposException* e) {
        EXPECT_EQ(e->GetErrorCode(), 114);
        delete e;
    }
}

TEST(PrinterBitmapBuild, ByNameFlashImagesAndFiles)
{
    auto p = claimedPrinter();
    // A name is flash or nvram in either case, a decimal or 0x number and optionally a comma and a
    // mode. The number is stored before the mode is checked, so flash1,4 is refused with
    // FlashNumber already 1; without a number it stays -1.
    struct {
        const wchar_t* name;
        int rc;
        int number, mode;
    } cases[] = {
        {L"flash5", 0, 5, 0},     {L"NVRAM0x10,2", 0, 16, 2}, {L"Flash7,3", 0, 7, 3},
        {L"flashq", 106, -1, 0},  {L"flash1,4", 106, 1, 0},  {L"nvram", 106, -1, 0},
    };
    for (const auto& c : cases) {
        MClassRef<MPrinterBitmap> b(new MPrinterBitmap(p.get(), family(*p, 17)));
        int rc = 0;
        try {
            EXPECT_EQ(b->buildBitmap(std::wstring(c.name), -11, -1, nullptr), 1);
            // An image in flash is only referred to by number, so nothing is rendered.
            EXPECT_TRUE(b->PrintRows.empty());
        } catch (MOposException* e) {
            rc = e->GetErrorCode();
            delete e;
        }
        EXPECT_EQ(rc, c.rc) << testing::PrintToString(std::wstring(c.name));
        EXPECT_EQ(b->FlashNumber, c.number) << testing::PrintToString(std::wstring(c.name));
        if (rc == 0) {
            EXPECT_EQ(b->FlashMode, c.mode);
        }
    }

    upostest::TempDir dir("upos-byname");
    ASSERT_TRUE(upostest::BmpSpec::writeFile(dir.file("a.bmp"), upostest::fixtureA()));
    const std::string path = dir.file("a.bmp");
    MClassRef<MPrinterBitmap> b(new MPrinterBitmap(p.get(), family(*p, 17)));
    // Each char of the path is widened by itself, which is right for plain ASCII paths only.
    ASSERT_EQ(b->buildBitmap(std::wstring(path.begin(), path.end()), -11, -1, nullptr), 1);
    EXPECT_EQ(b->Description, L"File " + std::wstring(path.begin(), path.end()) + L", Width -11, Alignment -1");
    EXPECT_EQ(rowHex(*b, 0), cat({"00 00 01 00 02", times(4, "80 00 00"), times(4, "40 00 00")}));
    try {
        b->buildBitmap(std::wstring(L"/nonexistent/x.bmp"), -11, -1, nullptr);
        ADD_FAILURE();
    } catch (MOposException* e) {
        // A file that cannot be found has its own code, apart from 114 for one with unusable
        // content.
        EXPECT_EQ(e->GetErrorCode(), 109);
        delete e;
    }
}

// The print rows as the building describes them, through the word image:
// BW2Word, the half-turn of the words, and the packers that walk each word
// row with a moving mask.
std::vector<std::vector<unsigned char>> describedRows(const BmpBytes& image, const MPrinterBitmap& b, int offsetPx,
                                                      bool turn)
{
    // Width and height stand at offsets 18 and 22 of a BMP. The pixels start at 62: 14 bytes of
    // file header, 40 of info header and 8 for a palette of two colours.
    const int w = static_cast<int>(upostest::BmpSpec::get32(image.data() + 18));
    const int h = static_cast<int>(upostest::BmpSpec::get32(image.data() + 22));
    std::vector<unsigned char> src(image.begin() + 62, image.end());
    std::vector<unsigned char> words(static_cast<size_t>(w) * h * 2);
    BW2Word(words.data(), src.data(), w, h);
    const size_t rowBytes = static_cast<size_t>(w) * 2;
    if (turn) {
        std::vector<unsigned char> turned(words.size());
        for (int r = 0; r < h; ++r)
            for (int x = 0; x < w; ++x)
                for (int k = 0; k < 2; ++k)
                    turned[rowBytes * (h - 1 - r) + 2 * (w - 1 - x) + k] = words[rowBytes * r + 2 * x + k];
        words.swap(turned);
    }
    auto dark = [](const unsigned char* word) {
        // Each word is little-endian with five bits per colour. White sums to 3 x 31 = 93 and
        // black to 0, so the threshold of 48 parts them clearly.
        const unsigned v = word[0] | (word[1] << 8);
        return ((v >> 10) & 31) + ((v >> 5) & 31) + (v & 31) <= 48;
    };
    // BMP rows are stored bottom up, so row 0 from the top is the last one in memory.
    auto fromTop = [&](int row) { return words.data() + rowBytes * (h - 1 - row); };
    std::vector<std::vector<unsigned char>> rows;
    if (b.isRaster()) {
        std::vector<unsigned char> rec(static_cast<size_t>(b.SizePerRow), 0);
        // The offset is split into whole bytes and a starting bit: dot 5 gives byte 0 and mask 04,
        // dot 13 gives byte 1 and the same mask.
        size_t dst = static_cast<size_t>(offsetPx / 8);
        for (int r = 0; r < h; ++r, dst += static_cast<size_t>(b.BytesWide)) {
            const unsigned char* src = fromTop(r);
            size_t at = dst;
            unsigned char mask = static_cast<unsigned char>(0x80 >> (offsetPx % 8));
            for (int x = 0; x < w; ++x, src += 2) {
                if (dark(src))
                    rec[at] |= mask;
                mask >>= 1;
                // After eight pixels the bit has been shifted out, and the walk goes on at the top
                // bit of the next byte.
                if (!mask) {
                    mask = 0x80;
                    ++at;
                }
            }
        }
        rows.push_back(rec);
        return rows;
    }
    // The row number is advanced by the inner loop only, which stops at the band's height or at
    // the end of the picture; the rest of a short last band stays 0.
    for (int row = 0; row < h;) {
        std::vector<unsigned char> rec(static_cast<size_t>(b.SizePerRow), 0);
        // In column formats the offset skips whole columns, so at offset 10 with 3 bytes per
        // column the data begins at byte 30.
        size_t dst = static_cast<size_t>(b.BytesPerColumn) * offsetPx;
        unsigned char mask = 0x80;
        for (int k = 0; k < b.DotsPerRow && row < h; ++k, ++row) {
            const unsigned char* src = fromTop(row);
            size_t at = dst;
            // Neighbouring pixels of a row lie one column apart, so the target moves by
            // BytesPerColumn while the mask stays the same.
            for (int x = 0; x < w; ++x, src += 2, at += static_cast<size_t>(b.BytesPerColumn))
                if (dark(src))
                    rec[at] |= mask;
            mask >>= 1;
            if (!mask) {
                mask = 0x80;
                // Eight rows fill one byte of each column; the next eight go into the byte below
                // it.
                ++dst;
            }
        }
        rows.push_back(rec);
    }
    return rows;
}

TEST(PrinterBitmapBuild, PrintRowsAreThoseOfTheWordImage)
{
    unsigned seed = 99;
    // A small generator of its own makes the pictures the same on every run. The lowest bits are
    // dropped because they repeat after very few steps in this kind of generator.
    auto next = [&seed](unsigned n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % n;
    };
    auto p = claimedPrinter();
    int cases = 0;
    for (int id : {17, 35, 65}) {
        for (int round = 0; round < 12; ++round) {
            // The first six rounds stay within 40 x 30 pixels, the others go up to 300 x 90. With
            // offsets up to 99 that makes at most 399 dots, within the print line.
            const int w = 1 + static_cast<int>(next(round < 6 ? 40 : 300));
            const int h = 1 + static_cast<int>(next(round < 6 ? 30 : 90));
            const int alignment = static_cast<int>(next(4)) == 0 ? -3 : static_cast<int>(next(100));
            const bool turn = next(2) == 1;
            const unsigned density = 1 + next(4);
            // Density 1 makes every pixel black, since next(1) is 0 each time; density 4 makes
            // about one in four black.
            const BmpBytes image = picture(w, h, [&](int, int) { return next(density) == 0; });
            p->printMode().setUpsideDown(turn ? 1 : 0);
            Outcome o = build(*p, family(*p, id), image, -11, alignment);
            if (o.result != 1)
                continue;
            ++cases;
            // The offset is taken from the bitmap itself, so this test compares the bits and
            // leaves the placement to PlacementOnTheLine.
            const int offsetPx = o.bitmap->BitsWide - w;
            const auto expected = describedRows(image, *o.bitmap, offsetPx, turn);
            ASSERT_EQ(o.bitmap->PrintRows.size(), expected.size()) << id << " " << w << "x" << h;
            for (size_t r = 0; r < expected.size(); ++r) {
                const mutil::MByteBuffer& got = o.bitmap->PrintRows[r].ref();
                // The five header bytes are skipped; describedRows yields only the data.
                ASSERT_EQ(std::vector<unsigned char>(got.getConstBuffer() + 5, got.getConstBuffer() + got.length()),
                          expected[r])
                    << "family " << id << ", " << w << "x" << h << " at " << alignment << (turn ? " turned" : "")
                    << ", row " << r;
            }
        }
    }
    p->printMode().setUpsideDown(0);
    // Builds that hit a family limit are passed over above. At least 24 of the 36 must have been
    // compared, or the test would pass with little checked.
    EXPECT_GE(cases, 24);
}

TEST(PrinterBitmapBuild, WordImage)
{
    // One row of 10 pixels: white where the bit is set.
    unsigned char src[4] = {0xA5, 0x80, 0, 0};
    unsigned char dst[20];
    // A5 hex is 10100101 and 80 supplies the pixels 1 and 0 after it. A white pixel becomes the
    // word 7FFF, stored as FF 7F, a black one 0000.
    BW2Word(dst, src, 10, 1);
    const int white[10] = {1, 0, 1, 0, 0, 1, 0, 1, 1, 0};
    for (int x = 0; x < 10; ++x) {
        EXPECT_EQ(dst[2 * x], white[x] ? 0xFF : 0x00) << x;
        EXPECT_EQ(dst[2 * x + 1], white[x] ? 0x7F : 0x00) << x;
    }
}

TEST(HalftoningRoad, ReverseBmp)
{
    tagBITMAPINFOHEADER info = {};
    std::vector<char> src(2 * 16, 0);
    // Filled with a pattern, so that a byte the call leaves unwritten is noticed.
    std::vector<char> dst(2 * 16, 0x55);
    // 13 pixels wide, 5 rows, in buffers of 16 bits by 8 rows.
    info.biWidth = 13;
    info.biHeight = 5;
    ASSERT_EQ(ReverseBmp(src.data(), &info, 16, 8, dst.data()), 0);
    for (int y = 0; y < 8; ++y) {
        // The zero source turns into ones within the picture only: 13 pixels are FF and the top
        // five bits, F8. Padding bits and the rows from 5 on must be 0.
        EXPECT_EQ(static_cast<unsigned char>(dst[2 * y]), y < 5 ? 0xFF : 0) << y;
        EXPECT_EQ(static_cast<unsigned char>(dst[2 * y + 1]), y < 5 ? 0xF8 : 0) << y;
    }
    // Eight pixels in a row of 16: the second byte of every row is 0.
    info.biWidth = 8;
    src.assign(src.size(), 0x0F);
    ASSERT_EQ(ReverseBmp(src.data(), &info, 16, 8, dst.data()), 0);
    EXPECT_EQ(static_cast<unsigned char>(dst[0]), 0xF0);
    EXPECT_EQ(dst[1], 0);

    // Refused are buffer sides of 12, which are no multiple of 8, pictures larger than the buffer,
    // and a width of 0 or a negative height.
    struct {
        int width, height, biWidth, biHeight;
    } refused[] = {{12, 8, 8, 5}, {16, 12, 8, 5}, {16, 8, 17, 5}, {16, 8, 8, 9}, {16, 8, 0, 5}, {16, 8, 8, -1}};
    for (const auto& r : refused) {
        info.biWidth = r.biWidth;
        info.biHeight = r.biHeight;
        EXPECT_EQ(ReverseBmp(src.data(), &info, r.width, r.height, dst.data()), -1)
            << r.width << " " << r.height << " " << r.biWidth << " " << r.biHeight;
    }
    // The loop left a negative height behind. With valid sizes again, the null pointer is the only
    // reason for the refusals below.
    info.biWidth = 8;
    info.biHeight = 5;
    EXPECT_EQ(ReverseBmp(nullptr, &info, 16, 8, dst.data()), -1);
    EXPECT_EQ(ReverseBmp(src.data(), nullptr, 16, 8, dst.data()), -1);
    EXPECT_EQ(ReverseBmp(src.data(), &info, 16, 8, nullptr), -1);
}

TEST(HalftoningRoad, HalftonedImagesAreChecked)
{
    const BmpBytes a = upostest::fixtureA();
    EXPECT_EQ(HalftonedImage::checkedLength(a.data(), a.size(), 8, 2), 70u);
    // The length follows from the image, 62 + 2 x 4 = 70, and not from the larger buffer.
    EXPECT_EQ(HalftonedImage::checkedLength(a.data(), 200, 8, 2), 70u);
    auto with = [&](size_t at, uint32_t v) {
        BmpBytes b = a;
        upostest::BmpSpec::set32(b, at, v);
        return b;
    };
    BmpBytes notBm = a;
    notBm[1] = 'A';
    BmpBytes eightBits = a;
    upostest::setU16(eightBits, 28, 8);
    // Each row spoils one property of a good image, and 0 means refused. For the top-down image
    // the expected height is -2 as well, so it is the orientation that is turned down and not a
    // mismatch.
    struct {
        const char* what;
        BmpBytes image;
        size_t capacity;
        int width, height;
    } refused[] = {
        {"short buffer", a, 69, 8, 2},       {"not BM", notBm, 70, 8, 2},
        {"info header 108", with(14, 108), 70, 8, 2}, {"eight bits", eightBits, 70, 8, 2},
        {"compressed", with(30, 1), 70, 8, 2}, {"other width", a, 70, 9, 2},
        {"other height", a, 70, 8, 3},       {"top-down", with(22, static_cast<uint32_t>(-2)), 70, 8, -2},
        {"header only", a, 61, 8, 2},
    };
    for (const auto& r : refused)
        EXPECT_EQ(HalftonedImage::checkedLength(r.image.data(), r.capacity, r.width, r.height), 0u) << r.what;
}

TEST(HalftoningRoad, FileNamesAsUtf8)
{
    // One to four bytes come out depending on the code point. Surrogates, values above 10FFFF and
    // an embedded zero, which would cut a C file name short, are refused. The value 1F600 needs a
    // wchar_t of 32 bits.
    struct {
        std::wstring name;
        bool ok;
        std::string utf8;
    } cases[] = {
        {L"/tmp/a.bmp", true, "/tmp/a.bmp"},
        {L"bild_\u00e4.bmp", true, "bild_\xC3\xA4.bmp"},
        {L"\u20ac", true, "\xE2\x82\xAC"},
        {std::wstring(1, wchar_t(0x1F600)), true, "\xF0\x9F\x98\x80"},
        {std::wstring(1, wchar_t(0xD800)), false, ""},
        {std::wstring(1, wchar_t(0x110000)), false, ""},
        {std::wstring(L"a\0b", 3), false, ""},
    };
    for (const auto& c : cases) {
        std::string out;
        EXPECT_EQ(HalftonedImage::toUtf8(c.name, out), c.ok) << testing::PrintToString(c.name);
        if (c.ok) {
            EXPECT_EQ(out, c.utf8);
        }
    }
}

} // namespace
