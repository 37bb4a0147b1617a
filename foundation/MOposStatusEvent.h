#pragma once

#include "MOposEvent.h"

namespace mutil {

// Status update: the value goes to the host's status callback.
class MOposStatusEvent : public MOposEvent {
public:
    explicit MOposStatusEvent(int data) : data(data) {}

    int EventType() override { return EVT_STATUS_UPDATE; }
    std::wstring ToString() override;

    int data;
};

} // namespace mutil
