#pragma once

#include <deque>
#include <functional>
#include <mutex>

#include "MException.h"
#include "MForcedUnwind.h"
#include "MThread.h"

// A thread of its own for the work a host thread must not do where it is:
// destroying a service object released from inside one of its callbacks,
// which waits for that callback's thread. The thread runs while there is
// work and ends when there is none.
class ServiceReaper {
public:
    // Runs work on the reaper's thread, after the work handed over before.
    // Never throws; work that throws is dropped.
    static void run(std::function<void()> work) noexcept;
    // Runs work and drops its failure, as the reaper does with its work; a
    // thread the host ends passes through.
    template <class Work>
    UPOS_PASSES_FORCED_UNWIND static void shielded(Work&& work);

private:
    ServiceReaper();
    void add(std::function<void()> work);
    unsigned long Body(void*);

    std::mutex m_lock;
    std::deque<std::function<void()>> m_work;
    // Whether a body has been started that has not yet found the queue empty.
    bool m_busy = false;
    mutil::MThread<ServiceReaper> m_thread;
};

template <class Work>
UPOS_PASSES_FORCED_UNWIND void ServiceReaper::shielded(Work&& work)
{
    try {
        work();
    } catch (abi::__forced_unwind&) {
        throw;
    } catch (mutil::MException* e) {
        delete e;
    } catch (...) {
    }
}
