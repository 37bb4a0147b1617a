#include "MByteBuffer.h"
#include "MString.h"

#include <benchmark/benchmark.h>

#include <string>

// Building a command stream byte by byte must stay amortised constant.
static void BM_AppendBytes(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    for (auto _ : state) {
        mutil::MByteBuffer b;
        for (int i = 0; i < n; ++i)
            b.append(i);
        benchmark::DoNotOptimize(b.getConstBuffer());
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_AppendBytes)->Range(64, 1 << 16);

static void BM_AppendWideText(benchmark::State& state)
{
    const std::wstring line(48, L'x');
    for (auto _ : state) {
        mutil::MByteBuffer b;
        for (int i = 0; i < 64; ++i)
            b.append(line);
        benchmark::DoNotOptimize(b.getConstBuffer());
    }
}
BENCHMARK(BM_AppendWideText);

static void BM_Dump(benchmark::State& state)
{
    mutil::MByteBuffer b(static_cast<int>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(b.dump());
}
BENCHMARK(BM_Dump)->Arg(32)->Arg(4096);

static void BM_CaseInsensitiveLess(benchmark::State& state)
{
    const std::wstring a = L"OptionAsyncBlockSize", b = L"optionasyncblocksizE";
    for (auto _ : state)
        benchmark::DoNotOptimize(mutil::LessNoCase(a, b));
}
BENCHMARK(BM_CaseInsensitiveLess);
