// Building a printer bitmap: the one-bit picture sized in printer dots,
// placed on the print line, turned for upside-down printing, scaled to the
// family's pixels and packed into its print rows.
#include "MPrinterBitmap.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "BitmapProcessing.h"
#include "HalftoneEntryPoints.h"
#include "HalftonedImage.h"
#include "MDib.h"
#include "MOposException.h"
#include "MString.h"
#include "ModelInfo.h"
#include "OposPrinter.h"

using mutil::MBufClassRef;
using mutil::MByteBuffer;
using mutil::MOposException;

namespace {

const wchar_t* const kMethod = L"Bitmap.buildBitmap";

uint64_t oneBitStride(int width) { return ((static_cast<uint64_t>(width) + 31) / 32) * 4; }

// Scaled heights above this are refused as a family limit (the raster
// family's own limit), before anything is allocated for them.
const double kMaxPixelRows = 65535;

int GetBit(unsigned char byte, int n) { return (byte >> n) & 1; }

// The scaled one-bit picture: rows stored bottom-up, a set bit white.
struct BitRows {
    const unsigned char* bits;
    size_t stride;
    int width;
    int height;
    const unsigned char* fromTop(int row) const { return bits + stride * static_cast<size_t>(height - 1 - row); }
    // The dark pixels of byte g of a row as set bits, none past the width.
    unsigned char dark(const unsigned char* row, int g) const
    {
        unsigned char v = static_cast<unsigned char>(~row[g]);
        const int rest = width - 8 * g;
        if (rest < 8)
            v &= static_cast<unsigned char>(0xFF00 >> rest);
        return v;
    }
};

// Column bytes of rows [first, first + rows) from the top: in every column
// the topmost row is bit 0x80 of its first byte, the following rows go
// towards bit 0x01 and on into the column's next byte; the columns lie
// bytesPerColumn apart from dst on. Eight rows by eight columns at a time.
void packColumns(const BitRows& picture, int first, int rows, unsigned char* dst, int bytesPerColumn)
{
    const int groups = (picture.width + 7) / 8;
    for (int k = 0; 8 * k < rows; ++k) {
        const int n = rows - 8 * k < 8 ? rows - 8 * k : 8;
        const unsigned char* row[8];
        for (int j = 0; j < n; ++j)
            row[j] = picture.fromTop(first + 8 * k + j);
        for (int g = 0; g < groups; ++g) {
            uint64_t x = 0;
            for (int j = 0; j < 8; ++j)
                x = (x << 8) | (j < n ? picture.dark(row[j], g) : 0);
            if (!x)
                continue;
            // Transpose the 8 x 8 bits: byte i becomes column i.
            uint64_t t = (x ^ (x >> 7)) & 0x00AA00AA00AA00AAULL;
            x ^= t ^ (t << 7);
            t = (x ^ (x >> 14)) & 0x0000CCCC0000CCCCULL;
            x ^= t ^ (t << 14);
            t = (x ^ (x >> 28)) & 0x00000000F0F0F0F0ULL;
            x ^= t ^ (t << 28);
            const int columns = picture.width - 8 * g < 8 ? picture.width - 8 * g : 8;
            unsigned char* column = dst + static_cast<size_t>(8 * g) * bytesPerColumn + k;
            for (int i = 0; i < columns; ++i, column += bytesPerColumn)
                *column |= static_cast<unsigned char>(x >> (56 - 8 * i));
        }
    }
}

// Raster rows of bytesWide bytes from dst on, top row first, every row
// starting offset bits in.
void packRaster(const BitRows& picture, unsigned char* dst, int offset, int bytesWide)
{
    const int groups = (picture.width + 7) / 8;
    const int shift = offset % 8;
    for (int r = 0; r < picture.height; ++r) {
        const unsigned char* row = picture.fromTop(r);
        unsigned char* out = dst + static_cast<size_t>(r) * bytesWide + offset / 8;
        for (int g = 0; g < groups; ++g) {
            const unsigned char v = picture.dark(row, g);
            if (!v)
                continue;
            out[g] |= static_cast<unsigned char>(v >> shift);
            // Bits that cross into the next byte lie inside the row.
            const unsigned char spill = static_cast<unsigned char>(v << (8 - shift));
            if (shift && spill)
                out[g + 1] |= spill;
        }
    }
}

// The picture turned half around: stored row r becomes row height - 1 - r
// with its pixels in reverse order.
std::vector<unsigned char> halfTurn(const BitRows& picture)
{
    std::vector<unsigned char> turned(picture.stride * static_cast<size_t>(picture.height), 0);
    const int w = picture.width;
    for (int r = 0; r < picture.height; ++r) {
        const unsigned char* from = picture.bits + picture.stride * static_cast<size_t>(r);
        unsigned char* to = turned.data() + picture.stride * static_cast<size_t>(picture.height - 1 - r);
        for (int x = 0; x < w; ++x) {
            if (GetBit(from[x / 8], 7 - x % 8))
                to[(w - 1 - x) / 8] |= static_cast<unsigned char>(0x80 >> ((w - 1 - x) % 8));
        }
    }
    return turned;
}

// The borrowed source and the scaled target of the zoom, released on
// every path: the source only forgotten, the target freed.
struct ZoomHandles {
    BitmapHandleRec source = null_bitmap_handle;
    BitmapHandleRec target = null_bitmap_handle;
    ~ZoomHandles()
    {
        BitmapInit(&source);
        if (target.head_file)
            BitmapDestory(&target);
    }
};

[[noreturn]] void badFormat()
{
    throw new MOposException(114, 207, "Bad bitmap format");
}

} // namespace

void BW2Word(unsigned char* dst, unsigned char* src, int width, int height)
{
    const size_t stride = ((static_cast<size_t>(width) + 31) / 32) * 4;
    for (int y = 0; y < height; ++y) {
        const unsigned char* row = src + stride * static_cast<size_t>(y);
        for (int x = 0; x < width; ++x, dst += 2) {
            const bool white = GetBit(row[x / 8], 7 - x % 8) != 0;
            dst[0] = white ? 0xFF : 0x00;
            dst[1] = white ? 0x7F : 0x00;
        }
    }
}

int MPrinterBitmap::buildBitmap(const unsigned char* image, int size, int width, int alignment, MDib* dib)
{
    mutil::MTrace* t = Tracer.ptr();
    try {
        if (t)
            t->TraceF(kMethod, L"ImgSize is +%d", size);
        if (width <= 0 && width != -11)
            throw new MOposException(106, "Invalid width (negative)");
        FlashNumber = -1;

        MDib loaded;
        if (!dib) {
            MDib::LoadStatus status;
            if (!loaded.Load(image, size, status)) {
                if (status == MDib::NotBmp)
                    badFormat();
                throw new MOposException(109, "Bitmap not found");
            }
            dib = &loaded;
        }
        const int imageWidth = dib->Width();
        const int imageHeight = dib->Height();
        if (t)
            t->TraceF(kMethod, L"  Bitmap size: Width %d, Height %d", imageWidth, imageHeight);
        // Only a bottom-up one-bit picture of that size, wholly inside the
        // bytes, is read.
        if (imageWidth <= 0 || imageHeight <= 0 || !image || size <= 0 ||
            HalftonedImage::checkedLength(image, static_cast<size_t>(size), imageWidth, imageHeight) == 0)
            badFormat();

        const OposPrinter& printer = *Owner;
        const ModelInfo& model = *printer.config().model();

        // Dot size; dots that are not square keep the picture's proportions.
        int W = 0;
        double H = 0;
        if (width == -11) {
            W = imageWidth;
            H = imageHeight;
            if (t)
                t->TraceF(kMethod, L"  As-is dot size: Width %d, Height %d", W, imageHeight);
        } else {
            const double ratio = static_cast<double>(model.dpiVertical) / model.dpiHorizontal;
            W = width;
            H = std::trunc(static_cast<double>(width) * imageHeight / imageWidth * ratio + 0.5);
            if (t)
                t->TraceF(kMethod, L"  Transformed dot size: Width %d, Height %.0f", W, H);
        }
        if (W > printer.printMode().lineWidthDots())
            throw new MOposException(114, 206, "Bitmap width > line width");

        // The print line of RecLineChars characters sits in the middle of
        // the font's full line.
        const int cw = printer.printMode().charWidthDots();
        const int margin = cw * ((printer.printMode().fontLineChars() - printer.properties().recLineChars()) / 2);
        int offset = 0;
        if (alignment >= 0) {
            if (static_cast<int64_t>(printer.properties().recLineChars()) * cw < static_cast<int64_t>(alignment) + W)
                throw new MOposException(106, "Alignment + bitmap > line width");
            offset = alignment + margin;
        } else if (alignment == -1) {
            offset = margin;
        } else if (alignment == -2) {
            offset = (cw * printer.printMode().fontLineChars() - W) / 2;
        } else if (alignment == -3) {
            offset = cw * (printer.properties().recLineChars() + (printer.printMode().fontLineChars() - printer.properties().recLineChars()) / 2) - W;
        } else {
            throw new MOposException(106, "\"Alignment\" parameter is invalid");
        }
        // A picture wider than the room left of it starts at the edge:
        // nothing may land in front of the print row.
        if (offset < 0)
            offset = 0;
        const bool turn = printer.printMode().upsideDown() && !printer.printMode().sideways();
        if (turn) {
            offset = model.dotsPerLine - W - offset;
            if (offset < 0)
                offset = 0;
        }
        if (t)
            t->TraceF(kMethod, L"  Alignment requires %d dots", offset);

        const int xScale = Family->xScale > 0 ? Family->xScale : 1;
        const int yScale = Family->yScale > 0 ? Family->yScale : 1;
        const int offsetPx = offset / xScale;
        const int Wpx = W / xScale;
        const double HpxD = std::trunc(H / yScale + 0.5);
        const int Hpx = HpxD > kMaxPixelRows ? 0 : static_cast<int>(HpxD);
        if (!printer.printMode().sideways() && t)
            t->TraceF(kMethod, L"  Transformed bit size: Width %d, Height %.0f, Alignment %d", Wpx, HpxD, offsetPx);
        if (HpxD > kMaxPixelRows) {
            if (t)
                t->TraceF(kMethod, L"  Invalid: Height > %d.", static_cast<int>(kMaxPixelRows));
            return 0;
        }

        // Geometry and the family's limits, before anything is allocated.
        if (t)
            t->TraceF(kMethod, L"  Generating dot image bits");
        BitsWide = Wpx + offsetPx;
        BytesWide = (BitsWide + 7) / 8;
        int64_t sizePerRow = 0;
        int printRows = 1;
        if (isBand()) {
            DotsPerRow = Family->bandDots > 0 ? Family->bandDots : 8;
            BytesPerColumn = (DotsPerRow + 7) / 8;
            printRows = (DotsPerRow + Hpx - 1) / DotsPerRow;
            sizePerRow = static_cast<int64_t>(BitsWide) * BytesPerColumn;
        } else if (isDownloaded()) {
            DotsPerRow = Hpx;
            BytesPerColumn = (Hpx + 7) / 8;
            sizePerRow = static_cast<int64_t>(BytesPerColumn) * BytesWide * 8;
        } else if (isRaster()) {
            DotsPerRow = Hpx;
            BytesPerColumn = 0;
            sizePerRow = static_cast<int64_t>(BytesWide) * Hpx;
        } else {
            throw new MOposException(104, "PBIData has invalid 'type'");
        }
        SizePerRow = sizePerRow > INT_MAX ? INT_MAX : static_cast<int>(sizePerRow);
        if (t)
            t->TraceF(kMethod, L"  BitsWide = %d, BytesWide = %d, SizePerRow = %d, NumPrintRows = %d.", BitsWide,
                      BytesWide, SizePerRow, printRows);
        int result = 1;
        if (BitsWide > Family->maxWidth) {
            if (t)
                t->TraceF(kMethod, L"  Invalid: Width > %d.", Family->maxWidth);
            result = 0;
        }
        if (Family->maxHeight > 0 && Family->maxHeight < DotsPerRow) {
            if (t)
                t->TraceF(kMethod, L"  Invalid: Height > %d.", Family->maxHeight);
            result = 0;
        }
        if ((Family->maxSize > 0 && Family->maxSize < sizePerRow) || sizePerRow > INT_MAX - 5) {
            if (t)
                t->TraceF(kMethod, L"  Invalid: Size > %d.", Family->maxSize > 0 ? Family->maxSize : INT_MAX - 5);
            result = 0;
        }
        if (result == 0) {
            if (t)
                t->TraceF(kMethod, L"-");
            return 0;
        }

        // Scaling, nearest neighbour, to the family's pixels; a picture of
        // that size already is taken as it is. Its dark pixels become dots.
        ZoomHandles zoom;
        BitRows picture{image + HALFTONE_HEADER_BYTES, oneBitStride(imageWidth), Wpx, Hpx};
        if (Wpx != imageWidth || Hpx != imageHeight || Wpx <= 0) {
            int rc = BitmapLoadFromMemoryChecked(&zoom.source, const_cast<unsigned char*>(image),
                                                 static_cast<size_t>(size));
            if (rc == 0)
                rc = BitmapNew(&zoom.target, Wpx, Hpx, 1);
            if (rc == 0)
                rc = ImageZoom(&zoom.source, &zoom.target, 3);
            if (rc != 0)
                throw new MOposException(106, "Failure of Windows GDI API (%d)", errno);
            picture.bits = zoom.target.image_data;
            picture.stride = oneBitStride(Wpx);
        }
        std::vector<unsigned char> turned;
        if (turn) {
            if (t)
                t->TraceF(kMethod, L"  Rotate 180");
            turned = halfTurn(picture);
            picture.bits = turned.data();
        }

        // Print rows from the top of the picture, i.e. from the last stored row.
        PrintRows.clear();
        if (isRaster()) {
            MBufClassRef<MByteBuffer> record = makeRowRecord(0, Hpx, SizePerRow);
            packRaster(picture, record->getBuffer() + 5, offsetPx, BytesWide);
            PrintRows.push_back(record);
        } else {
            // Band families: one record per band, the last one holding the
            // rest; downloaded families: one record of every row.
            for (int b = 0, row = 0; row < Hpx; ++b, row += DotsPerRow) {
                const int rows = Hpx - row < DotsPerRow ? Hpx - row : DotsPerRow;
                MBufClassRef<MByteBuffer> record =
                    makeRowRecord(isBand() ? b : 0, isBand() ? rows : Hpx, SizePerRow);
                unsigned char* dst = record->getBuffer() + 5 + static_cast<size_t>(BytesPerColumn) * offsetPx;
                packColumns(picture, row, rows, dst, BytesPerColumn);
                PrintRows.push_back(record);
            }
        }
        if (t)
            t->TraceF(kMethod, L"-");
        return 1;
    } catch (mutil::MException* e) {
        if (t)
            t->TraceF(kMethod, L"*Failed %s", e->what());
        throw;
    }
}

int MPrinterBitmap::buildBitmap(const std::wstring& fileName, int width, int alignment, MDib* dib)
{
    mutil::MTrace* t = Tracer.ptr();
    mutil::MFormat(Description, L"File %ls, Width %d, Alignment %d", fileName.c_str(), width, alignment);
    if (t)
        t->TraceF(kMethod, L"+%ls", Description.c_str());
    if (width <= 0 && width != -11)
        throw new MOposException(106, "Invalid width (negative)");
    FlashNumber = -1;

    const std::wstring prefix = fileName.substr(0, 5);
    if (mutil::EqualNoCase(prefix, L"flash") || mutil::EqualNoCase(prefix, L"nvram")) {
        const ModelInfo* model = Owner ? Owner->model() : nullptr;
        if (!model || !model->bitmapInfo.flashSupported)
            throw new MOposException(106, "Flash printing not supported");
        FlashMode = 0;
        const std::wstring rest = fileName.substr(5);
        const size_t comma = rest.find(L',');
        const std::wstring number = rest.substr(0, comma);
        std::string narrow(number.begin(), number.end());
        int value = 0;
        if (!mutil::MConvert(number, value, mutil::MCONVERT_HEXPREFIX))
            throw new MOposException(106, "Invalid flash number (%s)", narrow.c_str());
        FlashNumber = value;
        if (t)
            t->TraceF(kMethod, L"  Flash bitmap %d", FlashNumber);
        if (comma != std::wstring::npos) {
            const std::wstring modeText = rest.substr(comma + 1);
            int mode = 0;
            if (!mutil::MConvert(modeText, mode, mutil::MCONVERT_HEXPREFIX) || mode < 0 || mode > 3) {
                std::string m(modeText.begin(), modeText.end());
                throw new MOposException(106, "Invalid flash mode (%s)", m.c_str());
            }
            FlashMode = mode;
            if (t)
                t->TraceF(kMethod, L"  Flash mode %d", FlashMode);
        }
        return 1;
    }

    // A BMP file: its bytes go the road of an image in memory.
    std::string utf8;
    if (!HalftonedImage::toUtf8(fileName, utf8))
        throw new MOposException(109, "Bitmap not found");
    std::vector<unsigned char> bytes;
    if (FILE* f = std::fopen(utf8.c_str(), "re")) {
        unsigned char chunk[65536];
        size_t n = 0;
        while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0 && bytes.size() <= HalftonedImage::MaxBytes)
            bytes.insert(bytes.end(), chunk, chunk + n);
        std::fclose(f);
    }
    if (bytes.empty() || bytes.size() > HalftonedImage::MaxBytes)
        throw new MOposException(109, "Bitmap not found");
    return buildBitmap(bytes.data(), static_cast<int>(bytes.size()), width, alignment, dib);
}
