#include "MThreadSupport.h"

#include <atomic>

namespace mutil {

namespace {
std::atomic<unsigned long> g_failures{0};
}

void MThreadSupport::BodyFailed(const char* what)
{
    g_failures.fetch_add(1, std::memory_order_relaxed);
    // TRACE HOOK: written to the trace at SEVERE once the trace writer exists.
    (void)what;
}

void MThreadSupport::DidNotStop()
{
    // TRACE HOOK: written to the trace at SEVERE once the trace writer exists.
}

unsigned long MThreadSupport::FailureCount()
{
    return g_failures.load(std::memory_order_relaxed);
}

} // namespace mutil
