#include "MOposStatusEvent.h"

#include <cwchar>

namespace mutil {

std::wstring MOposStatusEvent::ToString()
{
    wchar_t buf[64];
    std::swprintf(buf, 64, L"StatusEvent - Data %d", data);
    return buf;
}

} // namespace mutil
