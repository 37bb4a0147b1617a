#pragma once

#include "MSynch.h"

namespace mutil {

// Wait on several objects at once. Nothing in the library uses it; its
// Wait reports every object as signalled at once, without waiting.
class MWaitSynch {
public:
    MWaitSynch(MSynch** objects, int count);

    int Count() const { return m_count; }
    int Wait(unsigned long ms);

private:
    MSynch** m_objects;
    int m_count;
};

} // namespace mutil
