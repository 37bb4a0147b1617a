#include "PBIData.h"

PBIData::PBIData(int type_, int mode_, int xScale_, int yScale_, int bandDots_, int maxWidth_,
                 int maxHeight_, int maxSize_, PBIBuilderFn lineFn_, PBIBuilderFn printFn_)
    : type(static_cast<uint8_t>(type_)),
      mode(static_cast<uint8_t>(mode_)),
      xScale(static_cast<uint8_t>(xScale_)),
      yScale(static_cast<uint8_t>(yScale_)),
      bandDots(static_cast<int8_t>(bandDots_)),
      maxWidth(maxWidth_),
      maxHeight(maxHeight_),
      maxSize(maxSize_),
      lineFn(lineFn_),
      printFn(printFn_)
{
}
