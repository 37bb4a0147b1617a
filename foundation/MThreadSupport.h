#pragma once

#include <exception>

namespace mutil {

class MTrace;

// The non-template part of the worker-thread template: what a thread
// reports about itself when it has no owner left to tell. The tracer may
// be null; the report is then only counted.
class MThreadSupport {
public:
    // A body ended by an exception; e is null when it was not a standard one.
    static void BodyFailed(MTrace* tracer, std::exception* e);
    // A destructor's bounded stop ran out while the body still runs.
    static void DidNotStop(MTrace* tracer, unsigned long ms);
    // Number of BodyFailed reports so far in this process.
    static unsigned long FailureCount();
};

} // namespace mutil
