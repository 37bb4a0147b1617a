#pragma once

#include <string>

namespace mutil {

// Names of result codes, status-update values and power states for traces.
class MOposSupport {
public:
    // "<name> (rc/ext)", or "<name> (rc)" when ext is -9999; a null name
    // takes the result code's own name.
    static std::wstring getECString(const wchar_t* name, long rc, long ext);
    static std::wstring getECString(long rc);
    static std::wstring getECString(long rc, long ext);
    // "SUE <name> (value)".
    static std::wstring getSUEString(const wchar_t* name, long value);
    static std::wstring getPowerString(long state);
};

} // namespace mutil
