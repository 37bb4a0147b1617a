#pragma once

#include "MOposEvent.h"

namespace mutil {

// Error event. The host's error callback gets the address of errorResponse
// and may change it; the record keeps the final answer for whoever reads
// it after the delivery. The response is a long because the host writes a
// long through that address.
class MOposErrorEvent : public MOposEvent {
public:
    MOposErrorEvent(long rc, long ext, long locus)
        : resultCode(rc), resultCodeExtended(ext), errorLocus(locus), errorResponse(JPOS_ER_CLEAR) {}

    int EventType() override { return EVT_ERROR; }
    std::wstring ToString() override;

    long resultCode;
    long resultCodeExtended;
    long errorLocus;
    long errorResponse;
};

} // namespace mutil
