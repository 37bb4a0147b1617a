/*
 * Checks conversion between wide and multibyte text, the copy, append and length functions built
 * around it, and the helpers that convert file names. The results depend on the active locale, so
 * a test that needs a certain one installs it for its own thread through ThreadLocale. The
 * file-name conversion instead takes the locale from the environment, which a namespace-level
 * initializer sets before the first test runs. The last test runs both kinds of conversion from
 * several threads at once.
 */
#include "CWString.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

// The environment's locale, read when the first file name is converted.
const int kEnv = (setenv("LC_ALL", "C.UTF-8", 1), 0);

// Runs the test body's conversions under one locale on this thread only.
class ThreadLocale {
public:
    explicit ThreadLocale(const char* name)
        : m_loc(newlocale(LC_ALL_MASK, name, static_cast<locale_t>(0))), m_old(uselocale(m_loc))
    {
    }
    ~ThreadLocale()
    {
        // The earlier locale goes back first, because a locale must not be freed while the thread
        // still uses it.
        uselocale(m_old);
        freelocale(m_loc);
    }

private:
    // Declared before m_old because members are initialized in this order, and the initializer of
    // m_old installs m_loc.
    locale_t m_loc;
    locale_t m_old;
};

} // namespace

TEST(CWString, NarrowAndWideForms)
{
    ThreadLocale utf8("C.UTF-8");
    const struct {
        const wchar_t* wide;
        const char* narrow;
    } cases[] = {
        {L"", ""},
        {L"Model", "Model"},
        {L"Gr\xFC\xDF" L"e \x20AC", "Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC"},
        {L"\x65E5\x672C\x8A9E", "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E"},  // three bytes each: kept whole
    };
    for (const auto& c : cases) {
        _CW fromWide(c.wide);
        EXPECT_STREQ(c.narrow, fromWide.GetStrNarrow());
        EXPECT_EQ(static_cast<int>(std::strlen(c.narrow)), fromWide.GetCharsNarrow());
        EXPECT_EQ(static_cast<int>(std::wcslen(c.wide)), fromWide.GetCharsWide());
        // This compares pointers, not text: the object hands back the caller's own wide string,
        // which therefore has to outlive it.
        EXPECT_EQ(c.wide, static_cast<const wchar_t*>(fromWide));

        _CW fromNarrow(c.narrow);
        EXPECT_STREQ(c.wide, fromNarrow.GetStrWide());
        EXPECT_STREQ(c.wide, fromNarrow.GetStrText());
        EXPECT_EQ(static_cast<int>(std::wcslen(c.wide)), fromNarrow.GetCharsText());
        EXPECT_EQ(static_cast<int>(std::strlen(c.narrow)), fromNarrow.GetCharsNarrow());
    }

    // A null source gives a null result and zero lengths, unlike the empty string in the table,
    // which gives an empty result.
    _CW nullWide(static_cast<const wchar_t*>(nullptr));
    EXPECT_EQ(nullptr, nullWide.GetStrNarrow());
    EXPECT_EQ(0, nullWide.GetCharsNarrow());
    EXPECT_EQ(0, nullWide.GetCharsWide());

    // A length given reads no further than that, terminated or not.
    const char raw[] = {'a', 'b', 'c', 'd'};
    _CW part(raw, 3);
    EXPECT_STREQ(L"abc", part.GetStrWide());
    _CW widePart(L"abcdef", 2);
    EXPECT_STREQ("ab", widePart.GetStrNarrow());
}

TEST(CWString, UnconvertibleTextEndsBeforeTheFailingCharacter)
{
    {
        ThreadLocale c("C");
        _CW euro(L"ab\x20AC" L"cd");  // the euro sign has no form in "C"
        EXPECT_STREQ("ab", euro.GetStrNarrow());
        EXPECT_EQ(2, euro.GetCharsNarrow());
        char out[16];
        // The result excludes the terminator, yet one is written: out starts uninitialized and the
        // comparison below relies on it.
        EXPECT_EQ(2, cw_memcpy(0, out, L"ab\x20AC", 8));
        EXPECT_STREQ("ab", out);
    }
    ThreadLocale utf8("C.UTF-8");
    // The byte FF can't occur in UTF-8, so everything from it on is dropped, the readable "tail"
    // included.
    _CW bad("ok\xFF\xFEtail");
    EXPECT_STREQ(L"ok", bad.GetStrWide());
    _CW cut("x\xE2\x82", 3);  // a sequence cut by the given length
    EXPECT_STREQ(L"x", cut.GetStrWide());
}

TEST(CWString, CopyFamily)
{
    std::vector<char> src(65536), dst(65536, 0);
    // As 7 is odd, the pattern runs through all 256 byte values, zero included, before it repeats,
    // so a copy that stopped at a terminator would show.
    for (size_t i = 0; i < src.size(); ++i)
        src[i] = static_cast<char>(i * 7 + 1);
    EXPECT_EQ(65536, cw_memcpy(dst.data(), src.data(), 65536));
    EXPECT_EQ(src, dst);
    // A null destination gives 0 when no conversion is involved; the converting form further down
    // gives the size needed instead.
    EXPECT_EQ(0, cw_memcpy(static_cast<char*>(nullptr), src.data(), 5));

    EXPECT_EQ(0, cw_strlen(static_cast<const char*>(nullptr)));
    EXPECT_EQ(0, cw_strlen(static_cast<const wchar_t*>(nullptr)));
    EXPECT_EQ(3, cw_strlen(L"abc"));

    char n[32];
    wchar_t w[32];
    EXPECT_EQ(4, cw_memcpy(n, "abc", -1));  // terminator included
    EXPECT_EQ(3, cw_strcpy(n, "xyz"));
    // The result counts only the appended characters, 2, not the new total of 5.
    EXPECT_EQ(2, cw_strcat(n, "12"));
    EXPECT_STREQ("xyz12", n);
    EXPECT_EQ(3, cw_strcpy(1252, w, L"abc"));
    EXPECT_EQ(1, cw_strcat(w, L"d"));
    EXPECT_STREQ(L"abcd", w);

    ThreadLocale utf8("C.UTF-8");
    EXPECT_EQ(3, cw_strcpy(n, L"\x20AC"));
    EXPECT_STREQ("\xE2\x82\xAC", n);
    EXPECT_EQ(2, cw_strcat(n, L"ab"));
    EXPECT_STREQ("\xE2\x82\xAC" "ab", n);
    // With no destination the call only measures: 3 bytes for the euro sign and 2 for "ab" make 5,
    // and the terminator isn't counted although the length is -1.
    EXPECT_EQ(5, cw_memcpy(0, static_cast<char*>(nullptr), L"\x20AC" L"ab", -1));
    EXPECT_EQ(1, cw_strcpy(w, "\xE2\x82\xAC"));
    EXPECT_STREQ(L"\x20AC", w);
    // The count limits the source characters read, so 2 gives "ab" and 0 gives nothing.
    EXPECT_EQ(2, cw_memcpy(0, w, "abcdef", 2));
    EXPECT_EQ(0, cw_memcpy(0, w, "abcdef", 0));
    EXPECT_EQ(0, cw_memcpy(0, n, L"abc", 0));
    // The narrowing limit of 2n bytes is never passed.
    std::memset(n, '#', sizeof n);
    // A count of 2 allows 4 bytes. The first euro sign takes 3 and the second would end at 6, so
    // it is left out whole and n[4] keeps its fill.
    EXPECT_EQ(3, cw_memcpy(0, n, L"\x20AC\x20AC", 2));
    EXPECT_EQ('#', n[4]);

    cw_memset(n, 'q', 3);
    EXPECT_EQ(0, std::strncmp(n, "qqq", 3));
    // The count is in characters, not bytes; otherwise w[1] would not be reached.
    cw_memset(w, L'z', 2);
    EXPECT_EQ(L'z', w[1]);
}

TEST(CWString, HeaderHelpers)
{
    wchar_t* copy = copywidechar(L"trace text");
    EXPECT_STREQ(L"trace text", copy);
    // The helpers return arrays made with new[], which the caller has to release with delete[].
    delete[] copy;
    EXPECT_EQ(nullptr, copywidechar(nullptr));

    // The first file-name conversion moves the process to the environment's locale.
    wchar_t name[] = L"/tmp/\x20AC.bmp";
    char* narrow = nullptr;
    // Five bytes for "/tmp/", three for the euro sign and four for ".bmp" make 12.
    EXPECT_EQ(12, widechartomultibyte(name, &narrow));
    EXPECT_STREQ("/tmp/\xE2\x82\xAC.bmp", narrow);
    delete[] narrow;
    EXPECT_STREQ("C.UTF-8", setlocale(LC_ALL, nullptr));

    wchar_t* wide = nullptr;
    EXPECT_EQ(3, multibytetowidechar("a\xE2\x82\xAC" "b", &wide));
    EXPECT_STREQ(L"a\x20AC" L"b", wide);
    delete[] wide;
    wchar_t* again = copymultbyte("xyz");
    EXPECT_STREQ(L"xyz", again);
    delete[] again;

    errno = ENOENT;
    EXPECT_EQ(ENOENT, GetLastError());
    uint32_t a = GetTickCount();
    uint32_t b = GetTickCount();
    // The signed view of the unsigned difference survives a counter wrap: a = 0xFFFFFFFF and b = 2
    // give -3, still not above 0.
    EXPECT_LE(static_cast<int32_t>(a - b), 0);
}

TEST(CWString, ConversionsOnManyThreads)
{
    // Every thread converts file names and trace texts at once; the locale
    // switch must not race with them (checked by the thread sanitizer).
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < 300; ++i) {
                wchar_t name[] = L"Printerlog/\x20AC-Printer_.log";
                char* out = nullptr;
                int n = widechartomultibyte(name, &out);
                // The euro sign counts as 3 bytes among 24 single-byte characters, which makes 27;
                // a thread that converted under the wrong locale would get less.
                EXPECT_EQ(27, n);
                delete[] out;
                _CW cw(L"status text");
                EXPECT_EQ(11, cw.GetCharsNarrow());
                (void)t;
            }
        });
    }
    for (auto& th : threads)
        th.join();
}
