#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "MBufClassRef.h"
#include "MByteBuffer.h"
#include "MClassBase.h"
#include "MClassRef.h"
#include "MTrace.h"
#include "PBIData.h"

class OposPrinter;
class MDib;

// One bitmap made ready for one bit-image family of the current model:
// scaled, aligned and thresholded, cut into print rows. Held only through
// MClassRef<MPrinterBitmap> (stored-bitmap slots, PrintData, locals).
//
// Print-row record: SizePerRow + 5 bytes. Bytes 0-1 the row index (16-bit,
// low first; 0 for downloaded and raster families), 2 the byte 1, 3 the
// byte 0, 4 the pixel rows covered (low eight bits), then the image bytes.
class MPrinterBitmap : public mutil::MClassBase {
public:
    MPrinterBitmap(const OposPrinter* owner, const PBIData* family);
    // Keeps the cookie and shares the print-row buffers.
    MPrinterBitmap(const MPrinterBitmap& other);
    MPrinterBitmap& operator=(const MPrinterBitmap&) = delete;
    ~MPrinterBitmap();

    // Filled by the bitmap building. image: a one-bit BMP file image (a set
    // bit white), only read; width in dots or -11 as is; alignment in dots
    // or -1, -2, -3; dib: the picture whose size counts, or null. 1 when
    // built, 0 when the family cannot take it; throws MOposException*.
    int buildBitmap(const unsigned char* image, int size, int width, int alignment, MDib* dib);
    // "flash<n>[,<mode>]" or "nvram..." names an image the printer holds;
    // any other name a one-bit BMP file.
    int buildBitmap(const std::wstring& fileName, int width, int alignment, MDib* dib);

    // Family kinds by command id.
    bool isBand() const { return Family && (Family->type & PBIData::TYPE_COLUMN) != 0; }
    bool isDownloaded() const { return Family && (Family->type & PBIData::TYPE_DOWNLOADED) != 0; }
    bool isRaster() const { return Family && (Family->type & PBIData::TYPE_RASTER) != 0; }

    // A print-row record with its header written and the image bytes 0.
    static mutil::MBufClassRef<mutil::MByteBuffer> makeRowRecord(int rowIndex, int rows, int sizePerRow);

    // Cookies handed out so far in the process; the first bitmap gets 1.
    static std::atomic<int> cookieCounter;

    int Stored;
    int FlashNumber;
    int FlashMode;
    int BitsWide;
    int BytesWide;
    int DotsPerRow;
    int BytesPerColumn;
    int SizePerRow;
    std::vector<mutil::MBufClassRef<mutil::MByteBuffer>> PrintRows;
    int Cookie;
    const OposPrinter* Owner;
    const PBIData* Family;
    std::wstring Description;
    mutil::MClassRef<mutil::MTrace> Tracer;
};

// A one-bit image (BMP rows, a set bit white) as the word image: 0x7FFF
// white and 0x0000 black per pixel, little-endian, rows one after another.
void BW2Word(unsigned char* dst, unsigned char* src, int width, int height);
