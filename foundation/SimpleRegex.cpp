/*
 * Walks the run table once, turning each set into a 256-entry membership table and taking input
 * bytes while they belong to it. Nothing taken is handed back: runs of "a" 1 to 3 and then "a" 1
 * to 1 fail on "aaa", because the first run eats all three. No state is kept between calls.
 */
#include "SimpleRegex.h"

#include <cstdint>

namespace {

// Reads one possibly escaped byte at set[i]; advances i. The set's
// terminator is never passed.
unsigned char readByte(const char* set, int& i)
{
    unsigned char c = static_cast<unsigned char>(set[i]);
    // An escape sign that ends the set stands for itself, as no byte follows it.
    if (c != 0x60 || set[i + 1] == '\0') {
        ++i;
        return c;
    }
    char n = set[i + 1];
    if (n == 'x' && set[i + 2] != '\0' && set[i + 3] != '\0') {
        int hi = HexAsciiToNibble(set[i + 2]);
        int lo = HexAsciiToNibble(set[i + 3]);
        i += 4;
        // HexAsciiToNibble gives negative numbers for characters below '0', so both halves are
        // masked.
        return static_cast<unsigned char>(((hi & 15) << 4) | (lo & 15));
    }
    // "`x" without two digits left is a literal x.
    i += 2;
    return static_cast<unsigned char>(n);
}

void buildTable(const char* set, bool member[256])
{
    int i = 0;
    bool negate = set[0] == '^';
    if (negate)
        ++i;
    for (int b = 0; b < 256; ++b)
        member[b] = negate;
    while (set[i] != '\0') {
        unsigned char first = readByte(set, i);
        unsigned char last = first;
        if (set[i] == '-') {
            if (set[i + 1] == '\0')
                break;  // a trailing "-" drops the byte before it
            ++i;
            last = readByte(set, i);
        }
        // The int counter lets a range end at 255 without wrapping; a reversed range such as "z-a"
        // adds nothing.
        for (int b = first; b <= last; ++b)
            member[b] = !negate;
    }
}

} // namespace

int HexAsciiToNibble(char c)
{
    int8_t d = static_cast<int8_t>(static_cast<unsigned char>(c) - 0x30);
    if (d <= 9)
        return d;
    // 'a' gives 0x61 - 0x37 = 0x2A, and the mask leaves 10, the same as for 'A'.
    return (static_cast<unsigned char>(c) - 0x37) & 15;
}

bool SimpleRegex::Match(const char* s, int len, int& matched) const
{
    matched = 0;
    if (!s || len < 0)
        len = 0;
    for (const SimpleRegexElement* e = m_table; e && e->set && e->max >= 1; ++e) {
        bool member[256];
        buildTable(e->set, member);
        int count = 0;
        for (; count < e->min; ++count, ++matched) {
            if (matched >= len || !member[static_cast<unsigned char>(s[matched])])
                return false;
        }
        for (; count < e->max && matched < len && member[static_cast<unsigned char>(s[matched])]; ++count)
            ++matched;
    }
    return true;
}

bool SimpleRegex::Match(const char* s, int len) const
{
    int matched = 0;
    return Match(s, len, matched) && matched == len;
}
