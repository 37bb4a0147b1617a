/*
 * Converts text between Unicode and printer code pages. Code page 858 is served by the table here
 * and its sorted reverse; the other conversions go through iconv with converters cached per
 * thread. toUtf16 and encode check their arguments and then call convertOnce, which resets the
 * cached converter, converts the whole input and flushes it, or fails as a whole.
 */
#include "MCodePage.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

// Characters of the bytes 0x80 to 0xFF of code page 858.
const unsigned short kCp858High[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00F8, 0x00A3, 0x00D8, 0x00D7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x00AE, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x00C1, 0x00C2, 0x00C0,
    0x00A9, 0x2563, 0x2551, 0x2557, 0x255D, 0x00A2, 0x00A5, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x00E3, 0x00C3,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x00A4,
    0x00F0, 0x00D0, 0x00CA, 0x00CB, 0x00C8, 0x20AC, 0x00CD, 0x00CE,
    0x00CF, 0x2518, 0x250C, 0x2588, 0x2584, 0x00A6, 0x00CC, 0x2580,
    0x00D3, 0x00DF, 0x00D4, 0x00D2, 0x00F5, 0x00D5, 0x00B5, 0x00FE,
    0x00DE, 0x00DA, 0x00DB, 0x00D9, 0x00FD, 0x00DD, 0x00AF, 0x00B4,
    0x00AD, 0x00B1, 0x2017, 0x00BE, 0x00B6, 0x00A7, 0x00F7, 0x00B8,
    0x00B0, 0x00A8, 0x00B7, 0x00B9, 0x00B3, 0x00B2, 0x25A0, 0x00A0,
};

// The table above turned round: pairs of character and byte, sorted by character so that
// cp858FromUnicode can search by halves.
struct Cp858Reverse {
    std::pair<unsigned int, unsigned char> entries[128];
    Cp858Reverse()
    {
        for (int i = 0; i < 128; ++i)
            entries[i] = std::make_pair(static_cast<unsigned int>(kCp858High[i]), static_cast<unsigned char>(0x80 + i));
        std::sort(entries, entries + 128);
    }
};

const Cp858Reverse& cp858Reverse()
{
    // Built at the first call; the language makes that initialisation safe when several threads
    // arrive together.
    static const Cp858Reverse table;
    return table;
}

// The converters of one thread, kept for its life: opening a converter
// costs far more than a conversion, and a converter in use belongs to one
// thread, so no conversion waits for another.
class ThreadConverters {
public:
    // Runs when the thread ends, as t_converters is thread_local.
    ~ThreadConverters()
    {
        for (Entry& e : m_entries)
            if (e.cd != kNone)
                iconv_close(e.cd);
    }

    // The converter, or kNone when the library has none for the pair.
    iconv_t get(const char* to, const char* from)
    {
        for (Entry& e : m_entries)
            if (e.to == to && e.from == from)
                return e.cd;
        // When eight pairs are held, the one opened first is closed and dropped, however recently
        // it was used.
        if (m_entries.size() >= kKept) {
            if (m_entries.front().cd != kNone)
                iconv_close(m_entries.front().cd);
            m_entries.erase(m_entries.begin());
        }
        // A failed open is kept as well, so a pair the library does not know is not tried again
        // while its entry stays.
        m_entries.push_back(Entry{to, from, iconv_open(to, from)});
        return m_entries.back().cd;
    }

    static const iconv_t kNone;

private:
    struct Entry {
        std::string to;
        std::string from;
        iconv_t cd;
    };
    static const size_t kKept = 8;
    std::vector<Entry> m_entries;
};

const iconv_t ThreadConverters::kNone = reinterpret_cast<iconv_t>(-1);

thread_local ThreadConverters t_converters;

// One iconv pass over the whole input; the bytes written or -1.
int convertOnce(const char* to, const char* from, const char* input, size_t inputBytes, char* output,
                size_t outputBytes)
{
    iconv_t cd = t_converters.get(to, from);
    if (cd == ThreadConverters::kNone)
        return -1;
    // Whatever an earlier, failed pass left half done is forgotten.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    // iconv asks for a non-const pointer but does not write to the input.
    char* in = const_cast<char*>(input);
    size_t inLeft = inputBytes;
    char* out = output;
    size_t outLeft = outputBytes;
    // With empty input the null pointer turns this call into a plain flush. Invalid or cut-off
    // input and a full output buffer give -1; bytes written before that may remain in output.
    size_t r = iconv(cd, inputBytes ? &in : nullptr, &inLeft, &out, &outLeft);
    if (r != static_cast<size_t>(-1)) {
        // Stateful targets may owe a closing shift sequence.
        r = iconv(cd, nullptr, nullptr, &out, &outLeft);
    }
    if (r == static_cast<size_t>(-1) || inLeft != 0)
        return -1;
    return static_cast<int>(outputBytes - outLeft);
}

} // namespace

unsigned char MCodePage::cp858FromUnicode(unsigned int c)
{
    if (c < 0x80)
        return static_cast<unsigned char>(c);
    // For example U+00E9 stands at index 2 of the table and gives 0x82, U+20AC at index 85 gives
    // 0xD5.
    const Cp858Reverse& t = cp858Reverse();
    const auto* end = t.entries + 128;
    const auto* it = std::lower_bound(t.entries, end, std::make_pair(c, static_cast<unsigned char>(0)));
    if (it != end && it->first == c)
        return it->second;
    // 0 means no such character in the code page; it is also the result for U+0000.
    return 0;
}

int MCodePage::toUtf16(const wchar_t* input, int inputBytes, char* output, int outputBytes)
{
    if (inputBytes < 0 || outputBytes < 0 || (inputBytes > 0 && (!input || !output)))
        return -1;
    // Both sizes are in bytes, with four per input character. UCS-2 has no form for characters
    // above U+FFFF, so such text fails.
    return convertOnce("UCS-2LE", "UCS-4LE", reinterpret_cast<const char*>(input), static_cast<size_t>(inputBytes),
                       output, static_cast<size_t>(outputBytes));
}

// For page 858 the input holds four bytes per character, for other pages UTF-16LE. On success the
// caller owns *result and releases it with delete[]; when the call is refused or fails, *result is
// left as it was. Empty input can also return 0, but with *result set.
int MCodePage::encode(int codePage, const char* input, int inputBytes, char** result)
{
    // The upper limit keeps inputBytes + 4 within an int.
    if (!result || inputBytes < 0 || (inputBytes > 0 && !input) || inputBytes > 0x7FFFFFFF - 4)
        return 0;
    // Zeroed, so bytes the conversion does not fill read as 0.
    char* out = new char[static_cast<size_t>(inputBytes) + 4]();
    int count = 0;
    if (codePage == 858) {
        // One to three bytes left over at the end are ignored.
        count = inputBytes / 4;
        for (int i = 0; i < count; ++i) {
            unsigned int c = 0;
            // memcpy, because a char pointer need not be aligned for an int.
            std::memcpy(&c, input + 4 * i, 4);
            // A character without a byte in page 858 becomes 0 and the rest is still converted,
            // whereas the iconv road gives up the whole text.
            out[i] = static_cast<char>(cp858FromUnicode(c));
        }
    } else {
        char name[64];
        std::snprintf(name, sizeof name, "CP%d", codePage);
        count = convertOnce(name, "UTF-16LE", input, static_cast<size_t>(inputBytes), out,
                            static_cast<size_t>(inputBytes) + 4);
        if (count < 0) {
            delete[] out;
            return 0;
        }
    }
    *result = out;
    return count;
}
