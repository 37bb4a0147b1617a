#include "BmpHalftoneProcFun.h"

BmpHalftoneProcFun::BmpHalftoneProcFun()
    : contrastMin(-255),
      contrastMax(255),
      brightnessMin(-255),
      brightnessMax(255),
      thresholdMin(0),
      thresholdMax(255),
      methodList(L"3:Error diffuse,2:Bayer M4 Algo,1:BayerM3,0:Threshold")
{
}

BmpHalftoneProcFun* BmpHalftoneProcFun::instance()
{
    // Never destroyed: models made before any static teardown keep the pointer.
    static BmpHalftoneProcFun* const s_instance = new BmpHalftoneProcFun();
    return s_instance;
}
