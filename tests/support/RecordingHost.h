#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <vector>

#include "uposdevice_types.h"

namespace upostest {

// A host that records the callbacks it receives, in order. The callbacks are
// plain C functions, so each host takes one of a few process-wide slots
// (one per device a test drives at the same time).
class RecordingHost {
public:
    enum Kind { StatusUpdate, OutputComplete, Error };

    struct Call {
        Kind kind;
        long value;      // status value, output ID or result code
        long extended;   // error: extended result code
        long locus;      // error: locus
        long response;   // error: the response as the host received it
    };

    static const int kSlots = 4;

    explicit RecordingHost(int slot = 0);
    ~RecordingHost();
    RecordingHost(const RecordingHost&) = delete;
    RecordingHost& operator=(const RecordingHost&) = delete;

    // The callback record to hand to a service; unchecked callbacks are null.
    __EventStruct* events(bool status = true, bool outputComplete = true, bool error = true);

    // What the error callback writes into the response; -1 leaves it.
    void setErrorResponse(long response);
    // Runs for each call before it is recorded, on the calling (event)
    // thread and with no lock of the host held, so it may call back into
    // the library.
    void setHook(std::function<void(const Call&)> hook);

    std::vector<Call> calls() const;
    size_t count() const;
    void clear();
    // Waits until at least n calls were recorded; false on time-out.
    bool waitFor(size_t n, int timeoutMs = 10000) const;
    // Whether more than n calls arrive within ms (for "nothing more came").
    bool staysAt(size_t n, int ms) const;

    // Used by the slot trampolines.
    static void dispatch(int slot, Kind kind, long a, long b, long c, long* response);

private:
    void record(Kind kind, long a, long b, long c, long* response);

    int m_slot;
    __EventStruct m_events;
    mutable std::mutex m_lock;
    mutable std::condition_variable m_changed;
    std::vector<Call> m_calls;
    long m_errorResponse = -1;
    std::function<void(const Call&)> m_hook;
};

} // namespace upostest
