// The exported frame's own helpers: the shared text buffer of the string
// getters, the nibble form of host bytes and the Base64 decoder.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>

#include "JPOSSOBase64.h"
#include "JPOSSOFrame.h"

namespace {

wchar_t* mallocText(const std::wstring& s)
{
    wchar_t* p = static_cast<wchar_t*>(std::malloc((s.size() + 1) * sizeof(wchar_t)));
    std::wmemcpy(p, s.c_str(), s.size() + 1);
    return p;
}

TEST(StringResult, OneBufferForEveryGetter)
{
    char* first = stringResult(mallocText(L"Receipt printer"));
    EXPECT_STREQ(first, "Receipt printer");
    char* second = stringResult(mallocText(L"abc"));
    EXPECT_EQ(first, second);
    EXPECT_EQ(first, cText);
    EXPECT_STREQ(first, "abc");
    // The earlier, longer text is gone, not just overwritten at its start.
    EXPECT_EQ(cText[4], '\0');
}

TEST(StringResult, EmptyAndNullTexts)
{
    stringResult(mallocText(L"something"));
    EXPECT_STREQ(stringResult(mallocText(L"")), "");
    EXPECT_EQ(cText[0], '\0');
    stringResult(mallocText(L"something"));
    EXPECT_STREQ(stringResult(nullptr), "");
}

TEST(StringResult, LongTextIsCutAndTerminated)
{
    std::wstring longText(5000, L'x');
    char* r = stringResult(mallocText(longText));
    EXPECT_EQ(std::strlen(r), static_cast<size_t>(cTextSize - 1));
    EXPECT_EQ(r[cTextSize - 1], '\0');
}

TEST(StringResult, CutAtAWholeCharacter)
{
    // Needs a locale with multi-byte characters.
    if (!std::setlocale(LC_ALL, "C.UTF-8"))
        GTEST_SKIP() << "no C.UTF-8 locale";
    setenv("LC_ALL", "C.UTF-8", 1);
    // 4094 one-byte characters, then a two-byte one that cannot fit whole.
    std::wstring text(cTextSize - 2, L'a');
    text += L'\u00E9';
    char* r = stringResult(mallocText(text));
    EXPECT_EQ(std::strlen(r), static_cast<size_t>(cTextSize - 2));
    unsetenv("LC_ALL");
}

TEST(BinaryConversion, NibbleForm)
{
    const char bytes[] = {'\x00', '\x7F', '\xFF', '\x41', '\xAB'};
    wchar_t out[11];
    std::wmemset(out, L'#', 11);
    binaryConversion(bytes, 5, out, 11);
    EXPECT_EQ(std::wstring(out, 10), L"007???41:;");
    // No terminator is written.
    EXPECT_EQ(out[10], L'#');
}

TEST(BinaryConversion, NeverBeyondTheBuffer)
{
    const char bytes[] = {'\x12', '\x34', '\x56'};
    wchar_t out[6];
    std::wmemset(out, L'#', 6);
    binaryConversion(bytes, 3, out, 3);
    EXPECT_EQ(std::wstring(out, 6), L"123###");
    binaryConversion(bytes, -1, out, 6);
    binaryConversion(nullptr, 3, out, 6);
    binaryConversion(bytes, 3, nullptr, 6);
    EXPECT_EQ(std::wstring(out, 6), L"123###");
}

TEST(Base64, Decodes)
{
    struct Case {
        const char* text;
        const char* bytes;
        int length;
    } cases[] = {
        {"", "", 0},
        {"TWFu", "Man", 3},
        {"TWE=", "Ma", 2},
        {"TQ==", "M", 1},
        {"AP8=", "\x00\xFF", 2},
        {"+/+/", "\xFB\xFF\xBF", 3},
    };
    for (const Case& c : cases) {
        int n = -1;
        unsigned char* r = base64_decode(c.text, static_cast<int>(std::strlen(c.text)), &n);
        ASSERT_NE(r, nullptr) << c.text;
        EXPECT_EQ(n, c.length) << c.text;
        EXPECT_EQ(std::memcmp(r, c.bytes, static_cast<size_t>(c.length)), 0) << c.text;
        std::free(r);
    }
}

TEST(Base64, RefusesWhatIsNotBase64)
{
    const char* bad[] = {"TWF", "TW=u", "T===", "TW*u", "=AAA", "TWFu\n"};
    for (const char* text : bad) {
        int n = -1;
        EXPECT_EQ(base64_decode(text, static_cast<int>(std::strlen(text)), &n), nullptr) << text;
        EXPECT_EQ(n, 0) << text;
    }
    EXPECT_EQ(base64_decode(nullptr, 4, nullptr), nullptr);
    EXPECT_EQ(base64_decode("TWFu", -4, nullptr), nullptr);
    EXPECT_EQ(find_pos('A'), 0);
    EXPECT_EQ(find_pos('/'), 63);
    EXPECT_EQ(find_pos('='), -1);
    EXPECT_EQ(find_pos('\0'), -1);
}

} // namespace
