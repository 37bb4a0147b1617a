#pragma once

// Chief header of the wait objects: the base, the result test and every
// concrete wait object. Waits take milliseconds ((unsigned long)-1: no
// limit) and return 2 when signalled or taken, 0 on time-out, -1 on error.

// Security attributes of the Windows-shaped interface: accepted and ignored.
struct _SECURITY_ATTRIBUTES;

namespace mutil {

inline bool IsWaitStatusOK(int r) { return r > 0; }

// Kept for the shape of the interface; there are no access lists here.
_SECURITY_ATTRIBUTES* MGetNullDacl();

// Polymorphic base of the wait objects. Callers use the concrete
// operations; the base versions wait for nothing.
class MSynch {
public:
    MSynch() = default;
    virtual ~MSynch();
    MSynch(const MSynch&) = delete;
    MSynch& operator=(const MSynch&) = delete;

    virtual int Wait(unsigned long ms);
    virtual void CloseHandle();
};

} // namespace mutil

#include "MEvent.h"
#include "MMutex.h"
#include "MMutexLocker.h"
#include "MSemaphore.h"
#include "MSemg.h"
#include "MWaitSynch.h"
