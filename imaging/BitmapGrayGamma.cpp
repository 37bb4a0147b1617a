// Gamma correction of 8-bit rows in place, the gamma chosen by the mean
// grey level.

#include "GreyGamma.h"
#include "MExport.h"
#include "api/uposimage.h"

UPOS_EXPORT int BitmapGrayGamma(unsigned char* rows, int width, int height) noexcept
{
    if (!rows || width < 1 || height < 1)
        return 1;
    imaging::correctGamma(rows, width, height, {0.4, 0.6, 1.0});
    return 0;
}

UPOS_EXPORT int BitmapGrayGammaII(unsigned char* rows, int width, int height) noexcept
{
    if (!rows || width < 1 || height < 1)
        return 1;
    imaging::correctGamma(rows, width, height, {0.3, g_Gray_gma, 0.6});
    return 0;
}
