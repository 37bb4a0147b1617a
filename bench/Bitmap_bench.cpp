// A 576 x 1000 24-bit picture made into the printer's bytes, from memory
// and from a file, by threshold and by error diffusion: the halftoning
// library loaded for the build, the bit-image records built for the model,
// and the band commands put together as output sends them. A kiosk model,
// whose 608-dot line takes the picture as it is.
#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "MDib.h"
#include "PrinterSimulator.h"
#include "SimTcpServer.h"
#include "TestHost.h"
#include "uposdevice_types.h"
#include "uposdevice.h"
#include "MPaths.h"
#include "MPrinterBitmap.h"
#include "ModelInfo.h"
#include "ModelRegistry.h"
#include "OposPrinter.h"
#include "PBIData.h"

namespace {

const int kWidth = 576;
const int kHeight = 1000;

void put32(std::vector<unsigned char>& b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = static_cast<unsigned char>(v >> (8 * i));
}

// A picture with smooth shades and edges, as a logo or a photo has.
std::vector<unsigned char> picture()
{
    const size_t stride = (static_cast<size_t>(kWidth) * 3 + 3) / 4 * 4;
    std::vector<unsigned char> b(54 + stride * kHeight, 0);
    b[0] = 'B';
    b[1] = 'M';
    put32(b, 2, static_cast<uint32_t>(b.size()));
    put32(b, 10, 54);
    put32(b, 14, 40);
    put32(b, 18, kWidth);
    put32(b, 22, kHeight);
    b[26] = 1;
    b[28] = 24;
    put32(b, 34, static_cast<uint32_t>(stride * kHeight));
    for (int y = 0; y < kHeight; ++y) {
        unsigned char* row = &b[54 + stride * static_cast<size_t>(y)];
        for (int x = 0; x < kWidth; ++x) {
            const bool ring = ((x - 288) * (x - 288) + (y - 500) * (y - 500)) / 4000 % 2 == 0;
            row[3 * x] = static_cast<unsigned char>(x * 255 / kWidth);
            row[3 * x + 1] = static_cast<unsigned char>(y * 255 / kHeight);
            row[3 * x + 2] = ring ? 230 : 40;
        }
    }
    return b;
}

// The bytes output sends for a band bitmap.
size_t bandBytes(const MPrinterBitmap& bitmap, mutil::MBufClassRef<mutil::MByteBuffer>& out)
{
    const PBIData* f = bitmap.Family;
    for (const auto& row : bitmap.PrintRows) {
        const int rows = row->get(4);
        f->lineFn(out, f->mode, bitmap.BitsWide, rows);
        out->append(row->getConstBuffer(), 5, row->length() - 5);
        f->printFn(out, f->mode, bitmap.BitsWide, rows);
    }
    return static_cast<size_t>(out->length());
}

struct Setup {
    Setup()
    {
        ModelInitialization();
        mutil::MPaths::set(mutil::MPaths::HalftoneLibrary, std::string(UPOS_BENCH_LIB_DIR) + "/libTarvash.so");
        printer.reset(new OposPrinter());
        printer->config().setModel(g_Models.find(L"WY-Vimba")->second);
        printer->model()->recLineChars = 48;
        printer->model()->recLineSpacing = 30;
        printer->InitProperties();
        // As a claim leaves it: the model's whole line.
        printer->printMode().setLineWidthDots(printer->model()->dotsPerLine);
        printer->config().setBitmapHighDensity(1);
        printer->config().setHalftoneThreshold(128);
        bytes = picture();
        char tmpl[] = "/tmp/upos-bench-bmp-XXXXXX";
        const int fd = mkstemp(tmpl);
        if (fd >= 0) {
            file = tmpl;
            ok = write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
            close(fd);
        }
    }
    ~Setup()
    {
        if (!file.empty())
            unlink(file.c_str());
        mutil::MPaths::reset();
    }
    std::unique_ptr<OposPrinter> printer;
    std::vector<unsigned char> bytes;
    std::string file;
    bool ok = false;
};

void BM_BitmapToPrinterBytes(benchmark::State& state)
{
    Setup s;
    if (!s.ok) {
        state.SkipWithError("no picture file");
        return;
    }
    const bool fromFile = state.range(0) == 1;
    s.printer->config().setHalftoneMethod(static_cast<int>(state.range(1)));
    std::wstring name = fromFile ? std::wstring(s.file.begin(), s.file.end()) : std::wstring();
    size_t sent = 0;
    for (auto _ : state) {
        mutil::MClassRef<MPrinterBitmap> bitmap;
        try {
            if (fromFile) {
                s.printer->buildBitmap(bitmap, 0, name, -11, -1, nullptr);
            } else {
                MDib image;
                MDib::LoadStatus status;
                if (!image.Load(s.bytes.data(), static_cast<int>(s.bytes.size()), status)) {
                    state.SkipWithError("picture not loaded");
                    break;
                }
                s.printer->buildBitmap(bitmap, 0, name, -11, -1, &image);
            }
        } catch (mutil::MException* e) {
            state.SkipWithError(e->what());
            delete e;
            break;
        }
        mutil::MBufClassRef<mutil::MByteBuffer> out(new mutil::MByteBuffer());
        sent = bandBytes(bitmap.ref(), out);
        benchmark::DoNotOptimize(out->getConstBuffer());
    }
    state.SetLabel(std::string(fromFile ? "file" : "memory") + (state.range(1) == 0 ? ", threshold" : ", error diffusion") +
                   ", " + std::to_string(sent) + " printer bytes");
}
BENCHMARK(BM_BitmapToPrinterBytes)
    ->ArgNames({"file", "method"})
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({0, 3})
    ->Args({1, 3})
    ->Unit(benchmark::kMillisecond);

// The whole exported road on a kiosk printer simulated on loopback: the
// host's bytes in the nibble form the wrapper makes of them, decoded,
// loaded, halftoned, built and written to the printer.
void BM_ExportedMemoryBitmap(benchmark::State& state)
{
    psim::PrinterSimulator sim{psim::Family::Kiosk8};
    psim::SimTcpServer server(sim, "127.0.2.3", 9100, std::chrono::seconds(120));
    char tmpl[] = "/tmp/upos-bench-exp-XXXXXX";
    const std::string dir = mkdtemp(tmpl) ? tmpl : "/tmp";
    mutil::MPaths::set(mutil::MPaths::SystemFolder, dir + "/");
    mutil::MPaths::set(mutil::MPaths::HalftoneLibrary, std::string(UPOS_BENCH_LIB_DIR) + "/libTarvash.so");
    // The sample's printer as a kiosk model, with full cuts, threshold
    // halftoning, 48 characters a line and no acknowledgement requests.
    upostest::HostConfig config = upostest::ethernetPrinterConfig(L"WY-Vimba", L"127.0.2.3");
    config.set(L"OptionDefaultCutFormat", L"all in full cut")
        .set(L"OptionDefaultBmpHalftoneProcMethod", L"0:Threshold")
        .set(L"OptionRecLineChars", L"48")
        .set(L"OptionAsyncBlockSize", L"0");
    std::wstring name = L"BenchBitmap";
    const std::vector<unsigned char> bytes = picture();
    if (COpen(&name[0], config.pairs(), config.count()) != 0 || CClaimDevice(5000) != 0) {
        state.SkipWithError("printer did not open or claim");
    } else {
        CSetDeviceEnabled(1);
        if (CGetResultCode() != 0)
            state.SkipWithError("printer did not enable");
        std::vector<char> copy(bytes.begin(), bytes.end());
        for (auto _ : state) {
            CPrintMemoryBitmap(2, copy.data(), 1, -11, -1, static_cast<long>(copy.size()));
            if (CGetResultCode() != 0) {
                state.SkipWithError("print failed");
                break;
            }
            sim.clearReceived();
        }
        CClose();
    }
    CReleaseResource();
    mutil::MPaths::reset();
    std::string rm = "rm -rf '" + dir + "'";
    if (dir != "/tmp" && std::system(rm.c_str()) != 0)
        std::fprintf(stderr, "could not remove %s\n", dir.c_str());
}
BENCHMARK(BM_ExportedMemoryBitmap)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
