#include "MLocale.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <mutex>

namespace mutil {

namespace {

// The categories of mask as the environment sets them, or as "C" when it
// names a locale this system lacks.
locale_t environmentOrC(int mask)
{
    locale_t l = newlocale(mask, "", static_cast<locale_t>(0));
    if (!l)
        l = newlocale(mask, "C", static_cast<locale_t>(0));
    return l;
}

} // namespace

locale_t MLocale::environment()
{
    static const locale_t loc = environmentOrC(LC_ALL_MASK);
    return loc;
}

locale_t MLocale::caseFolding()
{
    static const locale_t loc = environmentOrC(LC_CTYPE_MASK);
    return loc;
}

void MLocale::adoptEnvironmentOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { setlocale(LC_ALL, ""); });
}

bool MLocale::narrow(const wchar_t* s, long n, std::string& out, long maxBytes)
{
    out.clear();
    if (!s)
        return true;
    std::mbstate_t st;
    std::memset(&st, 0, sizeof st);
    char buf[MB_LEN_MAX];
    for (long i = 0; n < 0 || i < n; ++i) {
        if (s[i] == L'\0')
            break;
        size_t k = wcrtomb(buf, s[i], &st);
        if (k == static_cast<size_t>(-1))
            return false;
        if (maxBytes >= 0 && static_cast<long>(out.size() + k) > maxBytes)
            break;
        out.append(buf, k);
    }
    return true;
}

bool MLocale::widen(const char* s, long n, std::wstring& out, long maxChars)
{
    out.clear();
    if (!s)
        return true;
    std::mbstate_t st;
    std::memset(&st, 0, sizeof st);
    size_t left = n < 0 ? std::strlen(s) : static_cast<size_t>(n);
    const char* p = s;
    while (left > 0 && (maxChars < 0 || static_cast<long>(out.size()) < maxChars)) {
        wchar_t wc;
        size_t k = mbrtowc(&wc, p, left, &st);
        if (k == 0)
            break;
        if (k == static_cast<size_t>(-1) || k == static_cast<size_t>(-2))
            return false;
        out += wc;
        p += k;
        left -= k;
    }
    return true;
}

} // namespace mutil
