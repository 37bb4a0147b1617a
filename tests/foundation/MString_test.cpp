/*
 * Checks text helpers for case-blind comparison, integer parsing, host binary-string conversion
 * and printf-style formatting. Most tests walk a table of inputs and expected results, so a new
 * edge case is usually one more row. Conversion runs in both directions, with the decoders filling
 * a std::wstring and the encoder handing back a buffer that the test releases with free. Non-ASCII
 * case folding depends on the locale variable, which is set during static initialisation, before
 * the tests run.
 */
#include "MString.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>

using namespace mutil;

namespace {

// Case folding follows the environment's locale, captured once per process.
const int kEnv = (setenv("LC_ALL", "C.UTF-8", 1), 0);

} // namespace

TEST(MString, CaseInsensitiveComparison)
{
    const struct {
        const wchar_t* a;
        const wchar_t* b;
        int cmp;
    } cases[] = {
        {L"abc", L"ABD", -1}, {L"ABC", L"abc", 0}, {L"ab", L"abc", -1}, {L"abc", L"ab", 1},
        {L"", L"", 0},        {L"", L"a", -1},     {L"Model", L"MODEL", 0}, {L"a_", L"A^", 1},
        {L"\xE4pfel", L"\xC4PFEL", 0},  // non-ASCII letters fold too
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.cmp, CompareNoCase(c.a, c.b)) << c.a << " " << c.b;
        EXPECT_EQ(c.cmp < 0, LessNoCase(c.a, c.b));
        EXPECT_EQ(c.cmp == 0, EqualNoCase(c.a, c.b));
        // The limit of 7 is longer than the longest operand, so the bounded form has to agree with
        // the unbounded one.
        EXPECT_EQ(c.cmp == 0, EqualNoCase(c.a, c.b, 7));
        EXPECT_EQ(c.cmp < 0, MStringCmpNoCase()(c.a, c.b));
    }
    // '_' (0x5F) sorts after 'A'..'Z' only once both are upper case.
    EXPECT_TRUE(MStringCmp(0)(L"B", L"a"));
    // Argument 0 compares raw codes, so 'B' (0x42) sorts before 'a' (0x61). Argument 1 folds
    // first, and B then sorts after A.
    EXPECT_FALSE(MStringCmp(1)(L"B", L"a"));

    std::map<std::wstring, int, MStringCmpNoCase> m;
    m.emplace(L"IOType", 1);
    // The key equals the first one under folding, so emplace inserts nothing and the value 1
    // survives.
    m.emplace(L"iotype", 2);
    m.emplace(L"IOPort", 3);
    EXPECT_EQ(2u, m.size());
    EXPECT_EQ(1, m.at(L"IOTYPE"));
}

TEST(MString, ConvertIntegers)
{
    const struct {
        const wchar_t* text;
        int flags;
        bool ok;
        int value;
    } cases[] = {
        {L"  42", 0, true, 42},     {L"-42", 0, false, 0},     {L"-42", 1, true, -42},
        {L"0x1b", 0, false, 0},     {L"0x1b", 2, true, 27},    {L"0X1B", 4, true, 27},
        {L"ff", 4, true, 255},      {L"FF", 2, false, 0},      {L"12 abc", 0, true, 12},
        {L"12a", 0, false, 0},      {L"", 0, false, 0},        {L"   ", 2, false, 0},
        {L"-", 1, true, 0},         {L"0", 0, true, 0},        {L"007", 0, true, 7},
        {L"x10", 2, true, 16},      {L"12\t", 0, false, 0},    {L"\t12", 0, false, 0},
        {L"600", 2, true, 600},     {L"-1", 2, false, 0},      {L"4294967297", 0, true, 1},
        {L"0xFFFFFFFF", 2, true, -1}, {L"2147483648", 0, true, static_cast<int>(0x80000000u)},
        {L"-0x10", 3, true, -16},   {L"1B", 4, true, 27},      {L"1b", 0, false, 0},
    };
    for (const auto& c : cases) {
        // The preset 12345 shows that a failed conversion leaves the caller's variable untouched.
        // Successful values wrap to 32 bits: 4294967297 is 2^32 + 1 and yields 1. Flag 1 admits a
        // minus sign, while 2 and 4 admit hex. Under 2, "600" stays decimal and "FF" fails, but
        // under 4 "ff" gives 255.
        int v = 12345;
        EXPECT_EQ(c.ok, MConvert(c.text, v, c.flags)) << c.text << " flags " << c.flags;
        EXPECT_EQ(c.ok ? c.value : 12345, v) << c.text;
    }
}

TEST(MString, BinaryConversionDecoders)
{
    wchar_t nibble[] = L"4142";
    wchar_t nibbleOdd[] = L"41424";
    wchar_t decimal[] = L"065066";
    wchar_t decimalBig[] = L"999";
    wchar_t plain[] = L"ab";
    wchar_t high[] = {0x3A, 0x3B, 0};  // ":;" is the nibble form of 0xAB
    const struct {
        wchar_t* in;
        long conversion;
        std::wstring out;
    } cases[] = {
        {nibble, 1, L"AB"},        {nibbleOdd, 1, L"AB"},   {decimal, 2, L"AB"},
        {decimalBig, 2, L"\x3E7"}, {plain, 0, L"ab"},       {plain, 3, L""},
        {high, 1, L"\xAB"},        {nullptr, 0, L""},
    };
    for (const auto& c : cases) {
        // Stale content proves that the output is replaced even for a null input or an unknown
        // conversion.
        std::wstring out = L"old";
        MBstrToStr(c.in, out, c.conversion);
        EXPECT_EQ(c.out, out) << c.conversion;
    }

    // Exactly len characters: U+0000 in host data is data.
    wchar_t withNul[] = {L'a', 0, L'b', L'c'};
    std::wstring out;
    MBstrToStr_Len(withNul, out, 3, 0);
    EXPECT_EQ(std::wstring(L"a\0b", 3), out);
    wchar_t nibbleNul[] = {L'0', L'0', L'4', L'1'};
    MBstrToStr_Len(nibbleNul, out, 4, 1);
    EXPECT_EQ(std::wstring(L"\0A", 2), out);
    // A negative length means reading up to the terminator.
    MBstrToStr_Len(plain, out, -1, 0);
    EXPECT_EQ(L"ab", out);
    // One nibble character is not a full pair, so nothing is decoded.
    MBstrToStr_Len(nibble, out, 1, 1);
    EXPECT_EQ(L"", out);

    const struct {
        long conversion;
        const wchar_t* out;
    } back[] = {{0, L"A\xAB"}, {1, L"41:;"}, {2, L"065171"}, {9, L""}};
    // 0xAB is 171, hence "065171" in decimal form, and its nibbles 0x3A and 0x3B print as ":;".
    // Unknown conversion 9 still allocates an empty string, so the result can be freed in each
    // row.
    for (const auto& b : back) {
        wchar_t* r = nullptr;
        MStrToBstr(L"A\xAB", &r, b.conversion);
        ASSERT_NE(nullptr, r);
        EXPECT_STREQ(b.out, r);
        std::free(r);
    }
}

TEST(MString, Format)
{
    std::string n;
    MFormat(n, "%s-%d-%ls", "a", 7, L"wide text");
    EXPECT_EQ("a-7-wide text", n);
    // Overlong narrow output is cut at 2000 characters, whereas overlong wide output is replaced
    // as a whole by "<Error>".
    MFormat(n, "%s", std::string(2500, 'x').c_str());
    EXPECT_EQ(std::string(2000, 'x'), n);

    std::wstring w;
    MFormat(w, L"%ls|%s|%d", L"QALVJavaPOSSO_PtrClaim_RS232", "narrow", 1);
    EXPECT_EQ(L"QALVJavaPOSSO_PtrClaim_RS232|narrow|1", w);
    MFormat(w, L"%ls", std::wstring(2000, L'y').c_str());
    EXPECT_EQ(std::wstring(2000, L'y'), w);
    MFormat(w, L"%ls", std::wstring(2500, L'y').c_str());
    EXPECT_EQ(L"<Error>", w);

    // Outside text given as an argument stays data.
    MFormat(w, L"%ls", L"%n%s%ls");
    EXPECT_EQ(L"%n%s%ls", w);
    EXPECT_EQ(L"", GetLastErrorString(5));
    EXPECT_EQ(L"", GetLastErrorString(5ul));
}
