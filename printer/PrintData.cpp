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
    if (buffer.length() < PDABitmapSize)
        return false;
    const unsigned char* b = buffer.getConstBuffer();
    return b[0] == BitmapHeader[0] && b[1] == BitmapHeader[1] && b[2] == BitmapHeader[2] && b[3] == BitmapHeader[3];
}
