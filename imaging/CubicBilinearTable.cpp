#include "CubicBilinearTable.h"

namespace {

// Rows 1-9 use v + 1 so that a front and a back share of one pixel add up to
// the pixel; row 10 carries a bump at 222..229 that images rely on.
constexpr int bilinearEntry(int w, int v)
{
    if (w == 10)
        return (v >= 222 && v <= 229) ? v + 1 : v;
    if (v == 255)
        return 255 * w / 10;
    return w * (v + 1) / 10;
}

constexpr int cubicEntry(int k, int v)
{
    const int p = v * imaging::kCubicKernel[k];
    return p >= 0 ? (p + 512) / 1024 : -((-p + 512) / 1024);
}

} // namespace

// Each table row spelled out as 256 constant expressions, so the tables are
// constant data and never built at load time.
#define UPOS_T16(F, r, b)                                                                          \
    F(r, b + 0), F(r, b + 1), F(r, b + 2), F(r, b + 3), F(r, b + 4), F(r, b + 5), F(r, b + 6),      \
        F(r, b + 7), F(r, b + 8), F(r, b + 9), F(r, b + 10), F(r, b + 11), F(r, b + 12),            \
        F(r, b + 13), F(r, b + 14), F(r, b + 15)
#define UPOS_T256(F, r)                                                                            \
    {                                                                                              \
        UPOS_T16(F, r, 0), UPOS_T16(F, r, 16), UPOS_T16(F, r, 32), UPOS_T16(F, r, 48),             \
            UPOS_T16(F, r, 64), UPOS_T16(F, r, 80), UPOS_T16(F, r, 96), UPOS_T16(F, r, 112),       \
            UPOS_T16(F, r, 128), UPOS_T16(F, r, 144), UPOS_T16(F, r, 160), UPOS_T16(F, r, 176),    \
            UPOS_T16(F, r, 192), UPOS_T16(F, r, 208), UPOS_T16(F, r, 224), UPOS_T16(F, r, 240)     \
    }

constexpr int BilinearTable[11][256] = {
    UPOS_T256(bilinearEntry, 0), UPOS_T256(bilinearEntry, 1), UPOS_T256(bilinearEntry, 2),
    UPOS_T256(bilinearEntry, 3), UPOS_T256(bilinearEntry, 4), UPOS_T256(bilinearEntry, 5),
    UPOS_T256(bilinearEntry, 6), UPOS_T256(bilinearEntry, 7), UPOS_T256(bilinearEntry, 8),
    UPOS_T256(bilinearEntry, 9), UPOS_T256(bilinearEntry, 10),
};

constexpr int CubicTableSet[20][256] = {
    UPOS_T256(cubicEntry, 0),  UPOS_T256(cubicEntry, 1),  UPOS_T256(cubicEntry, 2),
    UPOS_T256(cubicEntry, 3),  UPOS_T256(cubicEntry, 4),  UPOS_T256(cubicEntry, 5),
    UPOS_T256(cubicEntry, 6),  UPOS_T256(cubicEntry, 7),  UPOS_T256(cubicEntry, 8),
    UPOS_T256(cubicEntry, 9),  UPOS_T256(cubicEntry, 10), UPOS_T256(cubicEntry, 11),
    UPOS_T256(cubicEntry, 12), UPOS_T256(cubicEntry, 13), UPOS_T256(cubicEntry, 14),
    UPOS_T256(cubicEntry, 15), UPOS_T256(cubicEntry, 16), UPOS_T256(cubicEntry, 17),
    UPOS_T256(cubicEntry, 18), UPOS_T256(cubicEntry, 19),
};

#undef UPOS_T256
#undef UPOS_T16

// Row t: the kernel at the distances 1 + t/10, t/10, 1 - t/10 and 2 - t/10.
constexpr signed char CubicTable[11][4] = {
    {9, 19, 9, 9},   {5, 18, 10, 8}, {2, 17, 11, 7}, {0, 16, 12, 6},
    {1, 15, 13, 4},  {3, 14, 14, 3}, {4, 13, 15, 1}, {6, 12, 16, 0},
    {7, 11, 17, 2},  {8, 10, 18, 5}, {9, 9, 19, 9},
};
