#pragma once

#include <atomic>
#include <functional>
#include <list>
#include <string>

#include "MClassRef.h"
#include "MMutex.h"
#include "MThread.h"
#include "PrintData.h"

class OutputQueueClient;

namespace mutil {
class MOposBaseSO;
class MOposException;
}

// Asynchronous output: the requests waiting, those written but not yet
// acknowledged, the output thread that prints them and posts one
// output-complete event per request, the error state the output reports
// (ErrorLevel, ErrorStation, ErrorString) and the Idle report that follows
// the queues (FlagWhenIdle).
//
// Host threads queue, clear and read the state; the output thread prints
// and waits for the host's answer to an error. The queue lock guards the
// queues, the in-flight marks, the last completed output ID and
// ErrorString; it comes before the event manager's lock, and is never held
// while writing to the printer. The number fields are atomic: host threads
// read them without the lock.
class OutputQueue {
public:
    OutputQueue(mutil::MOposBaseSO& service, OutputQueueClient& client);
    // Stops the output thread before the queues go.
    ~OutputQueue();
    OutputQueue(const OutputQueue&) = delete;
    OutputQueue& operator=(const OutputQueue&) = delete;

    // Starts the output thread unless it runs, traced under method; throws
    // 104 (mutil::MOposException*) when it cannot.
    void startThread(const wchar_t* method);
    void stopThread(unsigned long ms);
    bool isOutputThread() const;

    // Queues a request whose outputID is set and wakes the output thread.
    void enqueue(const mutil::MClassRef<PrintData>& request);
    // ClearOutput's part: both queues emptied, the request being printed
    // dropped, the state updated; underLock runs before the lock is left.
    void clear(const wchar_t* method, const std::function<void()>& underLock);

    // State from the queues: 2 idle, 3 busy, 4 error; the Idle event when
    // armed.
    void checkState();

    // FlagWhenIdle: set arms the Idle event; in synchronous mode an idle
    // printer reports at once and the flag drops again.
    void setFlagWhenIdle(int flag, bool asyncMode);
    int flagWhenIdle() const { return m_flagWhenIdle; }

    int errorLevel() const { return m_errorLevel; }
    int errorStation() const { return m_errorStation; }
    std::wstring errorString();
    void setErrorLevel(int level) { m_errorLevel = level; }

    // The property values at open; the marks of an earlier open.
    void initProperties();
    void resetForOpen();

private:
    unsigned long run(void*);
    // Asked to stop, or the service is closing.
    bool leaving();
    // One request printed and reported; false when none waits.
    bool printNext();
    // Reports a failed request and carries out the host's answer.
    void handleError(PrintData* request, const mutil::MOposException& error);
    // One output-complete event per request, however often it is retried.
    void postOutputComplete(PrintData* request);
    // Under the lock: a clear since the last look empties both queues and
    // drops the request being printed.
    void consumeClear();
    // checkState that also counts the requests of the queues as pending.
    void checkOutputState();
    bool empty() const { return m_waiting.empty() && m_written.empty(); }

    mutil::MOposBaseSO& m_service;
    OutputQueueClient& m_client;

    mutil::MMutex m_lock;
    std::list<mutil::MClassRef<PrintData>> m_waiting;
    // Written, awaiting the acknowledgement of their block.
    std::list<mutil::MClassRef<PrintData>> m_written;
    std::atomic<int> m_cleared{0};
    bool m_inFlight = false;
    bool m_inFlightCleared = false;
    int m_lastCompletedOutputID = 0;

    std::atomic<int> m_errorLevel{0};
    std::atomic<int> m_errorStation{0};
    std::wstring m_errorString;
    std::atomic<int> m_flagWhenIdle{0};
    std::atomic<int> m_idleArmed{0};

    mutil::MThread<OutputQueue> m_thread;
};
