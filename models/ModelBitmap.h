#pragma once

// Bit-image command builders and print-mode size accessors shared by all
// models.

#include "MBufClassRef.h"
#include "MByteBuffer.h"
#include "PBIData.h"
#include "PrinterBitmapInfo.h"

int BitsToBytes(int bits);

// Raster image: ESC { 0, GS v 0 m xL xH yL yH; returns the data bytes that follow.
int PBICF_PrintRasterBitImage_Line(mutil::MBufClassRef<mutil::MByteBuffer>& buffer, int m, int width, int height);
int PBICF_PrintRasterBitImage_Print(mutil::MBufClassRef<mutil::MByteBuffer>& buffer, int m, int width, int height);
// Downloaded image: ESC { 0, GS * x y; printed by ESC { 0, GS / m.
int PBICF_DownloadedBitImage_Line(mutil::MBufClassRef<mutil::MByteBuffer>& buffer, int m, int width, int height);
int PBICF_DownloadedBitImage_Print(mutil::MBufClassRef<mutil::MByteBuffer>& buffer, int m, int width, int height);
// Column bands: ESC { 0, ESC * m nL nH; each band is followed by ESC J.
int PBICF_SelectBitImageMode_Line(mutil::MBufClassRef<mutil::MByteBuffer>& buffer, int m, int width, int height);
int PBICF_SelectBitImageMode_Print(mutil::MBufClassRef<mutil::MByteBuffer>& buffer, int m, int width, int height);

// Character height and width multipliers held in bits 16-19 and 20-23 of a
// print-mode word (stored as multiplier - 1).
int PMODE_GetHeight(int printMode);
int PMODE_GetWidth(int printMode);
