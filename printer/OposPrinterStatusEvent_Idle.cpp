#include "OposPrinterStatusEvent_Idle.h"

#include "OposPrinter.h"

OposPrinterStatusEvent_Idle::OposPrinterStatusEvent_Idle(OposPrinter* printer)
    : mutil::MOposStatusEvent(IdleValue), printer(printer)
{
}

void OposPrinterStatusEvent_Idle::DeleteEvent()
{
    if (printer)
        printer->FlagWhenIdle = 0;
    delete this;
}
