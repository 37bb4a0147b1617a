/*
 * Builds the Idle event, whose disposal clears the given flag, if any, then deletes the event.
 */
#include "OposPrinterStatusEvent_Idle.h"

OposPrinterStatusEvent_Idle::OposPrinterStatusEvent_Idle(std::atomic<int>* flagWhenIdle)
    : mutil::MOposStatusEvent(IdleValue), m_flagWhenIdle(flagWhenIdle)
{
}

void OposPrinterStatusEvent_Idle::DeleteEvent()
{
    if (m_flagWhenIdle)
        *m_flagWhenIdle = 0;
    delete this;
}
