#pragma once

#include <list>

#include "MClassRef.h"
#include "MEvent.h"
#include "MMutex.h"
#include "MOposEvent.h"
#include "MThread.h"
#include "MTrace.h"

namespace mutil {

class MOposBaseSO;

// A service's event queue and its delivery thread. Records leave strictly
// in order, one per wake-up, and the host's callback runs with no lock of
// the queue held, so it may call back into the library.
//
// Lock order: the devices lock, the device mutex or a service's request
// lock first, then this queue's lock, then the thread's wake event.
class MOposEventManager {
public:
    // EventState conditions; the freeze count lives in the high 16 bits.
    enum {
        condNotAcquired = 0x01,
        condDataEventsDisabled = 0x02,
        condFrozen = 0x04,
        condCOFrozen = 0x10,
        condStopping = 0x20,
    };

    MOposEventManager();
    // Stops the thread when that has not happened yet and disposes of the
    // records still queued.
    ~MOposEventManager();
    MOposEventManager(const MOposEventManager&) = delete;
    MOposEventManager& operator=(const MOposEventManager&) = delete;

    // Binds the queue to its service and the service's tracer and starts
    // the delivery thread. After a Stop, the queue starts afresh: stopping
    // cleared, the device counted as not acquired, data events disabled.
    void Start(MOposBaseSO* owner);
    // Ends the delivery thread (waiting up to 30000 ms) and discards every
    // queued record. Records added while stopping are discarded at once.
    void Stop();
    // After a Stop: waits (up to 30000 ms) for a delivery thread that a Stop
    // from inside a callback could only ask to end. At once on that thread.
    void JoinThread();

    // The queue owns event from here on.
    void AddEvent(MOposEvent* event);
    void UpdateEventState(long condition, int set);
    // Whether the front record may go now; wakes the thread when it may.
    bool CheckEventState();
    bool GetEventState(long mask);
    int GetEventStateWord();
    int GetDataEventCount();
    long GetCOFECount();
    void UpdateCOFECount(long delta);
    int GetQueueLength();

    // One delivery attempt, on the event thread (the arguments are unused).
    void deliverEvent(unsigned int, unsigned int, long);

    // Each removal passes the records to DeleteEvent.
    void ClearOutputEvents();
    void ClearInputEvents();
    void ClearEvents();

    unsigned long EventThread(void*);

private:
    void trace(const TLevel* level, const wchar_t* method, const wchar_t* format, ...);
    static bool isInputRecord(MOposEvent* e);

    MOposBaseSO* m_owner = nullptr;
    MClassRef<MTrace> m_tracer;
    unsigned int m_eventState;
    int m_dataCount = 0;
    int m_delivered = 0;
    MEvent m_deliveryDone;
    MMutex m_lock;
    std::list<MOposEvent*> m_queue;
    // Last, so it stops before the rest of the queue goes.
    MThread<MOposEventManager> m_thread;
};

} // namespace mutil
