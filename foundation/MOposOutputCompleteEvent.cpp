#include "MOposOutputCompleteEvent.h"

#include <cwchar>

namespace mutil {

std::wstring MOposOutputCompleteEvent::ToString()
{
    wchar_t buf[64];
    std::swprintf(buf, 64, L"OutputCompleteEvent - ID %d", static_cast<int>(outputID));
    return buf;
}

} // namespace mutil
