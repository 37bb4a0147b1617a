#pragma once

// String utilities: case-insensitive comparison, integer parsing, the
// BinaryConversion decoders and printf into strings.

#include <string>

#include "CWString.h"
#include "MStringCmp.h"
#include "MStringCmpNoCase.h"

namespace mutil {

// Compare towupper of each character, as unsigned values, in a case
// folding locale captured once (so map orders never change); a proper
// prefix is less.
bool LessNoCase(const std::wstring& a, const std::wstring& b);
bool EqualNoCase(const std::wstring& a, const std::wstring& b);
bool EqualNoCase(const std::wstring& a, const std::wstring& b, int);
int CompareNoCase(const std::wstring& a, const std::wstring& b);

// Integer parsing. Flags: 1 allows a leading "-", 2 allows a "0x" prefix
// (hexadecimal), 4 reads hexadecimal without a prefix. Leading spaces are
// skipped; the digits must be followed by the end or a space. Overflow
// wraps in 32 bits. On false, value is left untouched.
enum { MCONVERT_SIGNED = 1, MCONVERT_HEXPREFIX = 2, MCONVERT_HEX = 4 };
bool MConvert(const std::wstring& s, int& value, int flags);

// UnifiedPOS BinaryConversion (0 none, 1 nibble, 2 decimal) of host text
// into one character per byte. The _Len form reads exactly len characters,
// U+0000 included (negative len with conversion 0: up to the terminator).
void MBstrToStr_Len(wchar_t* in, std::wstring& out, long len, long conversion);
void MBstrToStr(wchar_t* in, std::wstring& out, long conversion);
// The opposite direction; *out is allocated with malloc (free by the caller).
void MStrToBstr(const std::wstring& s, wchar_t** out, long conversion);

// printf into out through a 2001-character work area. Narrow: a longer
// result keeps its first 2000 characters. Wide: a result that does not fit
// gives "<Error>". Both give "<Error>" when formatting fails. Wide
// arguments take "%ls". The format is always a literal of the caller.
void MFormat(std::string& out, const char* format, ...) __attribute__((format(printf, 2, 3)));
void MFormat(std::wstring& out, const wchar_t* format, ...);

std::wstring GetLastErrorString(unsigned long code);
std::wstring GetLastErrorString(int code);

} // namespace mutil
