#include "MSemaphore.h"

#include <climits>

#include "MCriticalException.h"

namespace mutil {

namespace {
const int kLine = 77;
}

MSemaphore::MSemaphore(long initialCount, long, const wchar_t*, _SECURITY_ATTRIBUTES*)
{
    if (initialCount < 0 || initialCount > SEM_VALUE_MAX
        || sem_init(&m_sem, 0, static_cast<unsigned>(initialCount)) != 0)
        throw new MCriticalException("MSemaphore", "Failed creation", kLine);
}

MSemaphore::~MSemaphore()
{
    closeQuietly();
}

bool MSemaphore::closeQuietly()
{
    if (m_closed)
        return true;
    m_closed = true;
    return sem_destroy(&m_sem) == 0;
}

void MSemaphore::CloseHandle()
{
    if (!closeQuietly())
        throw new MCriticalException("MSemaphore", "Failed destroy", kLine);
}

} // namespace mutil
