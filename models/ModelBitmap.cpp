/*
 * Builds the ESC/POS commands around a bit image, in pairs of functions with one signature. Each
 * appends to the caller's buffer and creates it first when it is not set. The function sent before
 * the image data returns how many data bytes have to follow its header; its partner, for after the
 * data, returns 0.
 */
#include "ModelBitmap.h"

using mutil::MBufClassRef;
using mutil::MByteBuffer;

// Rounds up: 576 dots take 72 bytes, 577 take 73.
int BitsToBytes(int bits) { return (bits + 7) / 8; }

static MByteBuffer& ensure(MBufClassRef<MByteBuffer>& buffer)
{
    if (buffer.NotSet())
        buffer = new MByteBuffer();
    return buffer.ref();
}

// Upside-down printing would mirror the image rows.
static void cancelUpsideDown(MByteBuffer& b)
{
    b.append(0x1B);
    b.append(0x7B);
    b.append(0x00);
}

static void appendWord(MByteBuffer& b, int v)
{
    b.append(v & 0xFF);
    b.append((v >> 8) & 0xFF);
}

int PBICF_PrintRasterBitImage_Line(MBufClassRef<MByteBuffer>& buffer, int m, int width, int height)
{
    MByteBuffer& b = ensure(buffer);
    const int x = BitsToBytes(width);
    cancelUpsideDown(b);
    b.append(0x1D);
    b.append(0x76);
    b.append(0x30);
    b.append(m & 0xFF);
    appendWord(b, x);
    appendWord(b, height);
    return x * height;
}

int PBICF_PrintRasterBitImage_Print(MBufClassRef<MByteBuffer>& buffer, int, int, int)
{
    ensure(buffer);
    return 0;
}

int PBICF_DownloadedBitImage_Line(MBufClassRef<MByteBuffer>& buffer, int, int width, int height)
{
    MByteBuffer& b = ensure(buffer);
    const int x = BitsToBytes(width);
    const int y = BitsToBytes(height);
    cancelUpsideDown(b);
    b.append(0x1D);
    b.append(0x2A);
    b.append(x & 0xFF);
    b.append(y & 0xFF);
    // x and y count units of 8 dots: 80 by 24 dots give x = 10, y = 3 and 240 data bytes.
    return x * y * 8;
}

int PBICF_DownloadedBitImage_Print(MBufClassRef<MByteBuffer>& buffer, int m, int, int)
{
    MByteBuffer& b = ensure(buffer);
    cancelUpsideDown(b);
    b.append(0x1D);
    b.append(0x2F);
    b.append(m & 0xFF);
    return 0;
}

int PBICF_SelectBitImageMode_Line(MBufClassRef<MByteBuffer>& buffer, int m, int columns, int)
{
    MByteBuffer& b = ensure(buffer);
    cancelUpsideDown(b);
    b.append(0x1B);
    b.append(0x2A);
    b.append(m & 0xFF);
    appendWord(b, columns);
    // Mode 33 has columns 24 dots high, three bytes each: 100 columns announce 100 but need 300
    // data bytes.
    return m == 33 ? 3 * columns : columns;
}

int PBICF_SelectBitImageMode_Print(MBufClassRef<MByteBuffer>& buffer, int m, int, int rows)
{
    MByteBuffer& b = ensure(buffer);
    // 24 rows in mode 33 and 8 rows in another mode both feed 24.
    const int r = m == 33 ? rows : 3 * rows;
    b.append(0x1B);
    b.append(0x4A);
    b.append(r & 0xFF);
    return 0;
}

int PMODE_GetHeight(int printMode) { return ((printMode >> 16) & 0x0F) + 1; }

// 0x00210000 holds width 3 and height 2.
int PMODE_GetWidth(int printMode) { return ((printMode >> 20) & 0x0F) + 1; }
