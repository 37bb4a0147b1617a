// A receipt-sized picture (576 x 1000, 8 and 24 bits) zoomed to twice and
// half its size by each method, and converted to black and white; and a
// one-bit picture zoomed by nearest neighbour, as printing does.

#include <benchmark/benchmark.h>

#include <cstdint>

#include "BitmapProcessing.h"

namespace {

// A smooth picture with some grain, made once per bit count.
BitmapHandleRec* picture(int bits)
{
    static BitmapHandleRec images[25] = {};
    BitmapHandleRec* h = &images[bits];
    if (!h->head_file) {
        if (BitmapNew(h, 576, 1000, bits) != 0)
            return nullptr;
        const uint64_t stride = BitmapRowStride(576, bits);
        uint32_t seed = 12345;
        for (int y = 0; y < 1000; ++y)
            for (uint64_t i = 0; i < stride; ++i) {
                seed = seed * 1103515245u + 12345u;
                const int smooth = static_cast<int>((i * 255 / stride + y * 255 / 1000) / 2);
                h->image_data[y * stride + i] = static_cast<uint8_t>(smooth + (seed >> 28));
            }
    }
    return h;
}

// args: bits, zoom method (3 nearest, 2 bilinear, 1 cubic), destination
// size in percent of the source.
void BM_ImageZoom(benchmark::State& state)
{
    const int bits = static_cast<int>(state.range(0));
    const int method = static_cast<int>(state.range(1));
    const int percent = static_cast<int>(state.range(2));
    BitmapHandleRec* source = picture(bits);
    BitmapHandleRec dest = {};
    if (!source || BitmapNew(&dest, 576 * percent / 100, 1000 * percent / 100, bits) != 0) {
        state.SkipWithError("no image");
        return;
    }
    for (auto _ : state) {
        if (ImageZoom(source, &dest, method) != 0) {
            state.SkipWithError("zoom failed");
            break;
        }
        benchmark::DoNotOptimize(dest.image_data);
        benchmark::ClobberMemory();
    }
    BitmapDestory(&dest);
}
BENCHMARK(BM_ImageZoom)
    ->ArgNames({"bits", "method", "percent"})
    ->ArgsProduct({{8, 24}, {3, 2, 1}, {200, 50}})
    ->Args({1, 3, 200}) // the printed road: one bit, nearest
    ->Args({1, 3, 50})
    ->Unit(benchmark::kMillisecond);

// args: bits, threshold (128 fixed, -1 Otsu, -2 and -4 adaptive).
void BM_BlackAndWhite(benchmark::State& state)
{
    const int bits = static_cast<int>(state.range(0));
    const int threshold = static_cast<int>(state.range(1));
    BitmapHandleRec* source = picture(bits);
    if (!source) {
        state.SkipWithError("no image");
        return;
    }
    for (auto _ : state) {
        BitmapHandleRec bw = {};
        if (GetBitmapBW(source, &bw, threshold) != 0) {
            state.SkipWithError("conversion failed");
            break;
        }
        benchmark::DoNotOptimize(bw.image_data);
        BitmapDestory(&bw);
    }
}
BENCHMARK(BM_BlackAndWhite)
    ->ArgNames({"bits", "threshold"})
    ->Args({8, 128})
    ->Args({24, 128})
    ->Args({8, -1})
    ->Args({24, -1})
    ->Args({8, -2})
    ->Args({8, -4})
    ->Unit(benchmark::kMillisecond);

} // namespace
