// The print-data parser and the code-page conversion on a typical receipt.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "MData.h"
#include "ModelInfo.h"
#include "ModelRegistry.h"
#include "OposPrinter.h"
#include "PrintData.h"

namespace {

std::unique_ptr<OposPrinter> receiptPrinter(int characterSet)
{
    ModelInitialization();
    std::unique_ptr<OposPrinter> p(new OposPrinter());
    p->config().setModel(g_Models.find(L"OLM-Orvel")->second);
    p->model()->recLineChars = 42;
    p->model()->recLineSpacing = 30;
    p->InitProperties();
    p->properties().setCharacterSet(characterSet);
    p->printMode().setInternationalCharSet(-1);
    p->config().setCutFormat(2);
    return p;
}

std::wstring receiptText()
{
    std::wstring t = L"\x1b|cA\x1b|2CCaf\u00e9 du Coin\n\x1b|N";
    for (int i = 0; i < 30; ++i)
        t += L"Article " + std::to_wstring(i) + L"\x1b|rA" + std::to_wstring(100 + i) + L",50 \u20ac\n";
    t += L"\x1b|bCTOTAL\x1b|rA3.015,00 \u20ac\n\x1b|3lF\x1b|fP";
    return t;
}

void BM_ConvertData(benchmark::State& state)
{
    auto p = receiptPrinter(static_cast<int>(state.range(0)));
    const std::wstring text = receiptText();
    for (auto _ : state) {
        mutil::MBufClassRef<mutil::MByteBuffer> bytes = p->convertData(text);
        benchmark::DoNotOptimize(bytes->length());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
// 858 is the built-in table; 1252 goes through the C library.
BENCHMARK(BM_ConvertData)->Arg(858)->Arg(1252);

void BM_ParseData(benchmark::State& state)
{
    auto p = receiptPrinter(858);
    const mutil::MBufClassRef<mutil::MByteBuffer> bytes = p->convertData(receiptText());
    for (auto _ : state) {
        mutil::MByteBuffer data(bytes.ref());
        PrintData record;
        MData parser(p.get());
        benchmark::DoNotOptimize(parser.parseData(state.range(0) != 0, data, record));
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes->length()));
}
BENCHMARK(BM_ParseData)->Arg(0)->Arg(1);

} // namespace
