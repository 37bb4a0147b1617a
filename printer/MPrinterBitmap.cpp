/*
 * Sets up and copies printer bitmaps and starts their print-row records. A new bitmap has no
 * geometry yet; buildBitmap works it out, then has makeRowRecord write each five-byte header and
 * packs the dots in behind it.
 */
#include "MPrinterBitmap.h"

#include "OposPrinter.h"

using mutil::MBufClassRef;
using mutil::MByteBuffer;

std::atomic<int> MPrinterBitmap::cookieCounter{0};

MPrinterBitmap::MPrinterBitmap(const OposPrinter* owner, const PBIData* family)
    : Stored(0), FlashNumber(0), FlashMode(0), BitsWide(0), BytesWide(0), DotsPerRow(0), BytesPerColumn(0),
      SizePerRow(0), Cookie(0), Owner(owner), Family(family)
{
    if (owner)
        Tracer = owner->getTracer();
    if (Tracer.IsSet())
        Tracer->TraceF(L"Bitmap.Constructor", L"*");
    // fetch_add returns the old count, hence the + 1; being atomic, it gives bitmaps constructed
    // on different threads different numbers.
    Cookie = cookieCounter.fetch_add(1) + 1;
}

MPrinterBitmap::MPrinterBitmap(const MPrinterBitmap& other)
    : mutil::MClassBase(), Stored(other.Stored), FlashNumber(other.FlashNumber), FlashMode(other.FlashMode),
      BitsWide(other.BitsWide), BytesWide(other.BytesWide), DotsPerRow(other.DotsPerRow),
      BytesPerColumn(other.BytesPerColumn), SizePerRow(other.SizePerRow), PrintRows(other.PrintRows),
      Cookie(other.Cookie), Owner(other.Owner), Family(other.Family), Description(other.Description),
      Tracer(other.Tracer)
{
}

MPrinterBitmap::~MPrinterBitmap()
{
    PrintRows.clear();
    Tracer.Release();
}

MBufClassRef<MByteBuffer> MPrinterBitmap::makeRowRecord(int rowIndex, int rows, int sizePerRow)
{
    MBufClassRef<MByteBuffer> r(new MByteBuffer());
    MByteBuffer& b = r.ref();
    // Row index 300 is stored as 2C 01, while a count of 300 rows keeps only 44 in its single
    // byte.
    b.append(static_cast<unsigned char>(rowIndex & 0xFF));
    b.append(static_cast<unsigned char>((rowIndex >> 8) & 0xFF));
    b.append(static_cast<unsigned char>(1));
    b.append(static_cast<unsigned char>(0));
    b.append(static_cast<unsigned char>(rows & 0xFF));
    // The zeros matter: the packing code only ORs dark dots in and never clears a bit.
    b.append(static_cast<unsigned char>(0), sizePerRow);
    return r;
}
