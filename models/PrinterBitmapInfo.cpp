#include "PrinterBitmapInfo.h"

#include "ModelBitmap.h"

const int PrinterBitmapInfo::s_Low[8] = {2, 1, 2, 20, 4, 20, 0, -1};
const int PrinterBitmapInfo::s_High[8] = {2, 1, 3, 20, 5, 20, 1, -1};

void PrinterBitmapInfo::addStandardFamilies(int w)
{
    lowTable = s_Low;
    highTable = s_High;
    families.push_back(new PBIData(34, 3, 2, 2, -1, w / 2, 2040, 12288, PBICF_DownloadedBitImage_Line,
                                   PBICF_DownloadedBitImage_Print));
    families.push_back(new PBIData(35, 0, 1, 1, -1, w, 2040, 12288, PBICF_DownloadedBitImage_Line,
                                   PBICF_DownloadedBitImage_Print));
    families.push_back(new PBIData(64, 3, 2, 2, -1, w / 2, 65535, 8192, PBICF_PrintRasterBitImage_Line,
                                   PBICF_PrintRasterBitImage_Print));
    families.push_back(new PBIData(65, 0, 1, 1, -1, w, 65535, 8192, PBICF_PrintRasterBitImage_Line,
                                   PBICF_PrintRasterBitImage_Print));
    families.push_back(new PBIData(16, 0, 2, 3, 8, w / 2, -1, -1, PBICF_SelectBitImageMode_Line,
                                   PBICF_SelectBitImageMode_Print));
    families.push_back(new PBIData(17, 33, 1, 1, 24, w, -1, -1, PBICF_SelectBitImageMode_Line,
                                   PBICF_SelectBitImageMode_Print));
}
