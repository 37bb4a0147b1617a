/*
 * Converts text between narrow and wide characters on demand and copies it between caller-supplied
 * arrays of either width. A _CW starts with the caller's text in one form and a marker in the
 * other; the first request for the missing form converts it, and the destructor frees only that
 * conversion. The free functions rest on the cw_memcpy family: cw_strcpy adds the rules for null
 * and the terminator, and cw_strcat is cw_strcpy applied at the end of the target. Overloads that
 * differ only by the leading int forward to one another.
 */
#include "CWString.h"

#include <cstring>
#include <string>

namespace {

// Marks a form that has not been made yet. Null cannot serve, because a null text is valid input
// and converts to null.
char* const kNoNarrow = reinterpret_cast<char*>(~static_cast<uintptr_t>(0));
wchar_t* const kNoWide = reinterpret_cast<wchar_t*>(~static_cast<uintptr_t>(0));

} // namespace

_CW::_CW(const char* s) : _CW(s, -1) {}

// A negative length is stored as -1, meaning not measured yet. The const_cast is for storage only:
// the class never writes through the caller's pointer.
_CW::_CW(const char* s, int len)
    : m_narrow(const_cast<char*>(s)), m_wide(kNoWide), m_narrowLen(len < 0 ? -1 : len),
      m_wideLen(-1), m_owner(0)
{
}

_CW::_CW(const wchar_t* s) : _CW(s, -1) {}

_CW::_CW(const wchar_t* s, int len)
    : m_narrow(kNoNarrow), m_wide(const_cast<wchar_t*>(s)), m_narrowLen(-1),
      m_wideLen(len < 0 ? -1 : len), m_owner(0)
{
}

// m_owner is 0 while both pointers are the caller's or unset, and otherwise names the converted
// form. One is enough, since a holder starts with one form and can convert only into the other.
_CW::~_CW()
{
    if (m_owner == 'c' && m_narrow != kNoNarrow)
        delete[] m_narrow;
    else if (m_owner == 'w' && m_wide != kNoWide)
        delete[] m_wide;
}

// Null text stays null with length 0 and allocates nothing, so m_owner remains 0.
void _CW::makeNarrow()
{
    if (!m_wide) {
        m_narrow = nullptr;
        m_narrowLen = m_wideLen = 0;
        return;
    }
    if (m_wideLen < 0)
        m_wideLen = static_cast<int>(std::wcslen(m_wide));
    // Sized by the conversion itself, so no locale can make it overflow;
    // an unconvertible character ends the text.
    std::string text;
    mutil::MLocale::narrow(m_wide, m_wideLen, text);
    m_narrow = new char[text.size() + 1];
    text.copy(m_narrow, text.size());
    m_narrow[text.size()] = '\0';
    m_narrowLen = static_cast<int>(text.size());
    // Set last: if the conversion or allocation throws, the marker is still in place and the
    // destructor frees nothing.
    m_owner = 'c';
}

void _CW::makeWide()
{
    if (!m_narrow) {
        m_wide = nullptr;
        m_narrowLen = m_wideLen = 0;
        return;
    }
    if (m_narrowLen < 0)
        m_narrowLen = static_cast<int>(std::strlen(m_narrow));
    std::wstring text;
    mutil::MLocale::widen(m_narrow, m_narrowLen, text);
    m_wide = new wchar_t[text.size() + 1];
    text.copy(m_wide, text.size());
    m_wide[text.size()] = L'\0';
    m_wideLen = static_cast<int>(text.size());
    m_owner = 'w';
}

// Narrow text given with a length comes back as the caller's own pointer, not cut at that length.
// It may lack a terminator there, so use GetCharsNarrow with it.
const char* _CW::GetStrNarrow()
{
    if (m_narrow == kNoNarrow)
        makeNarrow();
    return m_narrow;
}

const wchar_t* _CW::GetStrWide()
{
    if (m_wide == kNoWide)
        makeWide();
    return m_wide;
}

// Measured on the first call and then remembered; a later change to the caller's text is not
// noticed.
int _CW::GetCharsNarrow()
{
    if (m_narrow == kNoNarrow)
        makeNarrow();
    else if (m_narrowLen < 0)
        m_narrowLen = m_narrow ? static_cast<int>(std::strlen(m_narrow)) : 0;
    return m_narrowLen;
}

int _CW::GetCharsWide()
{
    if (m_wide == kNoWide)
        makeWide();
    else if (m_wideLen < 0)
        m_wideLen = m_wide ? static_cast<int>(std::wcslen(m_wide)) : 0;
    return m_wideLen;
}

int cw_strlen(char const* s)
{
    return s ? static_cast<int>(std::strlen(s)) : 0;
}

int cw_strlen(wchar_t const* s)
{
    return s ? static_cast<int>(std::wcslen(s)) : 0;
}

int cw_memcpy(int, char* dst, char const* src, int n)
{
    return cw_memcpy(dst, src, n);
}

// A negative n copies through the terminator and counts it, so "abc" returns 4. Otherwise exactly
// n bytes are copied and no terminator is added. The areas may overlap.
int cw_memcpy(char* dst, char const* src, int n)
{
    if (!dst || !src)
        return 0;
    size_t k = n < 0 ? std::strlen(src) + 1 : static_cast<size_t>(n);
    std::memmove(dst, src, k);
    return static_cast<int>(k);
}

int cw_memcpy(int, wchar_t* dst, wchar_t const* src, int n)
{
    return cw_memcpy(dst, src, n);
}

// Both n and the result count wide characters, not bytes.
int cw_memcpy(wchar_t* dst, wchar_t const* src, int n)
{
    if (!dst || !src)
        return 0;
    size_t k = n < 0 ? std::wcslen(src) + 1 : static_cast<size_t>(n);
    std::wmemmove(dst, src, k);
    return static_cast<int>(k);
}

// The result leaves out the terminator, unlike the same-width copy with a negative n. A null dst
// stores nothing and just returns the length of the converted text.
int cw_memcpy(int, char* dst, wchar_t const* src, int n)
{
    if (n == 0 || !src)
        return 0;
    // n characters may take at most 2n bytes of the destination; n < 0:
    // the caller sized it for the whole text and its terminator.
    std::string text;
    if (n < 0)
        mutil::MLocale::narrow(src, -1, text);
    else
        mutil::MLocale::narrow(src, n, text, 2L * n);
    if (!dst)
        return static_cast<int>(text.size());
    text.copy(dst, text.size());
    // With n = 3 the limit is 6 bytes: "abc" takes 3 and is terminated at dst[3], while a text
    // that fills all 6 gets no terminator.
    if (n < 0 || static_cast<long>(text.size()) < 2L * n)
        dst[text.size()] = '\0';
    return static_cast<int>(text.size());
}

int cw_memcpy(char* dst, wchar_t const* src, int n)
{
    return cw_memcpy(0, dst, src, n);
}

// Here n limits the wide characters stored, not the source characters read, so src must be
// terminated even when n is given.
int cw_memcpy(int, wchar_t* dst, char const* src, int n)
{
    if (n == 0 || !src)
        return 0;
    std::wstring text;
    mutil::MLocale::widen(src, -1, text, n < 0 ? -1 : n);
    if (!dst)
        return static_cast<int>(text.size());
    text.copy(dst, text.size());
    // With n = 4, "abc" is terminated at dst[3], but "abcd" fills the space and has no terminator.
    if (n < 0 || static_cast<long>(text.size()) < n)
        dst[text.size()] = L'\0';
    return static_cast<int>(text.size());
}

int cw_memcpy(wchar_t* dst, char const* src, int n)
{
    return cw_memcpy(0, dst, src, n);
}

namespace {

// The strcpy family on top of the memcpy family; a null source leaves an
// empty text.
template <typename C>
int copySameWidth(C* dst, const C* src)
{
    if (!dst)
        return 0;
    if (!src) {
        *dst = C(0);
        return 0;
    }
    // The terminator is copied, not counted.
    return cw_memcpy(dst, src, -1) - 1;
}

// The target is emptied first because cw_memcpy leaves it untouched for a null source. For that
// reason src must not start at dst.
template <typename D, typename S>
int copyConverting(D* dst, const S* src)
{
    if (!dst)
        return 0;
    *dst = D(0);
    return cw_memcpy(0, dst, src, -1);
}

} // namespace

int cw_strcpy(char* dst, char const* src)
{
    return copySameWidth(dst, src);
}

int cw_strcpy(int, char* dst, char const* src)
{
    return cw_strcpy(dst, src);
}

int cw_strcpy(wchar_t* dst, wchar_t const* src)
{
    return copySameWidth(dst, src);
}

int cw_strcpy(int, wchar_t* dst, wchar_t const* src)
{
    return cw_strcpy(dst, src);
}

int cw_strcpy(char* dst, wchar_t const* src)
{
    return copyConverting(dst, src);
}

int cw_strcpy(int, char* dst, wchar_t const* src)
{
    return cw_strcpy(dst, src);
}

int cw_strcpy(wchar_t* dst, char const* src)
{
    return copyConverting(dst, src);
}

int cw_strcpy(int, wchar_t* dst, char const* src)
{
    return cw_strcpy(dst, src);
}

// Returns the number of characters added, not the total length. dst must already be terminated; a
// null src leaves its text as it was.
int cw_strcat(char* dst, char const* src)
{
    return dst ? cw_strcpy(dst + std::strlen(dst), src) : 0;
}

int cw_strcat(wchar_t* dst, wchar_t const* src)
{
    return dst ? cw_strcpy(dst + std::wcslen(dst), src) : 0;
}

int cw_strcat(char* dst, wchar_t const* src)
{
    return dst ? cw_strcpy(dst + std::strlen(dst), src) : 0;
}

int cw_strcat(wchar_t* dst, char const* src)
{
    return dst ? cw_strcpy(dst + std::wcslen(dst), src) : 0;
}

// Writes no terminator, and an n of zero or less does nothing.
void cw_memset(char* dst, char c, int n)
{
    if (dst && n > 0)
        std::memset(dst, c, static_cast<size_t>(n));
}

void cw_memset(wchar_t* dst, wchar_t c, int n)
{
    if (dst && n > 0)
        std::wmemset(dst, c, static_cast<size_t>(n));
}
