/*
 * Writes and recognises the placeholder buffers that stand for bitmaps in a print request, and
 * lets go of a request's contents once it is printed.
 */
#include "PrintData.h"

const unsigned char PrintData::BitmapHeader[5] = {0x00, 0x42, 0x4D, 0x00, 0x04};

PrintData::PrintData() : settingsChanged(0), outputID(-1) {}

PrintData::~PrintData()
{
    error.Release();
    settings.Release();
    bitmaps.clear();
    data.clear();
}

bool PrintData::isPlaceholder(const mutil::MByteBuffer& buffer)
{
    // The length test comes first so the four reads stay inside the buffer; the fifth header byte,
    // 04, is not compared.
    if (buffer.length() < PDABitmapSize)
        return false;
    const unsigned char* b = buffer.getConstBuffer();
    return b[0] == BitmapHeader[0] && b[1] == BitmapHeader[1] && b[2] == BitmapHeader[2] && b[3] == BitmapHeader[3];
}

void PrintData::appendPlaceholder(mutil::MByteBuffer& buffer, int position, int slot)
{
    // Position 2 with slot 1 appends seven bytes: 00 42 4D 00 04 02 01.
    buffer.append(BitmapHeader, PDABitmapSize);
    buffer.append(static_cast<unsigned char>(position & 0xFF));
    buffer.append(static_cast<unsigned char>(slot));
}

void PrintData::releasePrinted()
{
    for (mutil::MBufClassRef<mutil::MByteBuffer>& buffer : data) {
        if (buffer.IsSet())
            buffer->clear();
        buffer.Release();
    }
    data.clear();
    for (mutil::MClassRef<MPrinterBitmap>& bitmap : bitmaps) {
        // A stored bitmap keeps its rows, since it can be printed again; the others are emptied
        // even where another handle still refers to them.
        if (bitmap.IsSet() && !bitmap->Stored) {
            for (mutil::MBufClassRef<mutil::MByteBuffer>& row : bitmap->PrintRows) {
                if (row.IsSet())
                    row->clear();
            }
        }
    }
    bitmaps.clear();
    // Only the handle goes: the buffer is the service's current settings,
    // which later requests and a retry must still be able to send.
    settings.Release();
}
