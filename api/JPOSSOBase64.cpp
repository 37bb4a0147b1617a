#include "JPOSSOBase64.h"

#include <cstdlib>
#include <cstring>

namespace {

const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

} // namespace

int find_pos(char c)
{
    if (c == '\0')
        return -1;
    const char* p = std::strchr(kAlphabet, c);
    return p ? static_cast<int>(p - kAlphabet) : -1;
}

unsigned char* base64_decode(const char* text, int length, int* outLength)
{
    if (outLength)
        *outLength = 0;
    if (!text || length < 0 || length % 4 != 0)
        return nullptr;

    int padding = 0;
    if (length > 0 && text[length - 1] == '=')
        ++padding;
    if (length > 1 && text[length - 2] == '=')
        ++padding;
    if (padding == 1 && text[length - 1] != '=')
        return nullptr; // "x=" followed by a data character
    const int size = length / 4 * 3 - padding;

    // One byte more so that empty input still gets a block to free.
    unsigned char* out = static_cast<unsigned char*>(std::malloc(static_cast<size_t>(size) + 1));
    if (!out)
        return nullptr;

    int w = 0;
    for (int i = 0; i < length; i += 4) {
        int v[4];
        for (int k = 0; k < 4; ++k) {
            const int at = i + k;
            const bool padPlace = at >= length - padding;
            v[k] = padPlace ? 0 : find_pos(text[at]);
            if (!padPlace && v[k] < 0) {
                std::free(out);
                return nullptr;
            }
        }
        const unsigned int group = (static_cast<unsigned int>(v[0]) << 18) | (static_cast<unsigned int>(v[1]) << 12) |
                                   (static_cast<unsigned int>(v[2]) << 6) | static_cast<unsigned int>(v[3]);
        const unsigned char bytes[3] = {static_cast<unsigned char>(group >> 16),
                                        static_cast<unsigned char>(group >> 8), static_cast<unsigned char>(group)};
        for (int k = 0; k < 3 && w < size; ++k)
            out[w++] = bytes[k];
    }
    out[size] = 0;
    if (outLength)
        *outLength = size;
    return out;
}
