#pragma once

#include <string>

namespace mutil {

// Event types as the host knows them.
enum {
    EVT_DATA = 1,
    EVT_ERROR = 2,
    EVT_OUTPUT_COMPLETE = 4,
    EVT_STATUS_UPDATE = 8,
};

// Error loci and responses of error events.
enum {
    JPOS_EL_OUTPUT = 1,
    JPOS_EL_INPUT = 2,
    JPOS_EL_INPUT_DATA = 3,
    JPOS_ER_RETRY = 11,
    JPOS_ER_CLEAR = 12,
    JPOS_ER_CONTINUEINPUT = 13,
};

// A queued event record. The event queue owns a record from AddEvent on
// and lets go of it only through DeleteEvent, so a subclass may outlive the
// queue (or wake a waiter) instead of being deleted.
class MOposEvent {
public:
    MOposEvent() = default;
    virtual ~MOposEvent();
    MOposEvent(const MOposEvent&) = delete;
    MOposEvent& operator=(const MOposEvent&) = delete;

    virtual int EventType() = 0;
    virtual std::wstring ToString() = 0;
    virtual void DeleteEvent();
};

} // namespace mutil
