/*
 * Builds the three colour tables at compile time, so that greyOf only adds three looked-up shares
 * and shifts by 10.
 */
#include "GreyLevel.h"

namespace imaging {

namespace {

constexpr int32_t share(int i, double c)
{
    // Rounds to the nearest whole share. For 255 the three shares are 29768, 153277 and 78075,
    // together 261120, which is exactly 255 x 1024.
    return static_cast<int32_t>(i * c * 1024 + 0.5);
}

} // namespace

#define UPOS_G8(c, b)                                                                              \
    share(b, c), share(b + 1, c), share(b + 2, c), share(b + 3, c), share(b + 4, c),               \
        share(b + 5, c), share(b + 6, c), share(b + 7, c)
#define UPOS_G64(c, b) UPOS_G8(c, b), UPOS_G8(c, b + 8), UPOS_G8(c, b + 16), UPOS_G8(c, b + 24),  \
        UPOS_G8(c, b + 32), UPOS_G8(c, b + 40), UPOS_G8(c, b + 48), UPOS_G8(c, b + 56)
#define UPOS_G256(c) {UPOS_G64(c, 0), UPOS_G64(c, 64), UPOS_G64(c, 128), UPOS_G64(c, 192)}

// The extern declaration in the header gives these constants external linkage; without it they
// would be private to this source file.
constexpr int32_t BMPBlueToGrayTable[256] = UPOS_G256(0.114);
constexpr int32_t BMPGreenToGrayTable[256] = UPOS_G256(0.587);
constexpr int32_t BMPRedToGrayTable[256] = UPOS_G256(0.299);

#undef UPOS_G256
#undef UPOS_G64
#undef UPOS_G8

} // namespace imaging
