#pragma once

#include <locale.h>

#include <cstddef>
#include <string>

namespace mutil {

// Locale handling without changing process-wide state behind other threads'
// backs: conversions that must use the environment's locale run under a
// thread-local locale, and case folding uses one locale captured once so
// that the order of case-insensitive maps never changes while they live.
class MLocale {
public:
    // The environment's locale (LC_ALL ""), created once; falls back to "C".
    static locale_t environment();
    // The locale used for case folding of keys, captured once.
    static locale_t caseFolding();
    // Switches the process to the environment's locale the first time it is
    // called; later calls do nothing.
    static void adoptEnvironmentOnce();

    // Wide to narrow in the calling thread's current locale, character by
    // character: stops at a terminator, after n characters (n < 0: no
    // limit), before a character that does not convert, or before the byte
    // limit maxBytes (< 0: no limit) would be passed. Returns false when a
    // character did not convert.
    static bool narrow(const wchar_t* s, long n, std::string& out, long maxBytes = -1);
    // Narrow to wide in the current locale: at most n bytes (n < 0: up to
    // the terminator) and at most maxChars characters (< 0: no limit).
    static bool widen(const char* s, long n, std::wstring& out, long maxChars = -1);
};

} // namespace mutil
