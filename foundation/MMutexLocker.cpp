#include "MMutexLocker.h"

#include "MMutex.h"

namespace mutil {

MMutexLocker::MMutexLocker(MMutex& m, unsigned long ms)
    : m_mutex(&m), m_held(IsWaitStatusOK(m.Lock(ms)) ? 1 : 0)
{
}

MMutexLocker::~MMutexLocker()
{
    if (m_held == 1)
        m_mutex->Unlock();
}

} // namespace mutil
