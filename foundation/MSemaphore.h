#pragma once

#include <semaphore.h>

#include "MSynch.h"

namespace mutil {

// Process-local counting semaphore. Nothing in the library waits on it;
// its Wait is the base's. The maximum count, name and attributes are
// accepted and ignored.
class MSemaphore : public MSynch {
public:
    explicit MSemaphore(long initialCount = 0, long maximumCount = 0, const wchar_t* name = nullptr,
                        _SECURITY_ATTRIBUTES* sa = nullptr);
    ~MSemaphore() override;

    // Raises MCriticalException "Failed destroy" when the semaphore cannot
    // be destroyed.
    void CloseHandle() override;

private:
    bool closeQuietly();

    sem_t m_sem;
    bool m_closed = false;
};

} // namespace mutil
