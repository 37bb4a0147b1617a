#pragma once

#include <pthread.h>
#include <cstdint>

#include "MSynch.h"

namespace mutil {

// Manual-reset event: SetEvent wakes every waiter and stays set until
// ResetEvent. Name and attributes are accepted and ignored.
class MEvent : public MSynch {
public:
    explicit MEvent(const wchar_t* name = nullptr, _SECURITY_ATTRIBUTES* sa = nullptr);
    ~MEvent() override;

    // 1 when the waiters were woken, else 0.
    int SetEvent();
    // Always 1.
    int ResetEvent();
    // 2 set (or set while waiting), 0 time-out, -1 error or closed.
    int Wait(unsigned long ms) override;
    // Raises MCriticalException "Failed destroy" when the condition
    // variable cannot be destroyed; later waits return -1.
    void CloseHandle() override;

private:
    bool closeQuietly();

    pthread_cond_t m_cond;
    pthread_mutex_t m_mutex;
    int m_signalled = 0;
    // Bumped by every SetEvent: a waiter released by a SetEvent that a
    // ResetEvent followed at once still counts as signalled, while a
    // spurious wake-up does not.
    uint64_t m_generation = 0;
    bool m_closed = false;
};

} // namespace mutil
