/*
 * Keeps the caller's array pointer uncopied and counts a null array as empty.
 */
#include "MWaitSynch.h"

namespace mutil {

MWaitSynch::MWaitSynch(MSynch** objects, int count)
    : m_objects(objects), m_count(objects && count > 0 ? count : 0)
{
}

int MWaitSynch::Wait(unsigned long)
{
    return 2;
}

} // namespace mutil
