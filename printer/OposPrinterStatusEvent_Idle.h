#pragma once

#include <atomic>

#include "MOposStatusEvent.h"

// The one-shot Idle status update (1001) that FlagWhenIdle asks for. Both
// queuing and disposal clear the FlagWhenIdle it is given, so a host that
// reads the flag after the event sees it false.
class OposPrinterStatusEvent_Idle : public mutil::MOposStatusEvent {
public:
    static const int IdleValue = 1001;

    explicit OposPrinterStatusEvent_Idle(std::atomic<int>* flagWhenIdle);

    void DeleteEvent() override;

private:
    std::atomic<int>* m_flagWhenIdle; // not owned
};
