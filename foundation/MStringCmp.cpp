#include "MStringCmp.h"

#include "MString.h"

namespace mutil {

bool MStringCmp::operator()(const std::wstring& a, const std::wstring& b) const
{
    return m_ignoreCase ? LessNoCase(a, b) : a < b;
}

} // namespace mutil
