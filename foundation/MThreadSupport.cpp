/*
 * Counts and traces the failures of worker threads. The counter is the only shared state; it is
 * atomic because several threads may fail at the same moment.
 */
#include "MThreadSupport.h"

#include <atomic>

#include "MTrace.h"

namespace mutil {

namespace {
std::atomic<unsigned long> g_failures{0};
}

void MThreadSupport::BodyFailed(MTrace* tracer, std::exception* e)
{
    // Counted before the tracer is looked at, so a failure without a tracer still shows in
    // FailureCount.
    g_failures.fetch_add(1, std::memory_order_relaxed);
    if (!tracer)
        return;
    if (e)
        tracer->Trace(L"MThread.Run", TLevel::SEVERE, e, L"*Body ended by an exception");
    else
        tracer->Trace(L"MThread.Run", TLevel::SEVERE, L"*Body ended by an unknown exception");
}

void MThreadSupport::DidNotStop(MTrace* tracer, unsigned long ms)
{
    if (tracer)
        tracer->Trace(L"MThread.Stop", TLevel::SEVERE, L"*Thread did not stop within %lu ms; waiting for it to end",
                      ms);
}

unsigned long MThreadSupport::FailureCount()
{
    return g_failures.load(std::memory_order_relaxed);
}

} // namespace mutil
