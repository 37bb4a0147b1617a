#pragma once

#include "MOposEvent.h"

namespace mutil {

// Output complete: the output ID goes to the host's output-complete callback.
class MOposOutputCompleteEvent : public MOposEvent {
public:
    explicit MOposOutputCompleteEvent(long id) : outputID(id) {}

    int EventType() override { return EVT_OUTPUT_COMPLETE; }
    std::wstring ToString() override;

    long outputID;
};

} // namespace mutil
