#include "MString.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <cwctype>

#include "MLocale.h"

namespace mutil {

namespace {

uint32_t fold(wchar_t c)
{
    return static_cast<uint32_t>(towupper_l(static_cast<wint_t>(c), MLocale::caseFolding()));
}

} // namespace

bool LessNoCase(const std::wstring& a, const std::wstring& b)
{
    size_t n = a.size() < b.size() ? a.size() : b.size();
    for (size_t i = 0; i < n; ++i) {
        uint32_t x = fold(a[i]);
        uint32_t y = fold(b[i]);
        if (x != y)
            return x < y;
    }
    return a.size() < b.size();
}

bool EqualNoCase(const std::wstring& a, const std::wstring& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (fold(a[i]) != fold(b[i]))
            return false;
    }
    return true;
}

bool EqualNoCase(const std::wstring& a, const std::wstring& b, int)
{
    return EqualNoCase(a, b);
}

int CompareNoCase(const std::wstring& a, const std::wstring& b)
{
    if (LessNoCase(a, b))
        return -1;
    if (LessNoCase(b, a))
        return 1;
    return 0;
}

bool MConvert(const std::wstring& s, int& value, int flags)
{
    size_t i = 0;
    const size_t n = s.size();
    while (i < n && s[i] == L' ')
        ++i;
    if (i == n)
        return false;
    bool negative = false;
    if (s[i] == L'-') {
        if (!(flags & MCONVERT_SIGNED))
            return false;
        negative = true;
        ++i;
    }
    if (i < n && s[i] == L'0')
        ++i;
    bool hex = (flags & MCONVERT_HEX) != 0;
    if (i < n && (s[i] == L'x' || s[i] == L'X')) {
        if (!(flags & (MCONVERT_HEXPREFIX | MCONVERT_HEX)))
            return false;
        hex = true;
        ++i;
    }
    // Unsigned accumulation: overflow wraps without undefined behaviour.
    uint32_t v = 0;
    for (; i < n; ++i) {
        wchar_t c = s[i];
        uint32_t d;
        if (c >= L'0' && c <= L'9')
            d = static_cast<uint32_t>(c - L'0');
        else if (hex && c >= L'A' && c <= L'F')
            d = static_cast<uint32_t>(c - L'A' + 10);
        else if (hex && c >= L'a' && c <= L'f')
            d = static_cast<uint32_t>(c - L'a' + 10);
        else
            break;
        v = v * (hex ? 16u : 10u) + d;
    }
    if (i < n && s[i] != L' ')
        return false;
    if (negative)
        v = 0u - v;
    value = static_cast<int>(v);
    return true;
}

void MBstrToStr_Len(wchar_t* in, std::wstring& out, long len, long conversion)
{
    out.clear();
    if (!in)
        return;
    switch (conversion) {
    case 0:
        if (len < 0)
            out.assign(in);
        else
            out.assign(in, static_cast<size_t>(len));
        break;
    case 1:
        if (len > 1) {
            out.resize(static_cast<size_t>(len / 2));
            for (long k = 0; k < len / 2; ++k)
                out[static_cast<size_t>(k)] =
                    static_cast<wchar_t>(((static_cast<uint32_t>(in[2 * k]) << 4) & 0xFF) |
                                        (static_cast<uint32_t>(in[2 * k + 1]) & 0x0F));
        }
        break;
    case 2:
        if (len > 2) {
            out.resize(static_cast<size_t>(len / 3));
            for (long k = 0; k < len / 3; ++k)
                out[static_cast<size_t>(k)] = static_cast<wchar_t>(
                    (static_cast<uint32_t>(in[3 * k]) & 15) * 100 + (static_cast<uint32_t>(in[3 * k + 1]) & 15) * 10 +
                    (static_cast<uint32_t>(in[3 * k + 2]) & 15));
        }
        break;
    default:
        break;
    }
}

void MBstrToStr(wchar_t* in, std::wstring& out, long conversion)
{
    MBstrToStr_Len(in, out, in ? static_cast<long>(std::wcslen(in)) : 0, conversion);
}

void MStrToBstr(const std::wstring& s, wchar_t** out, long conversion)
{
    if (!out)
        return;
    std::wstring r;
    switch (conversion) {
    case 0:
        r = s;
        break;
    case 1:
        for (wchar_t c : s) {
            unsigned b = static_cast<unsigned>(c) & 0xFF;
            r += static_cast<wchar_t>(0x30 + (b >> 4));
            r += static_cast<wchar_t>(0x30 + (b & 15));
        }
        break;
    case 2:
        for (wchar_t c : s) {
            unsigned b = static_cast<unsigned>(c) & 0xFF;
            r += static_cast<wchar_t>(L'0' + b / 100);
            r += static_cast<wchar_t>(L'0' + b / 10 % 10);
            r += static_cast<wchar_t>(L'0' + b % 10);
        }
        break;
    default:
        break;
    }
    wchar_t* p = static_cast<wchar_t*>(std::malloc((r.size() + 1) * sizeof(wchar_t)));
    if (p) {
        r.copy(p, r.size());
        p[r.size()] = L'\0';
    }
    *out = p;
}

void MFormat(std::string& out, const char* format, ...)
{
    char work[2001];
    va_list args;
    va_start(args, format);
    int n = format ? vsnprintf(work, sizeof work, format, args) : -1;
    va_end(args);
    if (n < 0)
        out = "<Error>";
    else
        out.assign(work);
}

void MFormat(std::wstring& out, const wchar_t* format, ...)
{
    wchar_t work[2001];
    va_list args;
    va_start(args, format);
    int n = format ? vswprintf(work, sizeof work / sizeof work[0], format, args) : -1;
    va_end(args);
    if (n < 0)
        out = L"<Error>";
    else
        out.assign(work, static_cast<size_t>(n));
}

std::wstring GetLastErrorString(unsigned long)
{
    return std::wstring();
}

std::wstring GetLastErrorString(int)
{
    return std::wstring();
}

} // namespace mutil
