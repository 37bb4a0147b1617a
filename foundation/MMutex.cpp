#include "MMutex.h"

#include <cerrno>

#include "MCriticalException.h"
#include "MSynchDeadline.h"

namespace mutil {

namespace {
const int kLine = 77;
}

MMutex::MMutex(const wchar_t*, _SECURITY_ATTRIBUTES*)
{
    if (pthread_mutex_init(&m_guard, nullptr) != 0)
        throw new MCriticalException("MMutex", "Failed creation", kLine);
    if (!MSynchDeadline::InitCondition(&m_cond)) {
        pthread_mutex_destroy(&m_guard);
        throw new MCriticalException("MMutex", "Failed creation", kLine);
    }
}

MMutex::~MMutex()
{
    // Never throws, whatever state the mutex is left in.
    closeQuietly(true);
    pthread_mutex_destroy(&m_guard);
}

bool MMutex::closeQuietly(bool force)
{
    pthread_mutex_lock(&m_guard);
    bool ok = true;
    if (!m_closed) {
        if (!force && (m_count.load(std::memory_order_relaxed) > 0 || m_head)) {
            ok = false;
        } else {
            m_closed = true;
            m_count.store(0, std::memory_order_relaxed);
            ok = pthread_cond_destroy(&m_cond) == 0;
        }
    }
    pthread_mutex_unlock(&m_guard);
    return ok;
}

void MMutex::CloseHandle()
{
    if (!closeQuietly(false))
        throw new MCriticalException("MMutex", "Failed destroy", kLine);
}

void MMutex::take(pthread_t self)
{
    m_owner = self;
    m_count.store(1, std::memory_order_relaxed);
}

void MMutex::dequeue(Waiter* w)
{
    Waiter* prev = nullptr;
    for (Waiter* p = m_head; p; prev = p, p = p->next) {
        if (p != w)
            continue;
        if (prev)
            prev->next = p->next;
        else
            m_head = p->next;
        if (m_tail == p)
            m_tail = prev;
        return;
    }
}

int MMutex::Lock(unsigned long ms)
{
    const pthread_t self = pthread_self();
    MSynchDeadline deadline(ms);
    if (pthread_mutex_lock(&m_guard) != 0)
        return -1;
    if (m_closed) {
        pthread_mutex_unlock(&m_guard);
        return -1;
    }
    const int count = m_count.load(std::memory_order_relaxed);
    if (count > 0 && pthread_equal(m_owner, self)) {
        m_count.store(count + 1, std::memory_order_relaxed);
        pthread_mutex_unlock(&m_guard);
        return 2;
    }
    // Free and nobody queued ahead: take it at once. With waiters queued,
    // a newcomer goes to the back even when the mutex happens to be free.
    if (count == 0 && !m_head) {
        take(self);
        pthread_mutex_unlock(&m_guard);
        return 2;
    }
    if (static_cast<uint32_t>(ms) == 0) {
        pthread_mutex_unlock(&m_guard);
        return 0;
    }

    Waiter me{nullptr};
    if (m_tail)
        m_tail->next = &me;
    else
        m_head = &me;
    m_tail = &me;

    int r;
    for (;;) {
        if (m_closed) {
            r = -1;
            break;
        }
        if (m_head == &me && m_count.load(std::memory_order_relaxed) == 0) {
            dequeue(&me);
            take(self);
            r = 2;
            break;
        }
        int rc = deadline.Infinite() ? pthread_cond_wait(&m_cond, &m_guard)
                                     : pthread_cond_timedwait(&m_cond, &m_guard, &deadline.When());
        if (rc == 0 || rc == EINTR)
            continue;
        if (rc == ETIMEDOUT) {
            if (m_head == &me && m_count.load(std::memory_order_relaxed) == 0 && !m_closed) {
                dequeue(&me);
                take(self);
                r = 2;
            } else {
                r = 0;
            }
            break;
        }
        r = -1;
        break;
    }
    if (r != 2) {
        dequeue(&me);
        // Our place at the head may have been the only thing holding the
        // next waiter back.
        if (!m_closed)
            pthread_cond_broadcast(&m_cond);
    }
    pthread_mutex_unlock(&m_guard);
    return r;
}

int MMutex::Unlock()
{
    const pthread_t self = pthread_self();
    if (pthread_mutex_lock(&m_guard) != 0)
        return 0;
    const int count = m_count.load(std::memory_order_relaxed);
    if (m_closed || count < 1 || !pthread_equal(m_owner, self)) {
        pthread_mutex_unlock(&m_guard);
        return 0;
    }
    m_count.store(count - 1, std::memory_order_relaxed);
    if (count == 1) {
        m_owner = pthread_t{};
        if (m_head)
            pthread_cond_broadcast(&m_cond);
    }
    pthread_mutex_unlock(&m_guard);
    return 1;
}

bool MMutex::IsLocked() const
{
    return m_count.load(std::memory_order_relaxed) > 0;
}

bool MMutex::IsLockedByCaller() const
{
    pthread_mutex_lock(&m_guard);
    bool mine = m_count.load(std::memory_order_relaxed) > 0 && pthread_equal(m_owner, pthread_self());
    pthread_mutex_unlock(&m_guard);
    return mine;
}

int MMutex::Wait(unsigned long ms)
{
    return Lock(ms);
}

} // namespace mutil
