#pragma once

#include "MEvent.h"
#include "MOposErrorEvent.h"

// The error event of the asynchronous output thread. The thread owns the
// record and waits on delivered; the event queue hands it back through
// DeleteEvent (after the host answered, or when the queue is cleared), which
// only signals and leaves the record to its owner.
class OposPrinterErrorEvent : public mutil::MOposErrorEvent {
public:
    OposPrinterErrorEvent(long resultCode, long resultCodeExtended, long errorLocus);

    void DeleteEvent() override;

    mutil::MEvent delivered;
};
