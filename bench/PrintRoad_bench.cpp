// The print road on a receipt printer: conversion and parsing of a typical
// receipt and of a 64 KB text, a synchronous receipt end to end over loopback
// to the printer simulator, and 1000 asynchronous requests through the output
// thread.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "BenchReceipt.h"
#include "MData.h"
#include "MPaths.h"
#include "ModelRegistry.h"
#include "OposPrinter.h"
#include "PrintData.h"
#include "PrinterSimulator.h"
#include "SimTcpServer.h"
#include "TestHost.h"
#include "uposdevice_types.h"

namespace {

std::wstring text64k()
{
    std::wstring t;
    while (t.size() < 65536)
        t += L"The quick brown fox jumps over the lazy dog 0123456789.\n";
    t.resize(65536);
    return t;
}

// A receipt printer's service without a device; the shared model is set up
// once, before any thread parses with it.
std::unique_ptr<OposPrinter> offlinePrinter(int characterSet)
{
    static ModelInfo* model = [] {
        ModelInitialization();
        ModelInfo* m = g_Models.find(L"OLM-Orvel")->second;
        m->recLineChars = 42;
        m->recLineSpacing = 30;
        return m;
    }();
    std::unique_ptr<OposPrinter> p(new OposPrinter());
    p->config().setModel(model);
    p->InitProperties();
    p->properties().setCharacterSet(characterSet);
    p->printMode().setInternationalCharSet(-1);
    p->config().setCutFormat(2);
    return p;
}

// range(0): the code page; range(1): 0 a 40-line receipt, 1 a 64 KB text.
// Each thread converts and parses with a service of its own; items are
// texts, counted over all threads, so that the rate of 16 threads set
// against the rate of 1 is the scaling.
void BM_ConvertAndParse(benchmark::State& state)
{
    auto p = offlinePrinter(static_cast<int>(state.range(0)));
    const std::wstring text = state.range(1) == 0 ? receipt40() : text64k();
    for (auto _ : state) {
        mutil::MBufClassRef<mutil::MByteBuffer> bytes = p->convertData(text);
        mutil::MByteBuffer data(bytes.ref());
        PrintData record;
        MData parser(p.get());
        benchmark::DoNotOptimize(parser.parseData(false, data, record));
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
    state.SetLabel(std::string(state.range(1) == 0 ? "40-line receipt" : "64 KB text") + ", code page " +
                   std::to_string(state.range(0)));
}
BENCHMARK(BM_ConvertAndParse)->Args({858, 0})->Args({437, 0})->Args({858, 1})->Args({437, 1});
BENCHMARK(BM_ConvertAndParse)->Args({858, 0})->Args({437, 0})->Threads(1)->Threads(16)->UseRealTime();

// Output-complete callbacks counted for the asynchronous run.
std::mutex g_lock;
std::condition_variable g_wake;
long g_completed = 0;

void onOutputComplete(long)
{
    std::lock_guard<std::mutex> g(g_lock);
    ++g_completed;
    g_wake.notify_all();
}

// A receipt printer opened, claimed and enabled on the simulator, with the
// claim-lock files in a temporary folder.
class LivePrinter {
public:
    explicit LivePrinter(const char* address, const wchar_t* blockSize = L"10")
        : server(sim, address, 9100, std::chrono::seconds(120))
    {
        char tmpl[] = "/tmp/upos-bench-XXXXXX";
        if (mkdtemp(tmpl))
            dir = tmpl;
        mutil::MPaths::set(mutil::MPaths::SystemFolder, dir + "/");
        std::wstring addr(address, address + std::char_traits<char>::length(address));
        // Code page 858 (the built-in converter) and the block size under test.
        config = upostest::ethernetPrinterConfig(L"OLM-Orvel", addr);
        config.set(L"OptionDefaultCharacterSet", L"858").set(L"OptionAsyncBlockSize", blockSize);
        std::wstring cls = L"POSPrinter";
        std::wstring name = L"Bench";
        long r = -1;
        printer.OpenService(&cls[0], &name[0], &events, &r, config.pairs(), config.count());
        if (r == 0)
            printer.ClaimDevice(5000, &r);
        if (r == 0) {
            printer.SetPropertyNumber(3, 1);
            r = printer.ResultCode;
        }
        ready = r == 0;
        if (!ready)
            std::fprintf(stderr, "open, claim or enable failed: %ld\n", r);
    }
    ~LivePrinter()
    {
        long r = 0;
        printer.Close(&r);
        mutil::MPaths::reset();
        std::string rm = "rm -rf '" + dir + "'";
        if (!dir.empty() && std::system(rm.c_str()) != 0)
            std::fprintf(stderr, "could not remove %s\n", dir.c_str());
    }

    psim::PrinterSimulator sim{psim::Family::Receipt};
    psim::SimTcpServer server;
    std::string dir;
    upostest::HostConfig config;
    __EventStruct events{nullptr, onOutputComplete, nullptr};
    OposPrinter printer;
    bool ready = false;
};

void BM_SynchronousReceipt(benchmark::State& state)
{
    LivePrinter live("127.0.2.1");
    if (!live.ready) {
        state.SkipWithError("printer did not open, claim and enable");
        return;
    }
    std::wstring text = receipt40();
    for (auto _ : state) {
        long r = -1;
        live.printer.PrintNormal(2, &text[0], static_cast<long>(text.size()), &r);
        if (r != 0) {
            state.SkipWithError("print failed");
            break;
        }
        live.sim.clearReceived();
    }
}
BENCHMARK(BM_SynchronousReceipt)->Unit(benchmark::kMillisecond)->UseRealTime();

// 1000 one-line requests, acknowledged in blocks of range(0).
void BM_AsynchronousRequests(benchmark::State& state)
{
    const std::wstring block = std::to_wstring(state.range(0));
    LivePrinter live(state.range(0) == 1 ? "127.0.22.106" : "127.0.2.2", block.c_str());
    if (!live.ready) {
        state.SkipWithError("printer did not open, claim and enable");
        return;
    }
    live.printer.SetPropertyNumber(8001, 1);  // AsyncMode
    std::wstring line = L"Item 1\x1b|rA1.50\n";
    const long requests = 1000;
    for (auto _ : state) {
        {
            std::lock_guard<std::mutex> g(g_lock);
            g_completed = 0;
        }
        for (long i = 0; i < requests; ++i) {
            long r = -1;
            live.printer.PrintNormal(2, &line[0], static_cast<long>(line.size()), &r);
        }
        std::unique_lock<std::mutex> g(g_lock);
        if (!g_wake.wait_for(g, std::chrono::seconds(120), [&] { return g_completed >= requests; })) {
            state.SkipWithError("output-complete events missing");
            break;
        }
        live.sim.clearReceived();
    }
    state.SetItemsProcessed(state.iterations() * requests);
}
BENCHMARK(BM_AsynchronousRequests)->Arg(10)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace
