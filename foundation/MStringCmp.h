#pragma once

#include <string>

namespace mutil {

// Ordering of wide-string keys: case-insensitive when built with a
// non-zero flag, plain character order otherwise.
class MStringCmp {
public:
    explicit MStringCmp(int ignoreCase) : m_ignoreCase(ignoreCase) {}
    bool operator()(const std::wstring& a, const std::wstring& b) const;

private:
    int m_ignoreCase;
};

} // namespace mutil
