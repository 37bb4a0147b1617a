#pragma once

#include "MSynch.h"

namespace mutil {

class MMutex;

// Holds an MMutex for the lifetime of the locker, when the lock was had.
class MMutexLocker {
public:
    explicit MMutexLocker(MMutex& m, unsigned long ms = static_cast<unsigned long>(-1));
    ~MMutexLocker();
    MMutexLocker(const MMutexLocker&) = delete;
    MMutexLocker& operator=(const MMutexLocker&) = delete;

    // Whether the constructor's Lock succeeded.
    bool IsLocked() const { return m_held != 0; }

private:
    MMutex* m_mutex;
    int m_held;
};

} // namespace mutil
