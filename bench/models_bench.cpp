// Building the bytes of a receipt: settings prefix, print modes and barcodes.

#include <benchmark/benchmark.h>

#include <string>

#include "MByteBuffer.h"
#include "MClassRef.h"
#include "MOposException.h"
#include "Model_Orvel.h"

namespace {

const Model_Orvel& orvel()
{
    static Model_Orvel* const model = [] {
        Model_Orvel* m = new Model_Orvel();
        m->code128CodeSet = 'A';
        return m;
    }();
    return *model;
}

void BM_ReceiptPrintModes(benchmark::State& state)
{
    const ModelInfo& m = orvel();
    const int words[] = {0, 0x88, 0x180, 0x110000, 0x770000, 0x2200, 0x1};
    for (auto _ : state) {
        int fontB = 0;
        auto settings = m.getPrinterSettings(437, -1, 42, 30, 0, 0, fontB);
        benchmark::DoNotOptimize(settings.ptr());
        for (int w : words) {
            auto b = m.getPrintMode(w, 0);
            benchmark::DoNotOptimize(b.ptr());
        }
        auto base = m.getBasePrintMode(42, fontB);
        benchmark::DoNotOptimize(base.ptr());
    }
}
BENCHMARK(BM_ReceiptPrintModes);

void BM_ReceiptBarcodes(benchmark::State& state)
{
    const ModelInfo& m = orvel();
    const std::string upc = "01234567890";
    const std::string code128 = "AB1234567890CD12345";
    const std::string code39 = "ABC-123";
    const mutil::MByteBuffer upcData(reinterpret_cast<const unsigned char*>(upc.data()), static_cast<int>(upc.size()));
    const mutil::MByteBuffer c128Data(reinterpret_cast<const unsigned char*>(code128.data()),
                                      static_cast<int>(code128.size()));
    const mutil::MByteBuffer c39Data(reinterpret_cast<const unsigned char*>(code39.data()),
                                     static_cast<int>(code39.size()));
    for (auto _ : state) {
        mutil::MByteBuffer out;
        try {
            m.addBarCodeData(&out, 101, 162, 300, -2, -13, 300, upcData);
            m.addBarCodeData(&out, 110, 100, 3, -1, -11, 3, c128Data);
            m.addBarCodeData(&out, 108, 80, 512, -1, -13, 512, c39Data);
        } catch (mutil::MOposException* e) {
            mutil::MClassRef<mutil::MOposException> guard(e);
            state.SkipWithError("barcode refused");
            break;
        }
        benchmark::DoNotOptimize(out.getConstBuffer());
    }
}
BENCHMARK(BM_ReceiptBarcodes);

} // namespace
