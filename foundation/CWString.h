#pragma once

#include "MCommon.h"

// Narrow/wide text holder that makes the other form on first use, in the
// calling thread's current locale. The text given stays the caller's and
// must outlive the holder; the holder owns only what it converts.
class _CW {
public:
    _CW(const char* s);
    _CW(const char* s, int len);
    _CW(const wchar_t* s);
    _CW(const wchar_t* s, int len);
    ~_CW();
    _CW(const _CW&) = delete;
    _CW& operator=(const _CW&) = delete;

    operator char const*() { return GetStrNarrow(); }
    operator wchar_t const*() { return GetStrWide(); }
    const char* GetStrNarrow();
    const wchar_t* GetStrWide();
    const wchar_t* GetStrText() { return GetStrWide(); }
    int GetCharsNarrow();
    int GetCharsWide();
    int GetCharsText() { return GetCharsWide(); }

private:
    void makeNarrow();
    void makeWide();

    char* m_narrow;
    wchar_t* m_wide;
    int m_narrowLen;
    int m_wideLen;
    char m_owner;
};

// Copy and length helpers. The leading int, where present, is a code page
// and is not used. Narrow/wide conversions are bounded: they never write
// more than the limit given and stop before a character that does not
// convert.
int cw_strlen(char const* s);
int cw_strlen(wchar_t const* s);

int cw_memcpy(int cp, char* dst, char const* src, int n);
int cw_memcpy(char* dst, char const* src, int n);
int cw_memcpy(int cp, wchar_t* dst, wchar_t const* src, int n);
int cw_memcpy(wchar_t* dst, wchar_t const* src, int n);
int cw_memcpy(int cp, char* dst, wchar_t const* src, int n);
int cw_memcpy(char* dst, wchar_t const* src, int n);
int cw_memcpy(int cp, wchar_t* dst, char const* src, int n);
int cw_memcpy(wchar_t* dst, char const* src, int n);

int cw_strcpy(char* dst, char const* src);
int cw_strcpy(int cp, char* dst, char const* src);
int cw_strcpy(wchar_t* dst, wchar_t const* src);
int cw_strcpy(int cp, wchar_t* dst, wchar_t const* src);
int cw_strcpy(char* dst, wchar_t const* src);
int cw_strcpy(int cp, char* dst, wchar_t const* src);
int cw_strcpy(wchar_t* dst, char const* src);
int cw_strcpy(int cp, wchar_t* dst, char const* src);

int cw_strcat(char* dst, char const* src);
int cw_strcat(wchar_t* dst, wchar_t const* src);
int cw_strcat(char* dst, wchar_t const* src);
int cw_strcat(wchar_t* dst, char const* src);

void cw_memset(char* dst, char c, int n);
void cw_memset(wchar_t* dst, wchar_t c, int n);
