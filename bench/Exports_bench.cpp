// The printer as a host drives it: the library loaded with dlopen, its
// exported functions, the printer simulator on loopback TCP answering at
// once. A synchronous receipt against its time on a 115200-baud wire, 1000
// asynchronous receipts, the way of an automatic status message to the
// host's callback, and what an enabled printer costs while it is idle.
#include <benchmark/benchmark.h>

#include <dirent.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "BenchReceipt.h"
#include "MPaths.h"
#include "RecordingHost.h"
#include "TcpPrinter.h"
#include "TempDir.h"
#include "TestHost.h"

using upostest::HostConfig;
using upostest::RecordingHost;
using upostest::TcpPrinter;
using upostest::TestHost;
using Clock = std::chrono::steady_clock;
using Ms = std::chrono::milliseconds;

namespace {

// Bits on the wire per byte at 8-N-1.
const double kBitsPerByte = 10.0;
const double kWireBaud = 115200.0;

// The library of one benchmark: opened, claimed and enabled on a simulator
// of its own address, with the claim-lock files in a temporary folder. The
// host's callbacks are counted and, for status updates, timed.
class HostPrinter {
public:
    HostPrinter(const char* address, const std::wstring& blockSize, const std::wstring& fastSynch,
                bool openNow = true)
        : printer(address), m_address(address), m_blockSize(blockSize), m_fastSynch(fastSynch)
    {
        if (openNow)
            open();
    }

    void open()
    {
        const char* address = m_address.c_str();
        const std::wstring& blockSize = m_blockSize;
        const std::wstring& fastSynch = m_fastSynch;
        if (!host.loaded()) {
            why = host.error();
            return;
        }
        host.setPath(mutil::MPaths::SystemFolder, dir.path() + "/");
        recorder.setHook([this](const RecordingHost::Call& c) { onCall(c); });
        host.registerPrinterCallbacks(recorder);
        HostConfig config = upostest::ethernetPrinterConfig(L"OLM-Orvel", std::wstring(address, address + strlen(address)));
        config.set(L"OptionAsyncBlockSize", blockSize);
        if (!fastSynch.empty())
            config.set(L"FastSynch", fastSynch);
        long r = host.open(L"BenchPrinter", config);
        if (r == 0)
            r = fn("CClaimDevice", 5000);
        if (r == 0) {
            fn("CSetDeviceEnabled", 1);
            r = host.fn<long (*)()>("CGetResultCode")();
        }
        ready = r == 0;
        if (!ready)
            why = "open, claim or enable failed: " + std::to_string(r);
    }
    ~HostPrinter()
    {
        if (host.loaded()) {
            host.fn<long (*)()>("CClose")();
            host.release();
            upostest::removeClaimSemaphores(dir.path());
            host.resetPaths();
        }
    }

    long fn(const char* name, long value) const { return host.fn<long (*)(long)>(name)(value); }
    long print(std::wstring text) const
    {
        return host.fn<long (*)(long, wchar_t*, long)>("CPrintNormal")(2, &text[0], static_cast<long>(text.size()));
    }

    // Output-complete events so far.
    long completed() const { return m_completed.load(); }
    bool waitCompleted(long n, Ms timeout)
    {
        std::unique_lock<std::mutex> g(m_lock);
        return m_wake.wait_for(g, timeout, [&] { return m_completed.load() >= n; });
    }
    // Waits for a status update of that value; its arrival time.
    bool waitStatus(long value, Ms timeout, Clock::time_point& at)
    {
        std::unique_lock<std::mutex> g(m_lock);
        bool ok = m_wake.wait_for(g, timeout, [&] { return m_status.count(value) != 0; });
        if (ok) {
            at = m_status[value];
            m_status.erase(value);
        }
        return ok;
    }

    TcpPrinter printer;
    TestHost host;
    upostest::TempDir dir{"upos-bench"};
    RecordingHost recorder{0};
    bool ready = false;
    std::string why;

private:
    void onCall(const RecordingHost::Call& c)
    {
        const Clock::time_point now = Clock::now();
        std::lock_guard<std::mutex> g(m_lock);
        if (c.kind == RecordingHost::OutputComplete)
            ++m_completed;
        else if (c.kind == RecordingHost::StatusUpdate)
            m_status[c.value] = now;
        m_wake.notify_all();
    }

    std::string m_address;
    std::wstring m_blockSize;
    std::wstring m_fastSynch;
    std::mutex m_lock;
    std::condition_variable m_wake;
    std::atomic<long> m_completed{0};
    std::map<long, Clock::time_point> m_status;
};

// Synchronous receipts, range(0): 0 the default configuration (FastSynch,
// an acknowledgement every 10 prints), 1 the safe one (an acknowledgement
// at the end of every print).
void BM_SyncReceiptThroughExports(benchmark::State& state)
{
    const bool safe = state.range(0) == 1;
    HostPrinter live("127.0.22.101", safe ? L"1" : L"10", safe ? L"False" : L"");
    if (!live.ready) {
        state.SkipWithError(live.why.c_str());
        return;
    }
    const std::wstring text = receipt40();
    size_t bytes = 0;
    long prints = 0;
    const Clock::time_point start = Clock::now();
    for (auto _ : state) {
        const size_t before = live.printer.sim.receivedSize();
        if (live.print(text) != 0) {
            state.SkipWithError("print failed");
            break;
        }
        bytes += live.printer.sim.receivedSize() - before;
        ++prints;
        if (live.printer.sim.receivedSize() > (1u << 22))
            live.printer.sim.clearReceived();
    }
    const double totalMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    if (prints > 0) {
        const double perPrint = static_cast<double>(bytes) / static_cast<double>(prints);
        const double wireMs = perPrint * kBitsPerByte * 1000.0 / kWireBaud;
        state.counters["bytes"] = perPrint;
        state.counters["wire_ms"] = wireMs;
        // Time per receipt as a share of its wire time.
        state.counters["of_wire_percent"] = totalMs / static_cast<double>(prints) / wireMs * 100.0;
    }
    state.SetLabel(safe ? "acknowledged every print" : "default configuration");
}
BENCHMARK(BM_SyncReceiptThroughExports)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// 1000 asynchronous receipts, acknowledged in blocks of range(0).
void BM_AsyncReceiptsThroughExports(benchmark::State& state)
{
    const std::wstring block = std::to_wstring(state.range(0));
    HostPrinter live(state.range(0) == 1 ? "127.0.22.102" : "127.0.22.103", block, L"");
    if (!live.ready) {
        state.SkipWithError(live.why.c_str());
        return;
    }
    live.fn("CSetAsyncMode", 1);
    const std::wstring text = receipt40();
    const long receipts = 1000;
    for (auto _ : state) {
        const long start = live.completed();
        for (long i = 0; i < receipts; ++i)
            if (live.print(text) != 0) {
                state.SkipWithError("print failed");
                return;
            }
        if (!live.waitCompleted(start + receipts, Ms(300000))) {
            state.SkipWithError("output-complete events missing");
            return;
        }
        live.printer.sim.clearReceived();
    }
    state.SetItemsProcessed(state.iterations() * receipts);
}
BENCHMARK(BM_AsyncReceiptsThroughExports)->Arg(10)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// From the printer's automatic status message (cover opened, then closed)
// to the host's status callback.
void BM_StatusToCallback(benchmark::State& state)
{
    HostPrinter live("127.0.22.104", L"10", L"");
    if (!live.ready) {
        state.SkipWithError(live.why.c_str());
        return;
    }
    live.printer.sim.setStatusOnChange(true);
    std::vector<double> latencies;
    bool open = false;
    for (auto _ : state) {
        open = !open;
        const Clock::time_point sent = Clock::now();
        live.printer.sim.setCoverOpen(open);
        Clock::time_point seen;
        if (!live.waitStatus(open ? 11 : 12, Ms(10000), seen)) {
            state.SkipWithError("no status callback");
            return;
        }
        latencies.push_back(std::chrono::duration<double, std::milli>(seen - sent).count());
    }
    if (open) {
        Clock::time_point seen;
        live.printer.sim.setCoverOpen(false);
        live.waitStatus(12, Ms(10000), seen);
    }
    std::sort(latencies.begin(), latencies.end());
    if (!latencies.empty()) {
        state.counters["median_ms"] = latencies[latencies.size() / 2];
        state.counters["p99_ms"] = latencies[std::min(latencies.size() - 1, latencies.size() * 99 / 100)];
        state.counters["max_ms"] = latencies.back();
    }
}
BENCHMARK(BM_StatusToCallback)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(400);

// CPU time (ns) and context switches of one thread of this process.
struct TaskUse {
    long long cpuNs = 0;
    long long switches = 0;
};

std::string readAll(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::map<int, TaskUse> taskUse()
{
    std::map<int, TaskUse> out;
    DIR* d = opendir("/proc/self/task");
    if (!d)
        return out;
    while (dirent* e = readdir(d)) {
        const int tid = std::atoi(e->d_name);
        if (tid <= 0)
            continue;
        const std::string base = std::string("/proc/self/task/") + e->d_name;
        TaskUse u;
        std::istringstream sched(readAll(base + "/schedstat"));
        sched >> u.cpuNs;
        std::istringstream status(readAll(base + "/status"));
        std::string line;
        while (std::getline(status, line)) {
            long long n = 0;
            if (std::sscanf(line.c_str(), "voluntary_ctxt_switches: %lld", &n) == 1 ||
                std::sscanf(line.c_str(), "nonvoluntary_ctxt_switches: %lld", &n) == 1)
                u.switches += n;
        }
        out[tid] = u;
    }
    closedir(d);
    return out;
}

// The library's threads (those started since `before`) over a window.
TaskUse libraryUse(const std::set<int>& before, const std::map<int, TaskUse>& a, const std::map<int, TaskUse>& b)
{
    TaskUse sum;
    for (const auto& t : b) {
        if (before.count(t.first))
            continue;
        auto was = a.find(t.first);
        TaskUse start = was == a.end() ? TaskUse() : was->second;
        sum.cpuNs += t.second.cpuNs - start.cpuNs;
        sum.switches += t.second.switches - start.switches;
    }
    return sum;
}

// An enabled printer that prints nothing: its status poll every 5 s and
// nothing else. Over 20 s it reports the library's share of one core and
// its wake-ups per second; between two polls, the wake-ups per second of
// a window that holds no poll.
void BM_IdleEnabledPrinter(benchmark::State& state)
{
    // The simulator's threads are not the library's.
    HostPrinter live("127.0.22.105", L"10", L"", false);
    std::set<int> before;
    for (const auto& t : taskUse())
        before.insert(t.first);
    live.open();
    if (!live.ready) {
        state.SkipWithError(live.why.c_str());
        return;
    }
    const psim::SimPattern poll = psim::SimPattern::hex("10 04 01");
    for (auto _ : state) {
        // Just after a poll has been answered, a window without one.
        size_t at = 0;
        const size_t from = live.printer.sim.receivedSize();
        if (!live.printer.sim.waitFor(poll, Ms(15000), from, &at)) {
            state.SkipWithError("no status poll");
            return;
        }
        std::this_thread::sleep_for(Ms(300));
        const auto quietStart = taskUse();
        std::this_thread::sleep_for(Ms(4000));
        const auto quietEnd = taskUse();
        const TaskUse quiet = libraryUse(before, quietStart, quietEnd);

        const auto longStart = taskUse();
        const Clock::time_point t0 = Clock::now();
        std::this_thread::sleep_for(Ms(20000));
        const auto longEnd = taskUse();
        const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
        const TaskUse all = libraryUse(before, longStart, longEnd);

        state.counters["cpu_percent"] = static_cast<double>(all.cpuNs) / (seconds * 1e9) * 100.0;
        state.counters["wakeups_per_s"] = static_cast<double>(all.switches) / seconds;
        state.counters["between_polls_per_s"] = static_cast<double>(quiet.switches) / 4.0;
    }
}
BENCHMARK(BM_IdleEnabledPrinter)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

} // namespace
