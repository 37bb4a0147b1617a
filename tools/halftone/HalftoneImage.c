#include "HalftoneImage.h"

#include <string.h>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <tmmintrin.h>
#define HALFTONE_SSSE3 1
#endif

static uint32_t u16At(const unsigned char* p) { return (uint32_t)p[0] | ((uint32_t)p[1] << 8); }

static uint32_t u32At(const unsigned char* p)
{
    return (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24);
}

/* 0.299 R + 0.587 G + 0.114 B in 16-bit fixed point; the weights add up to
 * 65536, so black stays 0 and white 255. */
static unsigned grey(unsigned r, unsigned g, unsigned b) { return (r * 19595u + g * 38470u + b * 7471u + 32768u) >> 16; }

static void buildAdjust(unsigned char* table, int contrast, int brightness)
{
    for (int g = 0; g < 256; ++g) {
        /* A linear stretch about the middle, then the shift. */
        int v = 128 + (g - 128) * (255 + contrast) / 255 + brightness;
        table[g] = (unsigned char)(v < 0 ? 0 : v > 255 ? 255 : v);
    }
}

#ifdef HALFTONE_SSSE3
static int haveSsse3(void)
{
    unsigned a, b, c, d;
    return __get_cpuid(1, &a, &b, &c, &d) && (c & bit_SSSE3) != 0;
}

#endif

int halftoneImageRead(HalftoneImage* image, const unsigned char* file, size_t size, int contrast, int brightness)
{
    if (!image || !file || size < 54)
        return 1;
    if (file[0] != 'B' || file[1] != 'M')
        return 1;
    const uint32_t offBits = u32At(file + 10);
    const uint32_t infoSize = u32At(file + 14);
    if (infoSize < 40 || (uint64_t)infoSize + 14 > size)
        return 1;
    const int32_t width = (int32_t)u32At(file + 18);
    const int32_t height = (int32_t)u32At(file + 22);
    const uint32_t bitCount = u16At(file + 28);
    const uint32_t compression = u32At(file + 30);
    const uint32_t clrUsed = u32At(file + 46);
    if (compression != 0)
        return 1;
    if (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 16 && bitCount != 24 && bitCount != 32)
        return 1;
    if (width <= 0 || width > HALFTONE_MAX_WIDTH || height == 0 || height == INT32_MIN)
        return 1;

    memset(image, 0, sizeof *image);
    image->width = width;
    image->height = height < 0 ? -height : height;
    image->topDown = height < 0;
    image->bitCount = (int)bitCount;
    image->xPelsPerMeter = (int32_t)u32At(file + 38);
    image->yPelsPerMeter = (int32_t)u32At(file + 42);
    buildAdjust(image->adjust, contrast, brightness);
    image->plainGrey = contrast == 0 && brightness == 0;

    if (bitCount <= 8) {
        const uint32_t max = 1u << bitCount;
        const uint32_t entries = clrUsed == 0 || clrUsed > max ? max : clrUsed;
        const uint64_t tableAt = 14 + (uint64_t)infoSize;
        if (tableAt + 4 * (uint64_t)entries > size)
            return 1;
        const unsigned char* table = file + tableAt;
        /* Indexes past the table print black. */
        for (uint32_t i = 0; i < entries; ++i) {
            const unsigned char* q = table + 4 * i;
            image->paletteGrey[i] = image->adjust[grey(q[2], q[1], q[0])];
        }
        image->whiteFirst = bitCount == 1 && entries == 2 && table[0] == 0xFF && table[1] == 0xFF &&
                            table[2] == 0xFF && table[4] == 0 && table[5] == 0 && table[6] == 0;
    }

    image->stride = (((size_t)width * bitCount + 31) / 32) * 4;
    const uint64_t rows = (uint64_t)image->stride * (uint64_t)image->height;
    if (offBits < 14 + (uint64_t)infoSize || (uint64_t)offBits + rows > size)
        return 1;
    image->pixels = file + offBits;
#ifdef HALFTONE_SSSE3
    image->vectors = bitCount >= 24 && haveSsse3();
#endif
    return 0;
}

int halftoneImageIsDirect(const HalftoneImage* image) { return image->bitCount >= 16; }

/* The colour sum of the pixel at p. */
static inline uint32_t sum24(const unsigned char* p) { return p[2] * 19595u + p[1] * 38470u + p[0] * 7471u; }

static inline uint32_t sum16(const unsigned char* p)
{
    const unsigned v = u16At(p);
    const unsigned b = v & 31, g = (v >> 5) & 31, r = (v >> 10) & 31;
    return ((r << 3) | (r >> 2)) * 19595u + ((g << 3) | (g >> 2)) * 38470u + ((b << 3) | (b >> 2)) * 7471u;
}

/* One row, eight pixels a byte; n is the constant 8 in the inner loop. */
#define PACK_ROW(BYTES, SUM, w)                                                  \
    for (int x0 = 0; x0 < (w); x0 += 8) {                                        \
        unsigned byte = 0;                                                       \
        const unsigned char* q = p + (size_t)(BYTES) * x0;                       \
        if (w - x0 >= 8) {                                                       \
            for (int i = 0; i < 8; ++i)                                          \
                byte |= (unsigned)(SUM(q + (BYTES) * i) >= limit[x0 + i]) << (7 - i); \
        } else {                                                                 \
            for (int i = 0; i < w - x0; ++i)                                     \
                byte |= (unsigned)(SUM(q + (BYTES) * i) >= limit[x0 + i]) << (7 - i); \
        }                                                                        \
        out[x0 >> 3] = (unsigned char)byte;                                      \
    }

#ifdef HALFTONE_SSSE3
/* The colour sums of sixteen pixels given as their blue, green and red
 * bytes, four to a vector. */
__attribute__((target("ssse3"))) static inline void sums16(__m128i blue, __m128i green, __m128i red, __m128i sum[4])
{
    const __m128i zero = _mm_setzero_si128();
    /* 38470 G = 19235 x 2G keeps every factor a signed 16-bit number. */
    const __m128i redGreen = _mm_setr_epi16(19595, 19235, 19595, 19235, 19595, 19235, 19595, 19235);
    const __m128i blueOnly = _mm_setr_epi16(7471, 0, 7471, 0, 7471, 0, 7471, 0);
    const __m128i r0 = _mm_unpacklo_epi8(red, zero), r1 = _mm_unpackhi_epi8(red, zero);
    __m128i g0 = _mm_unpacklo_epi8(green, zero), g1 = _mm_unpackhi_epi8(green, zero);
    g0 = _mm_add_epi16(g0, g0);
    g1 = _mm_add_epi16(g1, g1);
    const __m128i b0 = _mm_unpacklo_epi8(blue, zero), b1 = _mm_unpackhi_epi8(blue, zero);
    sum[0] = _mm_add_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(r0, g0), redGreen),
                           _mm_madd_epi16(_mm_unpacklo_epi16(b0, zero), blueOnly));
    sum[1] = _mm_add_epi32(_mm_madd_epi16(_mm_unpackhi_epi16(r0, g0), redGreen),
                           _mm_madd_epi16(_mm_unpackhi_epi16(b0, zero), blueOnly));
    sum[2] = _mm_add_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(r1, g1), redGreen),
                           _mm_madd_epi16(_mm_unpacklo_epi16(b1, zero), blueOnly));
    sum[3] = _mm_add_epi32(_mm_madd_epi16(_mm_unpackhi_epi16(r1, g1), redGreen),
                           _mm_madd_epi16(_mm_unpackhi_epi16(b1, zero), blueOnly));
}

/* What sixteen pixels give: two bytes of bits, set where the sum is at
 * least the pixel's limit, or sixteen grey levels. */
typedef struct {
    const uint32_t* limit; /* null: grey levels */
    unsigned char* out;
} Sink;

__attribute__((target("ssse3"))) static inline void take16(__m128i blue, __m128i green, __m128i red, const Sink* sink,
                                                           int x)
{
    __m128i sum[4];
    sums16(blue, green, red, sum);
    if (!sink->limit) {
        const __m128i half = _mm_set1_epi32(32768);
        for (int i = 0; i < 4; ++i)
            sum[i] = _mm_srli_epi32(_mm_add_epi32(sum[i], half), 16);
        const __m128i grey = _mm_packus_epi16(_mm_packs_epi32(sum[0], sum[1]), _mm_packs_epi32(sum[2], sum[3]));
        _mm_storeu_si128((__m128i*)(sink->out + x), grey);
        return;
    }
    const __m128i one = _mm_set1_epi32(1);
    __m128i at[4];
    for (int i = 0; i < 4; ++i) {
        /* Sums stay below 2^24: "at least the limit" is "above limit - 1". */
        const __m128i below = _mm_sub_epi32(_mm_loadu_si128((const __m128i*)(sink->limit + x + 4 * i)), one);
        at[i] = _mm_cmpgt_epi32(sum[i], below);
    }
    __m128i mask = _mm_packs_epi16(_mm_packs_epi32(at[0], at[1]), _mm_packs_epi32(at[2], at[3]));
    /* The first pixel of each eight in the top bit. */
    mask = _mm_shuffle_epi8(mask, _mm_setr_epi8(7, 6, 5, 4, 3, 2, 1, 0, 15, 14, 13, 12, 11, 10, 9, 8));
    const int bits = _mm_movemask_epi8(mask);
    sink->out[x / 8] = (unsigned char)bits;
    sink->out[x / 8 + 1] = (unsigned char)(bits >> 8);
}

/* 24 bits: sixteen pixels from 48 bytes; returns the pixels done. */
__attribute__((target("ssse3"))) static int rows24(const unsigned char* p, int w, const Sink* sink)
{
    const __m128i blue0 = _mm_setr_epi8(0, 3, 6, 9, 12, 15, -128, -128, -128, -128, -128, -128, -128, -128, -128, -128);
    const __m128i blue1 = _mm_setr_epi8(-128, -128, -128, -128, -128, -128, 2, 5, 8, 11, 14, -128, -128, -128, -128, -128);
    const __m128i blue2 = _mm_setr_epi8(-128, -128, -128, -128, -128, -128, -128, -128, -128, -128, -128, 1, 4, 7, 10, 13);
    const __m128i green0 = _mm_setr_epi8(1, 4, 7, 10, 13, -128, -128, -128, -128, -128, -128, -128, -128, -128, -128, -128);
    const __m128i green1 = _mm_setr_epi8(-128, -128, -128, -128, -128, 0, 3, 6, 9, 12, 15, -128, -128, -128, -128, -128);
    const __m128i green2 = _mm_setr_epi8(-128, -128, -128, -128, -128, -128, -128, -128, -128, -128, -128, 2, 5, 8, 11, 14);
    const __m128i red0 = _mm_setr_epi8(2, 5, 8, 11, 14, -128, -128, -128, -128, -128, -128, -128, -128, -128, -128, -128);
    const __m128i red1 = _mm_setr_epi8(-128, -128, -128, -128, -128, 1, 4, 7, 10, 13, -128, -128, -128, -128, -128, -128);
    const __m128i red2 = _mm_setr_epi8(-128, -128, -128, -128, -128, -128, -128, -128, -128, -128, 0, 3, 6, 9, 12, 15);
    int x = 0;
    for (; x + 16 <= w; x += 16, p += 48) {
        const __m128i a = _mm_loadu_si128((const __m128i*)p);
        const __m128i b = _mm_loadu_si128((const __m128i*)(p + 16));
        const __m128i c = _mm_loadu_si128((const __m128i*)(p + 32));
        const __m128i blue =
            _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(a, blue0), _mm_shuffle_epi8(b, blue1)), _mm_shuffle_epi8(c, blue2));
        const __m128i green = _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(a, green0), _mm_shuffle_epi8(b, green1)),
                                           _mm_shuffle_epi8(c, green2));
        const __m128i red =
            _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(a, red0), _mm_shuffle_epi8(b, red1)), _mm_shuffle_epi8(c, red2));
        take16(blue, green, red, sink, x);
    }
    return x;
}

/* 32 bits: sixteen pixels from 64 bytes; returns the pixels done. */
__attribute__((target("ssse3"))) static int rows32(const unsigned char* p, int w, const Sink* sink)
{
    /* Each load of four pixels gives four bytes of each colour. */
    const __m128i pick = _mm_setr_epi8(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15);
    int x = 0;
    for (; x + 16 <= w; x += 16, p += 64) {
        __m128i q[4];
        for (int i = 0; i < 4; ++i)
            q[i] = _mm_shuffle_epi8(_mm_loadu_si128((const __m128i*)(p + 16 * i)), pick);
        /* q[i] = b b b b g g g g r r r r x x x x: gather by colour. */
        const __m128i t0 = _mm_unpacklo_epi32(q[0], q[1]); /* b0 b1 g0 g1 */
        const __m128i t1 = _mm_unpacklo_epi32(q[2], q[3]); /* b2 b3 g2 g3 */
        const __m128i t2 = _mm_unpackhi_epi32(q[0], q[1]); /* r0 r1 x0 x1 */
        const __m128i t3 = _mm_unpackhi_epi32(q[2], q[3]); /* r2 r3 x2 x3 */
        const __m128i blue = _mm_unpacklo_epi64(t0, t1);
        const __m128i green = _mm_unpackhi_epi64(t0, t1);
        const __m128i red = _mm_unpacklo_epi64(t2, t3);
        take16(blue, green, red, sink, x);
    }
    return x;
}
#endif

void halftoneImageSumRowAtLeast(const HalftoneImage* image, int y, const uint32_t* limit, unsigned char* out)
{
    const int stored = image->topDown ? image->height - 1 - y : y;
    const unsigned char* p = image->pixels + (size_t)stored * image->stride;
    const int w = image->width;
    int done = 0;
#ifdef HALFTONE_SSSE3
    if (image->vectors) {
        const Sink sink = {limit, out};
        done = image->bitCount == 24 ? rows24(p, w, &sink) : rows32(p, w, &sink);
    }
#endif
    /* The rest one by one; done is a multiple of 8. */
    const int bytes = image->bitCount / 8;
    p += (size_t)bytes * done;
    limit += done;
    out += done / 8;
    const int rest = w - done;
    if (image->bitCount == 24) {
        PACK_ROW(3, sum24, rest)
    } else if (image->bitCount == 32) {
        PACK_ROW(4, sum24, rest)
    } else {
        PACK_ROW(2, sum16, rest)
    }
}

uint32_t halftoneImageSumAbove(const HalftoneImage* image, int limit)
{
    int g = 0;
    while (g < 256 && image->adjust[g] <= limit)
        ++g;
    /* grey >= g exactly when sum + 32768 >= g << 16. */
    return g == 0 ? 0u : ((uint32_t)g << 16) - 32768u;
}

void halftoneImageGreyRow(const HalftoneImage* image, int y, unsigned char* out)
{
    const int stored = image->topDown ? image->height - 1 - y : y;
    const unsigned char* p = image->pixels + (size_t)stored * image->stride;
    const int w = image->width;
    const unsigned char* adjust = image->adjust;
    switch (image->bitCount) {
    case 1:
        for (int x = 0; x < w; ++x)
            out[x] = image->paletteGrey[(p[x >> 3] >> (7 - (x & 7))) & 1];
        break;
    case 4:
        for (int x = 0; x < w; ++x)
            out[x] = image->paletteGrey[(x & 1) ? (p[x >> 1] & 0x0F) : (p[x >> 1] >> 4)];
        break;
    case 8:
        for (int x = 0; x < w; ++x)
            out[x] = image->paletteGrey[p[x]];
        break;
    case 16:
        for (int x = 0; x < w; ++x, p += 2) {
            const unsigned v = u16At(p);
            const unsigned b = v & 31, g = (v >> 5) & 31, r = (v >> 10) & 31;
            out[x] = adjust[grey((r << 3) | (r >> 2), (g << 3) | (g >> 2), (b << 3) | (b >> 2))];
        }
        break;
    default: { /* 24, 32 */
        const int bytes = image->bitCount / 8;
        int done = 0;
#ifdef HALFTONE_SSSE3
        if (image->vectors) {
            const Sink sink = {NULL, out};
            done = bytes == 3 ? rows24(p, w, &sink) : rows32(p, w, &sink);
            if (!image->plainGrey) {
                for (int x = 0; x < done; ++x)
                    out[x] = adjust[out[x]];
            }
        }
#endif
        for (int x = done; x < w; ++x)
            out[x] = adjust[grey(p[bytes * x + 2], p[bytes * x + 1], p[bytes * x])];
        break;
    }
    }
}
