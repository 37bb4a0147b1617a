#pragma once

namespace mutil {

// The non-template part of the worker-thread template: what a thread
// reports about itself when it has no owner left to tell.
class MThreadSupport {
public:
    // A body ended by an exception; what is its text (never null).
    static void BodyFailed(const char* what);
    // A destructor's bounded stop ran out while the body still runs.
    static void DidNotStop();
    // Number of BodyFailed reports so far in this process.
    static unsigned long FailureCount();
};

} // namespace mutil
