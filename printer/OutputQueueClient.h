#pragma once

#include <string>

#include "MBufClassRef.h"
#include "MByteBuffer.h"

class PrintData;

namespace mutil {
class MOposException;
}

// What the output queue needs of the service it prints for. The output
// thread calls all of it, with no lock of the queue held.
class OutputQueueClient {
public:
    virtual ~OutputQueueClient() = default;

    // Writes one queued request; its failure is left in request.error or
    // thrown.
    virtual void printQueued(PrintData& request) = 0;
    // The printer's acknowledgement of everything written; a new exception
    // (the caller owns it) or null.
    virtual mutil::MOposException* acknowledgeOutput() = 0;
    // Requests written before an acknowledgement is asked for.
    virtual int outputBlockSize() = 0;
    // Drops what the printer still holds of the requests written.
    virtual void dropPrinterBuffer() = 0;
    // The result codes as the trace and ErrorString show them.
    virtual std::wstring resultText(int resultCode, int resultCodeExtended) = 0;
    // The host answered an error with clear: what ClearOutput does.
    virtual void clearForHost() = 0;
    // The printer settings, freshly built, for a retry.
    virtual mutil::MBufClassRef<mutil::MByteBuffer> retrySettings() = 0;
};
