#pragma once

#include "MOposStatusEvent.h"

class OposPrinter;

// The one-shot Idle status update (1001) that FlagWhenIdle asks for. Both
// queuing and disposal clear the printer's FlagWhenIdle, so a host that
// reads the flag after the event sees it false.
class OposPrinterStatusEvent_Idle : public mutil::MOposStatusEvent {
public:
    static const int IdleValue = 1001;

    explicit OposPrinterStatusEvent_Idle(OposPrinter* printer);

    void DeleteEvent() override;

    OposPrinter* printer; // not owned
};
