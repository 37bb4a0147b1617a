#pragma once

// Small helpers every source file gets its own copy of (file-local, so
// none of them leaks out of the shared library).

#include <cerrno>
#include <cstdint>
#include <ctime>
#include <cstring>
#include <cwchar>
#include <string>
#include <locale.h>

#include "MLocale.h"
#include "MScopedLocale.h"

// New terminated copy of s (delete[] by the caller); null for null.
static inline wchar_t* copywidechar(const wchar_t* s)
{
    if (!s)
        return nullptr;
    size_t n = std::wcslen(s);
    wchar_t* r = new wchar_t[n + 1];
    std::wmemcpy(r, s, n + 1);
    return r;
}

// File-name conversion in the environment's locale. The process adopts the
// environment's locale once, at the first call; the conversion itself runs
// under a thread-local locale, so no other thread sees the locale change
// under its feet. *out gets a zeroed array of 4 x length + 1 bytes (delete[]
// by the caller). Returns the byte count, or -1 when a character does not
// convert (the array then holds the text before it).
static inline int widechartomultibyte(wchar_t* s, char** out)
{
    mutil::MLocale::adoptEnvironmentOnce();
    size_t len = s ? std::wcslen(s) : 0;
    size_t cap = 4 * len + 1;
    char* buf = new char[cap]();
    if (out)
        *out = buf;
    std::string text;
    bool ok;
    {
        mutil::MScopedLocale scope(mutil::MLocale::environment());
        ok = mutil::MLocale::narrow(s, -1, text, static_cast<long>(cap - 1));
    }
    text.copy(buf, text.size());
    if (!out)
        delete[] buf;
    return ok ? static_cast<int>(text.size()) : -1;
}

// Narrow to wide in the current locale into a zeroed array with room for
// 4 x length + 1 characters (delete[] by the caller). Returns the count
// converted, or -1 when a sequence does not convert.
static inline int multibytetowidechar(const char* s, wchar_t** out)
{
    size_t len = s ? std::strlen(s) : 0;
    size_t cap = 4 * len + 1;
    wchar_t* buf = new wchar_t[cap]();
    if (out)
        *out = buf;
    std::wstring text;
    bool ok = mutil::MLocale::widen(s, -1, text, static_cast<long>(cap - 1));
    text.copy(buf, text.size());
    if (!out)
        delete[] buf;
    return ok ? static_cast<int>(text.size()) : -1;
}

static inline wchar_t* copymultbyte(const char* s)
{
    wchar_t* r = nullptr;
    multibytetowidechar(s, &r);
    return r;
}

static inline int GetLastError()
{
    return errno;
}

// Milliseconds of the monotonic clock; wraps after about 49.7 days.
static inline uint32_t GetTickCount()
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint32_t>(static_cast<uint64_t>(ts.tv_sec) * 1000u +
                                 static_cast<uint64_t>(ts.tv_nsec) / 1000000u);
}

// Sets the whole process locale by code page. Changes process-wide state:
// only for single-threaded start-up code.
static inline const char* set_locale(int codePage)
{
    const char* name;
    switch (codePage) {
    case 437: name = "en_US.utf8"; break;
    case 850: name = ".850"; break;
    case 852: name = "hr_HR hu_HU pl_PL ro_RO sk_SK"; break;
    case 858: name = ".858"; break;
    case 860: name = "pt_PT.utf8"; break;
    case 863: name = "fr_CA.utf8"; break;
    case 866: name = "ru_RU.utf8"; break;
    case 932: name = "ja_JP.sjis"; break;
    case 936: name = "zh_CN.gbk"; break;
    case 1252: name = ".1252"; break;
    default: name = ""; break;
    }
    return setlocale(LC_ALL, name);
}
