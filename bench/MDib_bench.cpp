#include "DIB2Bitmap.h"
#include "MDib.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// A full-width receipt picture: 576 x 1000 at 24 bits, as the host hands it
// over in memory.
std::vector<uint8_t> receiptPicture()
{
    const uint32_t w = 576, h = 1000, stride = (w * 24 + 31) / 32 * 4;
    const uint32_t size = 54 + stride * h;
    std::vector<uint8_t> b(size);
    BMPFileHeadRec file = {0x4D42, size, 0, 0, 54};
    BMPInfoHeadRec info = {40, static_cast<int32_t>(w), static_cast<int32_t>(h), 1, 24, 0, stride * h, 2835, 2835, 0, 0};
    std::memcpy(b.data(), &file, sizeof file);
    std::memcpy(b.data() + 14, &info, sizeof info);
    for (size_t i = 54; i < b.size(); ++i)
        b[i] = static_cast<uint8_t>(i * 31);
    return b;
}

} // namespace

static void BM_LoadAndPack24BitPicture(benchmark::State& state)
{
    const std::vector<uint8_t> bytes = receiptPicture();
    for (auto _ : state) {
        MDib dib;
        MDib::LoadStatus status;
        if (!dib.Load(bytes.data(), static_cast<int>(bytes.size()), status)) {
            state.SkipWithError("load failed");
            break;
        }
        BitmapHandleRec h = {nullptr, nullptr, nullptr, nullptr};
        if (DIB2Bitmap(dib, h) != 0) {
            state.SkipWithError("pack failed");
            break;
        }
        benchmark::DoNotOptimize(h.image_data);
        FreeBitmapHandleRec(h);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_LoadAndPack24BitPicture)->Unit(benchmark::kMicrosecond);

// The same picture as the printer service receives it: one byte per wide
// character.
static void BM_LoadAndPackFromWideString(benchmark::State& state)
{
    const std::vector<uint8_t> bytes = receiptPicture();
    const std::wstring text(bytes.begin(), bytes.end());
    for (auto _ : state) {
        MDib dib;
        MDib::LoadStatus status;
        BitmapHandleRec h = {nullptr, nullptr, nullptr, nullptr};
        if (!dib.Load(text, status) || DIB2Bitmap(dib, h) != 0) {
            state.SkipWithError("load or pack failed");
            break;
        }
        benchmark::DoNotOptimize(h.image_data);
        FreeBitmapHandleRec(h);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_LoadAndPackFromWideString)->Unit(benchmark::kMicrosecond);
