#include "MOposSupport.h"

namespace mutil {

namespace {

const size_t kMaxText = 1023;

const wchar_t* resultCodeName(long rc)
{
    switch (rc) {
    case 0: return L"JPOS_SUCCESS";
    case 101: return L"JPOS_E_CLOSED";
    case 102: return L"JPOS_E_CLAIMED";
    case 103: return L"JPOS_E_NOTCLAIMED";
    case 104: return L"JPOS_E_NOSERVICE";
    case 105: return L"JPOS_E_DISABLED";
    case 106: return L"JPOS_E_ILLEGAL";
    case 107: return L"JPOS_E_NOHARDWARE";
    case 108: return L"JPOS_E_OFFLINE";
    case 109: return L"JPOS_E_NOEXIST";
    case 110: return L"JPOS_E_EXISTS";
    case 111: return L"JPOS_E_FAILURE";
    case 112: return L"JPOS_E_TIMEOUT";
    case 113: return L"JPOS_E_BUSY";
    case 114: return L"JPOS_E_EXTENDED";
    case 115: return L"JPOS_E_DEPRECATED";
    default: return L"Unknown error value";
    }
}

// Built by concatenation: a caller's name is data, never a format.
std::wstring capped(std::wstring s)
{
    if (s.size() > kMaxText)
        s.resize(kMaxText);
    return s;
}

} // namespace

std::wstring MOposSupport::getECString(const wchar_t* name, long rc, long ext)
{
    std::wstring s = name ? name : resultCodeName(rc);
    s += L" (";
    s += std::to_wstring(static_cast<int>(rc));
    if (ext != -9999) {
        s += L"/";
        s += std::to_wstring(static_cast<int>(ext));
    }
    s += L")";
    return capped(std::move(s));
}

std::wstring MOposSupport::getECString(long rc)
{
    return getECString(nullptr, rc, -9999);
}

std::wstring MOposSupport::getECString(long rc, long ext)
{
    return getECString(nullptr, rc, ext);
}

std::wstring MOposSupport::getSUEString(const wchar_t* name, long value)
{
    if (!name) {
        if (value == 2001)
            name = L"OPOS_SUE_POWER_ONLINE";
        else if (value == 2004)
            name = L"OPOS_SUE_POWER_OFF_OFFLINE";
        else
            name = L"Unknown SUE";
    }
    std::wstring s = L"SUE ";
    s += name;
    s += L" (";
    s += std::to_wstring(static_cast<int>(value));
    s += L")";
    return capped(std::move(s));
}

std::wstring MOposSupport::getPowerString(long state)
{
    switch (state) {
    case 2001: return L"JPOS_PS_ONLINE";
    case 2004: return L"JPOS_PS_OFF_OFFLINE";
    case 2000: return L"JPOS_PS_UNKNOWN";
    default: return L"Unknown value";
    }
}

} // namespace mutil
