/*
 * Writes one barcode as an escape sequence with a byte count, and reads the block of such a
 * sequence back into the same fields. write prints the five numbers first, since their length goes
 * into the count that precedes them; read expects the keys in that same order.
 */
#include "BarCodeEscape.h"

#include <climits>
#include <cstdio>
#include <string>

namespace {

bool isBlank(unsigned char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// One decimal integer at p (blanks, an optional sign, at least one digit);
// advances p. Saturates instead of overflowing.
bool readInt(const unsigned char* b, int end, int& p, int& value)
{
    while (p < end && isBlank(b[p]))
        ++p;
    bool negative = false;
    if (p < end && (b[p] == '+' || b[p] == '-')) {
        negative = b[p] == '-';
        ++p;
    }
    if (p >= end || b[p] < '0' || b[p] > '9')
        return false;
    long long v = 0;
    while (p < end && b[p] >= '0' && b[p] <= '9') {
        // Once v has passed INT_MAX + 1 further digits are consumed but not added, so v cannot
        // overflow; the clamps below then bring it into the int range.
        if (v <= static_cast<long long>(INT_MAX) + 1)
            v = v * 10 + (b[p] - '0');
        ++p;
    }
    if (negative)
        v = -v;
    if (v > INT_MAX)
        v = INT_MAX;
    if (v < INT_MIN)
        v = INT_MIN;
    value = static_cast<int>(v);
    return true;
}

} // namespace

bool BarCodeEscape::write(mutil::MByteBuffer& out) const
{
    char params[96];
    const int n = std::snprintf(params, sizeof params, "s%dh%dw%da%dt%dd", symbology, height, width, alignment,
                                textPosition);
    if (n <= 0 || n >= static_cast<int>(sizeof params))
        return false;
    // The 1 is the closing 'e'. "s1h50w100a0t0d" has 14 bytes, so with 5 data bytes the count is
    // 20, written as "020".
    const long long count = static_cast<long long>(n) + data.length() + 1;
    if (count > MaxBlockBytes)
        return false;
    char head[16];
    std::snprintf(head, sizeof head, "\x1b|%03dR", static_cast<int>(count));
    out.append(reinterpret_cast<const unsigned char*>(head), 6);
    out.append(reinterpret_cast<const unsigned char*>(params), n);
    out.append(data);
    out.append(static_cast<unsigned char>('e'));
    return true;
}

bool BarCodeEscape::read(const unsigned char* block, int count)
{
    if (!block || count < 1 || block[count - 1] != 'e')
        return false;
    const int end = count - 1;
    static const char keys[5] = {'s', 'h', 'w', 'a', 't'};
    int* fields[5] = {&symbology, &height, &width, &alignment, &textPosition};
    // Collected here first, so a block that fails to match leaves the fields unchanged.
    int values[5] = {0, 0, 0, 0, 0};
    int p = 0;
    for (int i = 0; i < 5; ++i) {
        if (p >= end || block[p] != static_cast<unsigned char>(keys[i]))
            return false;
        ++p;
        if (!readInt(block, end, p, values[i]))
            return false;
    }
    if (p >= end || block[p] != 'd')
        return false;
    ++p;
    for (int i = 0; i < 5; ++i)
        *fields[i] = values[i];
    data.clear();
    // The count fixes where the data ends, so it may contain 'e' bytes itself.
    data.append(block, p, end - p);
    return true;
}
