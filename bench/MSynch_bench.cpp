#include <benchmark/benchmark.h>

#include <thread>

#include "MSynch.h"
#include "MTimer.h"

using namespace mutil;

static void BM_MutexUncontended(benchmark::State& state)
{
    MMutex m;
    for (auto _ : state) {
        m.Lock(static_cast<unsigned long>(-1));
        m.Unlock();
    }
}
BENCHMARK(BM_MutexUncontended);

static void BM_MutexRecursive(benchmark::State& state)
{
    MMutex m;
    m.Lock(static_cast<unsigned long>(-1));
    for (auto _ : state) {
        MMutexLocker lock(m);
        benchmark::DoNotOptimize(lock.IsLocked());
    }
    m.Unlock();
}
BENCHMARK(BM_MutexRecursive);

// Threads taking turns on one mutex: the waiters sleep, they do not spin.
static void BM_MutexContended(benchmark::State& state)
{
    static MMutex m;
    for (auto _ : state) {
        MMutexLocker lock(m);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_MutexContended)->Threads(2)->Threads(8)->UseRealTime();

static void BM_EventSetWait(benchmark::State& state)
{
    MEvent e;
    for (auto _ : state) {
        e.SetEvent();
        benchmark::DoNotOptimize(e.Wait(0));
        e.ResetEvent();
    }
}
BENCHMARK(BM_EventSetWait);

// One wake-up handed to another thread and back.
static void BM_EventPingPong(benchmark::State& state)
{
    MEvent ping, pong, stop;
    std::thread other([&] {
        for (;;) {
            ping.Wait(static_cast<unsigned long>(-1));
            ping.ResetEvent();
            if (stop.Wait(0) == 2)
                return;
            pong.SetEvent();
        }
    });
    for (auto _ : state) {
        ping.SetEvent();
        pong.Wait(static_cast<unsigned long>(-1));
        pong.ResetEvent();
    }
    stop.SetEvent();
    ping.SetEvent();
    other.join();
}
BENCHMARK(BM_EventPingPong)->UseRealTime();

static void BM_TimerCurrentTime(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(MTimer::CurrentTime());
}
BENCHMARK(BM_TimerCurrentTime);
