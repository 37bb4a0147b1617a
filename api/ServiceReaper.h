#pragma once

#include <deque>
#include <functional>
#include <mutex>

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
