#pragma once

#include <vector>

#include "MBufClassRef.h"
#include "MByteBuffer.h"
#include "MClassBase.h"
#include "MClassRef.h"
#include "MOposException.h"
#include "MPrinterBitmap.h"

// One parsed print request: its byte buffers in output order (commands,
// text and bitmap placeholders, each placeholder a buffer of its own) and
// the bitmaps the placeholders refer to, in placeholder order. Shared
// between the host thread and the output thread through MClassRef.
class PrintData : public mutil::MClassBase {
public:
    PrintData();
    ~PrintData();

    // Placeholder: marker 00 42 4D 00, the byte 04, the position in
    // bitmaps, the stored-bitmap slot.
    static const unsigned char BitmapHeader[5];
    static const int PDABitmapSize = 5;
    static const int PDABitmapNumber = 4;

    // True for a buffer that stands for a bitmap.
    static bool isPlaceholder(const mutil::MByteBuffer& buffer);
    // A placeholder into buffer: position in bitmaps, stored-bitmap slot.
    static void appendPlaceholder(mutil::MByteBuffer& buffer, int position, int slot);

    // Drops what a printed request holds; the shared settings stay intact.
    void releasePrinted();

    std::vector<mutil::MBufClassRef<mutil::MByteBuffer>> data;
    std::vector<mutil::MClassRef<MPrinterBitmap>> bitmaps;
    // Printer settings attached when the request is printed or queued.
    mutil::MBufClassRef<mutil::MByteBuffer> settings;
    int settingsChanged;
    int outputID;
    // Failure of the last attempt to print the request.
    mutil::MClassRef<mutil::MOposException> error;
};
