#include "MOposErrorEvent.h"

#include <cwchar>

namespace mutil {

std::wstring MOposErrorEvent::ToString()
{
    wchar_t buf[128];
    std::swprintf(buf, 128, L"ErrorEvent - RC %d, RCExt %d, Locus %d, Response %d", static_cast<int>(resultCode),
                  static_cast<int>(resultCodeExtended), static_cast<int>(errorLocus),
                  static_cast<int>(errorResponse));
    return buf;
}

} // namespace mutil
