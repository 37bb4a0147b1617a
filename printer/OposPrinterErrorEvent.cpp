#include "OposPrinterErrorEvent.h"

OposPrinterErrorEvent::OposPrinterErrorEvent(long resultCode, long resultCodeExtended, long errorLocus)
    : mutil::MOposErrorEvent(resultCode, resultCodeExtended, errorLocus)
{
}

void OposPrinterErrorEvent::DeleteEvent()
{
    delivered.SetEvent();
}
