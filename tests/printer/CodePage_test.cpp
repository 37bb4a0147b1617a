// Code-page conversion of print text: the built-in code page 858, the C
// library's converters, the low-8-bit fallback and the escape character.
#include <gtest/gtest.h>

#include <iconv.h>

#include <string>
#include <thread>
#include <vector>

#include "MCodePage.h"
#include "PrintDataTestSupport.h"

using namespace printdata_test;

namespace {

// Checks how print text becomes code-page bytes, both through convertData as a whole and through
// its steps FW2UConvert and EncodingConversion. A table of rows fixes the expected bytes, the C
// library's iconv serves as a second opinion on code page 858, and a sweep compares convertData
// with the two steps run by hand. The last test runs conversions for three code pages at once.
// Each printer keeps its own character set and escape character.
struct Row {
    const char* name;
    int characterSet;
    // Character that is sent as ESC (1B); 0 turns the replacement off.
    int escChar;
    std::wstring text;
    std::string bytes;
};

class ConvertData : public ::testing::TestWithParam<Row> {};

TEST_P(ConvertData, Bytes)
{
    auto p = printerOn();
    const Row& row = GetParam();
    p->properties().setCharacterSet(row.characterSet);
    p->config().setEscChar(row.escChar);
    mutil::MBufClassRef<mutil::MByteBuffer> out = p->convertData(row.text);
    // Empty text must also give a buffer, one of length zero, and not an unset reference.
    ASSERT_TRUE(out.IsSet());
    EXPECT_EQ(hex(out.ref()), row.bytes);
}

// Outside code page 858, one character that cannot be converted sends the whole text to the
// fallback, which keeps the low 8 bits of each character. So the euro sign U+20AC gives AC, and
// the e acute beside U+1F600 gives E9 where code page 437 alone would give 82. Code page 858
// instead puts 00 for just the character it lacks. The escape character is matched by its Unicode
// value: A4 works although code page 858 encodes that sign as CF.
INSTANTIATE_TEST_SUITE_P(
    Receipt, ConvertData,
    ::testing::Values(Row{"Cp437", 437, 0, L"A\u00e9\n", "41 82 0A"},
                      Row{"Cp858ByAlias", 998, 0, L"\u20ac\u0100\n", "D5 00 0A"},
                      Row{"Cp858", 858, 0, L"a\u20ac\u00e9\u0131", "61 D5 82 00"},
                      Row{"Cp858ControlRange", 858, 0, L"\u0080\u009f", "00 00"},
                      Row{"Cp1252ByAlias", 999, 0, L"\u00e9\u20ac", "E9 80"},
                      Row{"Cp1252", 1252, 0, L"\u00e9", "E9"},
                      Row{"Cp866", 866, 0, L"\u0416", "86"},
                      Row{"Cp850", 850, 0, L"\u00e9\u00d7", "82 9E"},
                      Row{"Cp932", 932, 0, L"a\u3042", "61 82 A0"},
                      Row{"AboveBmpFallsBackWhole", 437, 0, L"\u00e9\U0001F600\n", "E9 00 0A"},
                      Row{"UnmappableFallsBackWhole", 437, 0, L"a\u20ac", "61 AC"},
                      Row{"UnknownCodePageFallsBack", 12345, 0, L"\u00e9", "E9"},
                      Row{"Empty", 437, 0, L"", ""},
                      Row{"Cp858Empty", 858, 0, L"", ""},
                      Row{"EscCharBecomesEsc", 437, 0x7E, L"~|bCa", "1B 7C 62 43 61"},
                      Row{"EscCharOff", 437, 0, L"~|bC", "7E 7C 62 43"},
                      Row{"EscStaysEsc", 437, 0x7E, L"\x1b~", "1B 1B"},
                      Row{"EscCharHigh", 858, 0xA4, L"\u00a4|N", "1B 7C 4E"}),
    [](const ::testing::TestParamInfo<Row>& i) { return std::string(i.param.name); });

// Decodes one byte of a code page with the C library, as an oracle.
unsigned int decodeWithLibrary(const char* codePage, unsigned char byte)
{
    iconv_t cd = iconv_open("UCS-4LE", codePage);
    if (cd == reinterpret_cast<iconv_t>(-1))
        return 0xFFFFFFFFu;
    char in[1] = {static_cast<char>(byte)};
    unsigned char out[4] = {0, 0, 0, 0};
    // iconv moves the pointers and counts down the sizes it is given, so it gets copies and the
    // arrays stay reachable.
    char* ip = in;
    char* op = reinterpret_cast<char*>(out);
    size_t il = 1, ol = 4;
    const size_t r = iconv(cd, &ip, &il, &op, &ol);
    iconv_close(cd);
    if (r == static_cast<size_t>(-1))
        return 0xFFFFFFFFu;
    // The bytes are put together from the lowest up, so the result does not depend on the host's
    // byte order. The cast keeps a top byte of 80 or more from overflowing a signed int.
    return out[0] | (out[1] << 8) | (out[2] << 16) | (static_cast<unsigned int>(out[3]) << 24);
}

TEST(CodePage858, TableMatchesTheLibrarysCodePage)
{
    // A missing converter returns 0xFFFFFFFF, which also differs from 0x41, so the test is
    // skipped.
    if (decodeWithLibrary("CP858", 0x41) != 0x41)
        GTEST_SKIP() << "no CP858 converter in the C library";
    for (int b = 0x80; b <= 0xFF; ++b) {
        const unsigned int c = decodeWithLibrary("CP858", static_cast<unsigned char>(b));
        ASSERT_NE(c, 0xFFFFFFFFu) << b;
        EXPECT_EQ(MCodePage::cp858FromUnicode(c), b) << std::hex << c;
    }
    for (unsigned int c = 0; c < 0x80; ++c)
        EXPECT_EQ(MCodePage::cp858FromUnicode(c), c);
    EXPECT_EQ(MCodePage::cp858FromUnicode(0x20AC), 0xD5);
    // Code page 858 has the euro sign at D5, where code page 850 has the dotless i U+0131, so that
    // letter has no byte here.
    EXPECT_EQ(MCodePage::cp858FromUnicode(0x0131), 0);
    EXPECT_EQ(MCodePage::cp858FromUnicode(0x1F600), 0);
}

TEST(CodePageSteps, SixteenBitUnitsAndTheirLimits)
{
    auto p = printerOn();
    const wchar_t text[] = L"A\u00e9";
    char out[8] = {};
    // Eight bytes are two 32-bit wide characters; they become two 16-bit units, low byte first,
    // which makes 4 bytes.
    EXPECT_EQ(p->FW2UConvert(text, 8, out, 8), 4);
    EXPECT_EQ(hex(reinterpret_cast<unsigned char*>(out), 4), "41 00 E9 00");
    const wchar_t wide[] = L"\U0001F600";
    // U+1F600 does not fit in one 16-bit unit and is refused, not split into a surrogate pair.
    EXPECT_EQ(p->FW2UConvert(wide, 4, out, 8), -1);
    // Too little room.
    EXPECT_EQ(p->FW2UConvert(text, 8, out, 2), -1);

    char units[4] = {0x41, 0x00, static_cast<char>(0xE9), 0x00};
    char* result = nullptr;
    EXPECT_EQ(p->EncodingConversion(437, units, 4, &result), 2);
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(hex(reinterpret_cast<unsigned char*>(result), 2), "41 82");
    // The converted bytes come from new[] and belong to the caller.
    delete[] result;

    // A converter the library lacks: 0 and the result untouched.
    char* untouched = reinterpret_cast<char*>(&units);
    EXPECT_EQ(p->EncodingConversion(12345, units, 4, &untouched), 0);
    EXPECT_EQ(untouched, reinterpret_cast<char*>(&units));

    // Code page 858 counts one byte per 32-bit character.
    const wchar_t euro[] = L"\u20ac\u0100x";
    // Cleared because it still points to the freed array, which would satisfy the null check
    // below.
    result = nullptr;
    // Unlike the call for 437, this one takes the wide characters directly: 12 bytes are three
    // characters and give three bytes, with 00 for U+0100.
    EXPECT_EQ(p->EncodingConversion(858, reinterpret_cast<char*>(const_cast<wchar_t*>(euro)), 12, &result), 3);
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(hex(reinterpret_cast<unsigned char*>(result), 3), "D5 00 78");
    delete[] result;
}

// Whether a character is converted through a single-byte code page's table
// or through the library's converter must never show: every character of
// the ranges that code pages use, alone and between ASCII, gives what the
// two conversion steps give.
TEST(CodePageSteps, SingleByteTablesAgreeWithTheConverter)
{
    auto p = printerOn();
    auto stepwise = [&](int codePage, const std::wstring& text) {
        const int bytes = static_cast<int>(4 * text.size());
        std::vector<char> units(static_cast<size_t>(bytes));
        std::string out;
        int n = p->FW2UConvert(text.data(), bytes, units.data(), bytes);
        char* converted = nullptr;
        // A refused first step (-1) counts as 0 here, so both kinds of failure lead to the
        // low-8-bit fallback below.
        int count = n >= 0 ? p->EncodingConversion(codePage, units.data(), n, &converted) : 0;
        if (count > 0)
            out = hex(reinterpret_cast<unsigned char*>(converted), count);
        else
            for (wchar_t c : text)
                out += (out.empty() ? "" : " ") + hex(reinterpret_cast<const unsigned char*>(&c), 1);
        delete[] converted;
        return out;
    };
    // 858 is left out because its conversion reads 32-bit characters, while stepwise passes 16-bit
    // units.
    for (int codePage : {437, 850, 852, 860, 863, 865, 866, 1252}) {
        SCOPED_TRACE(codePage);
        p->properties().setCharacterSet(codePage);
        int differences = 0;
        // Stops after five differences per code page, which keeps the output short when a table is
        // wrong.
        for (unsigned int c = 1; c < 0x10000 && differences < 5; ++c) {
            if ((c >= 0x3000 && c < 0xF000) || (c >= 0xD800 && c <= 0xDFFF))
                continue;
            const std::wstring text = std::wstring(L"a") + static_cast<wchar_t>(c) + L"b";
            const std::string got = hex(p->convertData(text).ref());
            const std::string want = stepwise(codePage, text);
            if (got != want) {
                ++differences;
                ADD_FAILURE() << std::hex << "U+" << c << ": " << got << " instead of " << want;
            }
        }
    }
}

TEST(CodePageSteps, ConversionsOnSeveralThreadsDoNotDisturbEachOther)
{
    auto p437 = printerOn();
    auto p858 = printerOn();
    auto p932 = printerOn();
    p858->properties().setCharacterSet(858);
    p932->properties().setCharacterSet(932);
    struct Job {
        OposPrinter* printer;
        std::wstring text;
        std::string bytes;
    } jobs[] = {{p437.get(), L"\u00e9a", "82 61"}, {p858.get(), L"\u20acb", "D5 62"}, {p932.get(), L"\u3042c", "82 A0 63"}};
    std::vector<std::thread> threads;
    // Each thread counts in its own element, and the vector has its full size before the first
    // thread starts, so no lock is needed. The counts are read only after the joins.
    std::vector<int> failures(3, 0);
    for (int j = 0; j < 3; ++j) {
        threads.emplace_back([&, j]() {
            for (int i = 0; i < 300; ++i)
                if (hex(jobs[j].printer->convertData(jobs[j].text).ref()) != jobs[j].bytes)
                    ++failures[j];
        });
    }
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(failures, std::vector<int>(3, 0));
}

} // namespace
