#pragma once
// Shared pieces of the transport tests: configuration stores, an owner that
// records what the reader threads hand it, and exception checks.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <initializer_list>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "MByteBuffer.h"
#include "MConfigData.h"
#include "MException.h"
#include "MIO.h"
#include "MIOCallbacks.h"
#include "MOposException.h"
#include "ThreadCount.h"

namespace miotest {

using Pairs = std::vector<std::pair<const wchar_t*, const wchar_t*>>;

inline mutil::MConfigData makeConfig(const Pairs& pairs)
{
    mutil::MConfigData c;
    for (auto& p : pairs)
        c.add(p.first, p.second, 0);
    return c;
}

inline std::vector<unsigned char> bytesOf(const mutil::MByteBuffer& b)
{
    const unsigned char* p = b.getConstBuffer();
    return p ? std::vector<unsigned char>(p, p + b.length()) : std::vector<unsigned char>();
}

inline mutil::MByteBuffer bufferOf(const std::vector<unsigned char>& v)
{
    return mutil::MByteBuffer(v.data(), static_cast<int>(v.size()));
}

// Outcome of a call that may throw a library exception by pointer.
struct Thrown {
    bool thrown = false;
    bool opos = false;
    int code = 0;
    std::string text;
};

inline Thrown capture(const std::function<void()>& f)
{
    Thrown t;
    try {
        f();
    } catch (mutil::MOposException* e) {
        t.thrown = t.opos = true;
        t.code = e->GetErrorCode();
        t.text = e->what();
        delete e;
    } catch (mutil::MException* e) {
        t.thrown = true;
        t.text = e->what();
        delete e;
    }
    return t;
}

// Threads of the process now. The first thread a process starts may bring
// a helper thread of the runtime with it (the sanitizers'), so one thread is
// started and joined before the first count.
inline int threadBaseline()
{
    static bool warmed = [] {
        std::thread([] {}).join();
        return true;
    }();
    (void)warmed;
    return upostest::ThreadCount::now();
}

// Runs f on a thread other than the one that created the transport.
template <typename F>
auto onOtherThread(F f) -> decltype(f())
{
    decltype(f()) r{};
    std::thread t([&] { r = f(); });
    t.join();
    return r;
}

// What the settings synchronisation at open sends: the settings read
// (ESC j N) first, ESC @ last.
inline void expectSettingsFrame(const std::vector<unsigned char>& got)
{
    ASSERT_GE(got.size(), 5u);
    EXPECT_EQ(std::vector<unsigned char>(got.begin(), got.begin() + 3), (std::vector<unsigned char>{0x1B, 0x6A, 0x4E}));
    EXPECT_EQ(std::vector<unsigned char>(got.end() - 2, got.end()), (std::vector<unsigned char>{0x1B, 0x40}));
}

// Polls pred until it holds or timeoutMs passed.
inline bool eventually(const std::function<bool()>& pred, int timeoutMs = 10000)
{
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < end) {
        if (pred())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return pred();
}

// Owner of a transport that records every inputData call. By default it
// keeps new bytes in the message in progress (result 1) and, when the gap
// passes without input, queues the message on the transport and asks the
// reader to discard it (result 2), the way the shared device ends input
// messages.
class RecordingOwner : public MIOCallbacks {
public:
    struct Call {
        bool hasData;
        std::vector<unsigned char> data;
        std::vector<unsigned char> inProgress; // msgInProg after the call
        long elapsed;
        std::thread::id thread;
    };

    int inputData(MIO* io, mutil::MByteBuffer* msgInProg, mutil::MByteBuffer* newData, long msSinceLast) override
    {
        if (throwNext.exchange(false))
            throw new mutil::MException("RecordingOwner.inputData", "test failure", __LINE__);
        int r;
        if (newData) {
            msgInProg->append(*newData);
            r = 1;
        } else {
            if (gapResult == 2)
                io->addInputMessage(msgInProg);
            r = gapResult;
        }
        std::lock_guard<std::mutex> l(m);
        calls.push_back({newData != nullptr, newData ? bytesOf(*newData) : std::vector<unsigned char>(),
                         bytesOf(*msgInProg), msSinceLast, std::this_thread::get_id()});
        cv.notify_all();
        return r;
    }

    int getIOReadInMsgTimeout() override { return 100; }

    std::vector<Call> snapshot()
    {
        std::lock_guard<std::mutex> l(m);
        return calls;
    }

    // All bytes handed over as new data, in order.
    std::vector<unsigned char> allData()
    {
        std::lock_guard<std::mutex> l(m);
        std::vector<unsigned char> out;
        for (auto& c : calls)
            out.insert(out.end(), c.data.begin(), c.data.end());
        return out;
    }

    bool waitData(size_t n, int timeoutMs = 10000)
    {
        return eventually([&] { return allData().size() >= n; }, timeoutMs);
    }

    // Result of a call without new data: 2 queues the message and has the
    // reader discard it; 1 keeps it in progress.
    std::atomic<int> gapResult{2};
    // The next call raises a library exception instead.
    std::atomic<bool> throwNext{false};

private:
    std::mutex m;
    std::condition_variable cv;
    std::vector<Call> calls;
};

} // namespace miotest
