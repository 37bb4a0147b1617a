// Cost of a trace record (off, composed only, written by the logging
// module) and of one event's trip through the event queue.

#include <benchmark/benchmark.h>

#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <thread>
#include <string>

#include "MOposBaseSO.h"
#include "MOposEventMgr.h"
#include "MTrace.h"

namespace {

std::string moduleBesideThisProgram()
{
    char exe[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0)
        return "libQuennel.so";
    std::string path(exe, static_cast<size_t>(n));
    path = path.substr(0, path.rfind('/'));
    return path + "/../lib/libQuennel.so";
}

std::string tempFolder()
{
    char tmpl[] = "/tmp/upos-bench-XXXXXX";
    const char* d = mkdtemp(tmpl);
    return d ? d : "/tmp";
}

void BM_TraceOff(benchmark::State& state)
{
    mutil::MTrace t(0, L"Printerlog/");
    t.SetLevel(mutil::TLevel::OFF);
    for (auto _ : state)
        t.TraceF(L"MDevice.doRTS", L"*Status %d, %ls", 42, L"online");
}
BENCHMARK(BM_TraceOff);

void BM_TraceComposedWithoutModule(benchmark::State& state)
{
    mutil::MTrace t(0, L"Printerlog/");
    t.SetLevel(mutil::TLevel::ALL);
    for (auto _ : state)
        t.TraceF(L"MDevice.doRTS", L"*Status %d, %ls", 42, L"online");
}
BENCHMARK(BM_TraceComposedWithoutModule);

mutil::MTrace* g_fileTracer = nullptr;
std::string g_folder;

void BM_TraceToFile(benchmark::State& state)
{
    if (state.thread_index() == 0) {
        g_folder = tempFolder();
        g_fileTracer = new mutil::MTrace(0, L"Printerlog/");
        g_fileTracer->SetLevel(mutil::TLevel::ALL);
        g_fileTracer->SetMaxFileSize(4 * 1024 * 1024);
        g_fileTracer->LoadDll(moduleBesideThisProgram());
        const std::wstring dir(g_folder.begin(), g_folder.end());
        g_fileTracer->Open((dir + L"/").c_str(), (dir + L"/bench-").c_str());
    }
    for (auto _ : state)
        g_fileTracer->TraceF(L"MIOReader.run", L"*chunk %d bytes", 64);
    if (state.thread_index() == 0) {
        delete g_fileTracer;
        g_fileTracer = nullptr;
        std::error_code ec;
        std::filesystem::remove_all(g_folder, ec);
    }
}
BENCHMARK(BM_TraceToFile)->Threads(1)->Threads(4)->UseRealTime();

std::atomic<long> g_delivered{0};
void countStatus(long) { ++g_delivered; }

class BenchService : public mutil::MOposBaseSO {
public:
    BenchService() { tracer = new mutil::MTrace(0, L"Printerlog/"); tracer->SetLevel(mutil::TLevel::OFF); }
    ~BenchService() override { eventManager.Stop(); }
};

void BM_EventRoundTrip(benchmark::State& state)
{
    __EventStruct events = {countStatus, nullptr, nullptr};
    BenchService svc;
    svc.opened = 1;
    svc.eventStruct = &events;
    svc.eventManager.Start(&svc);
    svc.eventManager.UpdateEventState(mutil::MOposEventManager::condNotAcquired, 0);
    long sent = 0;
    for (auto _ : state) {
        const long before = g_delivered.load();
        svc.eventManager.AddEvent(new mutil::MOposStatusEvent(24));
        ++sent;
        while (g_delivered.load() == before)
            std::this_thread::yield();
    }
    state.SetItemsProcessed(sent);
}
BENCHMARK(BM_EventRoundTrip)->UseRealTime();

} // namespace
