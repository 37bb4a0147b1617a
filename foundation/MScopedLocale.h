#pragma once

#include <locale.h>

namespace mutil {

// Runs its scope under a given thread locale.
class MScopedLocale {
public:
    explicit MScopedLocale(locale_t loc) : m_old(uselocale(loc)) {}
    ~MScopedLocale() { uselocale(m_old); }
    MScopedLocale(const MScopedLocale&) = delete;
    MScopedLocale& operator=(const MScopedLocale&) = delete;

private:
    locale_t m_old;
};

} // namespace mutil
