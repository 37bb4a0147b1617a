#pragma once

#include <pthread.h>
#include <atomic>

#include "MSynch.h"

namespace mutil {

// Recursive mutex with a time-out. Waiters queue in arrival order and
// sleep on a condition variable; a waiter that times out leaves the queue.
// Name and attributes are accepted and ignored.
class MMutex : public MSynch {
public:
    explicit MMutex(const wchar_t* name = nullptr, _SECURITY_ATTRIBUTES* sa = nullptr);
    ~MMutex() override;

    // 2 acquired (also again by the holder), 0 time-out, -1 error.
    int Lock(unsigned long ms);
    // Releases one level: 1, or 0 when the caller does not hold the mutex
    // (nothing changes then).
    int Unlock();
    // Whether any thread holds it.
    bool IsLocked() const;
    // Whether the calling thread holds it.
    bool IsLockedByCaller() const;
    // Same as Lock: waiting on a mutex takes it.
    int Wait(unsigned long ms) override;
    // Raises MCriticalException "Failed destroy" while the mutex is held or
    // waited for; later locks return -1.
    void CloseHandle() override;

private:
    struct Waiter {
        Waiter* next;
    };

    bool closeQuietly(bool force);
    void take(pthread_t self);
    void dequeue(Waiter* w);

    mutable pthread_mutex_t m_guard;
    pthread_cond_t m_cond;
    pthread_t m_owner{};
    std::atomic<int> m_count{0};
    Waiter* m_head = nullptr;
    Waiter* m_tail = nullptr;
    bool m_closed = false;
};

} // namespace mutil
