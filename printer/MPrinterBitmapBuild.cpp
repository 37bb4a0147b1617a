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

// Scaled heights above this are refused as a family limit (the raster
// family's own limit), before anything is allocated for them.
const double kMaxPixelRows = 65535;

int GetBit(unsigned char byte, int n) { return (byte >> n) & 1; }

// Dark: red + green + blue of the 5-bit fields at most 48 of 93.
bool dark(const unsigned char* word)
{
    const unsigned v = static_cast<unsigned>(word[0]) | (static_cast<unsigned>(word[1]) << 8);
    return ((v >> 10) & 31) + ((v >> 5) & 31) + (v & 31) <= 48;
}

int SetScanLineBits(const unsigned char* src, int count, unsigned char* dst, unsigned char mask, int stride)
{
    for (int x = 0; x < count; ++x, src += 2, dst += stride) {
        if (dark(src))
            *dst |= mask;
    }
    return 1;
}

void SetScanLineRasterBits(const unsigned char* src, int count, unsigned char* dst, unsigned char mask)
{
    for (int x = 0; x < count; ++x, src += 2) {
        if (dark(src))
            *dst |= mask;
        mask >>= 1;
        if (!mask) {
            mask = 0x80;
            ++dst;
        }
    }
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
        const ModelInfo& model = *printer.model;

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
        if (W > printer.lineWidthDots)
            throw new MOposException(114, 206, "Bitmap width > line width");

        // The print line of RecLineChars characters sits in the middle of
        // the font's full line.
        const int cw = printer.charWidthDots;
        const int margin = cw * ((printer.fontLineChars - printer.RecLineChars) / 2);
        int offset = 0;
        if (alignment >= 0) {
            if (static_cast<int64_t>(printer.RecLineChars) * cw < static_cast<int64_t>(alignment) + W)
                throw new MOposException(106, "Alignment + bitmap > line width");
            offset = alignment + margin;
        } else if (alignment == -1) {
            offset = margin;
        } else if (alignment == -2) {
            offset = (cw * printer.fontLineChars - W) / 2;
        } else if (alignment == -3) {
            offset = cw * (printer.RecLineChars + (printer.fontLineChars - printer.RecLineChars) / 2) - W;
        } else {
            throw new MOposException(106, "\"Alignment\" parameter is invalid");
        }
        // A picture wider than the room left of it starts at the edge:
        // nothing may land in front of the print row.
        if (offset < 0)
            offset = 0;
        const bool turn = printer.upsideDown && !printer.sideways;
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
        if (!printer.sideways && t)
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
        // that size already is taken as it is.
        std::vector<unsigned char> words(static_cast<size_t>(Wpx) * static_cast<size_t>(Hpx) * 2, 0);
        if (Wpx == imageWidth && Hpx == imageHeight && Wpx > 0) {
            BW2Word(words.data(), const_cast<unsigned char*>(image) + HALFTONE_HEADER_BYTES, Wpx, Hpx);
        } else {
            ZoomHandles zoom;
            int rc = BitmapLoadFromMemoryChecked(&zoom.source, const_cast<unsigned char*>(image), static_cast<size_t>(size));
            if (rc == 0)
                rc = BitmapNew(&zoom.target, Wpx, Hpx, 1);
            if (rc == 0)
                rc = ImageZoom(&zoom.source, &zoom.target, 3);
            if (rc != 0)
                throw new MOposException(106, "Failure of Windows GDI API (%d)", errno);
            BW2Word(words.data(), zoom.target.image_data, Wpx, Hpx);
        }

        const size_t rowBytes = static_cast<size_t>(Wpx) * 2;
        if (turn) {
            if (t)
                t->TraceF(kMethod, L"  Rotate 180");
            // Stored row r becomes row Hpx - 1 - r, its pixels reversed.
            std::vector<unsigned char> turned(words.size());
            for (int r = 0; r < Hpx; ++r) {
                const unsigned char* from = words.data() + rowBytes * static_cast<size_t>(r);
                unsigned char* to = turned.data() + rowBytes * static_cast<size_t>(Hpx - 1 - r);
                for (int x = 0; x < Wpx; ++x) {
                    to[2 * (Wpx - 1 - x)] = from[2 * x];
                    to[2 * (Wpx - 1 - x) + 1] = from[2 * x + 1];
                }
            }
            words.swap(turned);
        }

        // Print rows from the top of the picture, i.e. from the last stored row.
        PrintRows.clear();
        auto storedRow = [&](int fromTop) {
            return words.data() + rowBytes * static_cast<size_t>(Hpx - 1 - fromTop);
        };
        if (isRaster()) {
            MBufClassRef<MByteBuffer> record = makeRowRecord(0, Hpx, SizePerRow);
            unsigned char* base = record->getBuffer();
            size_t dst = 5 + static_cast<size_t>(offsetPx / 8);
            const unsigned char mask = static_cast<unsigned char>(0x80 >> (offsetPx % 8));
            for (int r = 0; r < Hpx; ++r, dst += static_cast<size_t>(BytesWide))
                SetScanLineRasterBits(storedRow(r), Wpx, base + dst, mask);
            PrintRows.push_back(record);
        } else {
            // Band families: one record per band, the last one holding
            // the rest; downloaded families: one record of every row.
            for (int b = 0, row = 0; row < Hpx; ++b) {
                const int rows = Hpx - row < DotsPerRow ? Hpx - row : DotsPerRow;
                MBufClassRef<MByteBuffer> record = makeRowRecord(isBand() ? b : 0, isBand() ? rows : Hpx, SizePerRow);
                unsigned char* base = record->getBuffer();
                size_t dst = 5 + static_cast<size_t>(BytesPerColumn) * static_cast<size_t>(offsetPx);
                unsigned char mask = 0x80;
                for (int k = 0; k < rows; ++k, ++row) {
                    SetScanLineBits(storedRow(row), Wpx, base + dst, mask, BytesPerColumn);
                    mask >>= 1;
                    if (!mask) {
                        mask = 0x80;
                        ++dst;
                    }
                }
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
        const ModelInfo* model = Owner ? Owner->model : nullptr;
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
