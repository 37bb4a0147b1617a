#include "ServiceReaper.h"

#include <utility>

#include "MException.h"
#include "MForcedUnwind.h"

ServiceReaper::ServiceReaper() : m_thread(0) {}

void ServiceReaper::run(std::function<void()> work) noexcept
{
    try {
        // Never destroyed: a process that ends while work is under way must
        // not wait for it in a static destructor.
        static ServiceReaper* reaper = new ServiceReaper();
        reaper->add(std::move(work));
    } catch (mutil::MException* e) {
        delete e;
    } catch (...) {
    }
}

void ServiceReaper::add(std::function<void()> work)
{
    {
        std::lock_guard<std::mutex> g(m_lock);
        m_work.push_back(std::move(work));
        if (m_busy)
            return;
        m_busy = true;
    }
    // The body that last found the queue empty is on its way out; Start
    // waits for it.
    if (!m_thread.Start(this, &ServiceReaper::Body, nullptr, 1)) {
        std::lock_guard<std::mutex> g(m_lock);
        m_busy = false;  // the work waits for the next hand-over
    }
}

UPOS_PASSES_FORCED_UNWIND unsigned long ServiceReaper::Body(void*)
{
    for (;;) {
        std::function<void()> work;
        {
            std::lock_guard<std::mutex> g(m_lock);
            if (m_work.empty()) {
                m_busy = false;
                return 0;
            }
            work = std::move(m_work.front());
            m_work.pop_front();
        }
        shielded(work);
    }
}
