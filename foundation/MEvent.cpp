#include "MEvent.h"

#include <cerrno>
#include <ctime>

#include "MCriticalException.h"
#include "MSynchDeadline.h"

namespace mutil {

namespace {

const int kLine = 77;

// Lets a thread that was just released run before its releaser polls again.
void settle()
{
    timespec ts{0, 10000};
    nanosleep(&ts, nullptr);
}

// Gives the mutex back also when the host ends the thread inside the wait:
// cancellation unwinds with the mutex taken again.
struct Unlocker {
    pthread_mutex_t* mutex;
    ~Unlocker() { pthread_mutex_unlock(mutex); }
};

} // namespace

MEvent::MEvent(const wchar_t*, _SECURITY_ATTRIBUTES*)
{
    if (!MSynchDeadline::InitCondition(&m_cond))
        throw new MCriticalException("MEvent", "cond Failed creation", kLine);
    if (pthread_mutex_init(&m_mutex, nullptr) != 0) {
        pthread_cond_destroy(&m_cond);
        throw new MCriticalException("MEvent", "Mutex Failed creation", kLine);
    }
}

MEvent::~MEvent()
{
    // Never throws: a failure here has no one left to report to.
    closeQuietly();
    pthread_mutex_destroy(&m_mutex);
}

bool MEvent::closeQuietly()
{
    pthread_mutex_lock(&m_mutex);
    bool ok = true;
    if (!m_closed) {
        m_closed = true;
        ok = pthread_cond_destroy(&m_cond) == 0;
    }
    pthread_mutex_unlock(&m_mutex);
    return ok;
}

void MEvent::CloseHandle()
{
    if (!closeQuietly())
        throw new MCriticalException("MEvent", "Failed destroy", kLine);
}

int MEvent::SetEvent()
{
    pthread_mutex_lock(&m_mutex);
    int r = 0;
    if (!m_closed) {
        m_signalled = 1;
        ++m_generation;
        r = pthread_cond_broadcast(&m_cond) == 0 ? 1 : 0;
    }
    pthread_mutex_unlock(&m_mutex);
    return r;
}

int MEvent::ResetEvent()
{
    pthread_mutex_lock(&m_mutex);
    m_signalled = 0;
    pthread_mutex_unlock(&m_mutex);
    return 1;
}

int MEvent::Wait(unsigned long ms)
{
    MSynchDeadline deadline(ms);
    int r;
    {
        pthread_mutex_lock(&m_mutex);
        Unlocker unlock{&m_mutex};
        if (m_closed) {
            r = -1;
        } else if (m_signalled) {
            r = 2;
        } else {
            const uint64_t start = m_generation;
            r = 0;
            for (;;) {
                int rc = deadline.Infinite() ? pthread_cond_wait(&m_cond, &m_mutex)
                                             : pthread_cond_timedwait(&m_cond, &m_mutex, &deadline.When());
                if (m_closed) {
                    r = -1;
                    break;
                }
                if (m_signalled || m_generation != start) {
                    r = 2;
                    break;
                }
                if (rc == ETIMEDOUT || (rc == 0 && deadline.Passed())) {
                    r = 0;
                    break;
                }
                if (rc != 0 && rc != EINTR) {
                    r = -1;
                    break;
                }
            }
        }
    }
    settle();
    return r;
}

} // namespace mutil
