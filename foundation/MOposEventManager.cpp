#include "MOposEventManager.h"

#include <cstdint>

#include "MException.h"
#include "MForcedUnwind.h"
#include "MMutexLocker.h"
#include "MOposBaseSO.h"
#include "MOposErrorEvent.h"

namespace mutil {

namespace {

const unsigned long kForever = static_cast<unsigned long>(-1);
const unsigned int kFreezeCountMask = 0xFFFF0000u;
const unsigned int kFreezeStep = 0x10000u;
const unsigned long kStopWaitMs = 30000;

long locusOf(MOposEvent* e)
{
    MOposErrorEvent* err = dynamic_cast<MOposErrorEvent*>(e);
    return err ? err->errorLocus : 0;
}

// Deletes the queued events that match; how many went.
template <typename Match>
int deleteQueued(std::list<MOposEvent*>& queue, Match match)
{
    int n = 0;
    for (std::list<MOposEvent*>::iterator it = queue.begin(); it != queue.end();) {
        MOposEvent* e = *it;
        if (match(e)) {
            it = queue.erase(it);
            e->DeleteEvent();
            ++n;
        } else {
            ++it;
        }
    }
    return n;
}

} // namespace

MOposEventManager::MOposEventManager()
    : m_eventState(condNotAcquired | condDataEventsDisabled), m_thread(0)
{
}

MOposEventManager::~MOposEventManager()
{
    try {
        if (m_thread.IsRunning()) {
            UpdateEventState(condStopping, 1);
            m_thread.Stop(kStopWaitMs);
        }
        // Nothing queued may be lost silently: a record's owner may be
        // waiting for its DeleteEvent.
        ClearEvents();
    } catch (MException* e) {
        delete e;
    } catch (...) {
    }
}

void MOposEventManager::trace(const TLevel* level, const wchar_t* method, const wchar_t* format, ...)
{
    if (m_tracer.NotSet())
        return;
    va_list args;
    va_start(args, format);
    m_tracer->zTrace(method, level, format, &args);
    va_end(args);
}

bool MOposEventManager::isInputRecord(MOposEvent* e)
{
    const int type = e->EventType();
    return type == EVT_DATA || (type == EVT_ERROR && locusOf(e) != JPOS_EL_OUTPUT);
}

void MOposEventManager::Start(MOposBaseSO* owner)
{
    {
        MMutexLocker g(m_lock);
        m_owner = owner;
        m_tracer = owner ? owner->getTracer() : nullptr;
        if (m_eventState & condStopping) {
            // Started again after a stop: as fresh as a new queue.
            m_eventState = condNotAcquired | condDataEventsDisabled;
        }
        trace(TLevel::NORMAL, L"EventManager.Start", L"*Start: SO=%.8X",
              static_cast<unsigned int>(reinterpret_cast<uintptr_t>(owner)));
    }
    if (owner)
        owner->attachTracerUser();
    // Outside the lock: starting first stops a body that may need it.
    m_thread.Start(this, &MOposEventManager::EventThread, nullptr, 1);
}

void MOposEventManager::Stop()
{
    {
        MMutexLocker g(m_lock);
        trace(TLevel::NORMAL, L"EventManager.Stop", L"+");
        UpdateEventState(condStopping, 1);
    }
    m_thread.Stop(kStopWaitMs);
    {
        MMutexLocker g(m_lock);
        ClearEvents();
        trace(TLevel::NORMAL, L"EventManager.Stop", L"-");
    }
}

void MOposEventManager::JoinThread()
{
    m_thread.Stop(kStopWaitMs);
}

void MOposEventManager::AddEvent(MOposEvent* event)
{
    if (!event)
        return;
    MMutexLocker g(m_lock);
    if (m_eventState & condStopping) {
        trace(TLevel::FINE, L"EventManager.AddEvent", L"*Stopping: event type %d discarded.", event->EventType());
        event->DeleteEvent();
        return;
    }
    const int type = event->EventType();
    std::list<MOposEvent*>::iterator pos = m_queue.end();
    if (type == EVT_DATA) {
        ++m_dataCount;
    } else if (type == EVT_ERROR) {
        MOposErrorEvent* err = dynamic_cast<MOposErrorEvent*>(event);
        if (err) {
            switch (err->errorLocus) {
            case JPOS_EL_OUTPUT:
                err->errorResponse = JPOS_ER_RETRY;
                break;
            case JPOS_EL_INPUT:
                err->errorResponse = JPOS_ER_CLEAR;
                break;
            case JPOS_EL_INPUT_DATA:
                if (m_dataCount != 0) {
                    err->errorResponse = JPOS_ER_CONTINUEINPUT;
                    for (pos = m_queue.begin(); pos != m_queue.end(); ++pos) {
                        if ((*pos)->EventType() == EVT_DATA)
                            break;
                    }
                    trace(TLevel::FINE, L"EventManager.AddEvent", L"*InputData ErrorEvent inserted before DataEvent.");
                } else {
                    trace(TLevel::FINE, L"EventManager.AddEvent", L"*InputData ErrorEvent discarded.");
                    event->DeleteEvent();
                    return;
                }
                break;
            default:
                break;
            }
        }
    }
    trace(TLevel::FINE, L"EventManager.AddEvent", L"*Type %d", type);
    m_queue.insert(pos, event);
    CheckEventState();
}

bool MOposEventManager::CheckEventState()
{
    MMutexLocker g(m_lock);
    bool held = (m_eventState & (condNotAcquired | condFrozen)) != 0 || (m_eventState & kFreezeCountMask) != 0 ||
                m_queue.empty();
    // Strict order: a held front record holds everything behind it.
    if (!held && (m_eventState & condDataEventsDisabled))
        held = isInputRecord(m_queue.front());
    if (m_eventState & condStopping) {
        m_thread.SetStopping();
        held = false;
    }
    if (!held)
        m_thread.SetEvent();
    trace(TLevel::FINER, L"EventManager.CheckEventState", held ? L"*Thread not enabled." : L"*Thread enabled.");
    return !held;
}

void MOposEventManager::UpdateEventState(long condition, int set)
{
    MMutexLocker g(m_lock);
    const unsigned int previous = m_eventState;
    if (condition == condCOFrozen) {
        if (set)
            m_eventState += kFreezeStep;
        else
            m_eventState -= kFreezeStep;
    } else {
        m_eventState &= ~static_cast<unsigned int>(condition);
        if (set)
            m_eventState |= static_cast<unsigned int>(condition);
    }
    CheckEventState();
    trace(TLevel::FINE, L"EventManager.UpdateEventState", L"*Condition %.2X - %ls; EventState %.2X, Previous %.2X.",
          static_cast<unsigned int>(condition), set ? L"Set" : L"Reset", m_eventState, previous);
}

bool MOposEventManager::GetEventState(long mask)
{
    MMutexLocker g(m_lock);
    return (m_eventState & static_cast<unsigned int>(mask)) != 0;
}

int MOposEventManager::GetEventStateWord()
{
    MMutexLocker g(m_lock);
    return static_cast<int>(m_eventState);
}

int MOposEventManager::GetDataEventCount()
{
    MMutexLocker g(m_lock);
    return m_dataCount;
}

long MOposEventManager::GetCOFECount()
{
    MMutexLocker g(m_lock);
    return static_cast<long>(m_eventState & kFreezeCountMask);
}

void MOposEventManager::UpdateCOFECount(long delta)
{
    MMutexLocker g(m_lock);
    m_eventState += static_cast<unsigned int>(delta);
}

int MOposEventManager::GetQueueLength()
{
    MMutexLocker g(m_lock);
    return static_cast<int>(m_queue.size());
}

UPOS_PASSES_FORCED_UNWIND void MOposEventManager::deliverEvent(unsigned int, unsigned int, long)
{
    m_lock.Lock(kForever);
    const unsigned int s = m_eventState;
    if ((s & (condNotAcquired | condFrozen | condStopping)) != 0 || (s & kFreezeCountMask) != 0 || m_queue.empty()) {
        trace(TLevel::FINE, L"EventManager.deliverEvent", L"*Not delivering event. State %.2X, %d events.", s,
              static_cast<int>(m_queue.size()));
    } else {
        MOposEvent* e = m_queue.front();
        m_queue.pop_front();
        const int type = e->EventType();
        if (type == EVT_DATA && m_dataCount > 0)
            --m_dataCount;
        trace(TLevel::FINE, L"EventManager.deliverEvent", L"*Begin type %d", type);
        m_lock.Unlock();
        // The host's callback runs without the queue's lock.
        try {
            if (m_owner)
                m_owner->baseDeliverEvent(e);
        } catch (abi::__forced_unwind&) {
            // The host ended this thread from its callback. The record still
            // goes back (its owner may wait for it); then the thread ends.
            m_lock.Lock(kForever);
            m_delivered = 1;
            e->DeleteEvent();
            m_deliveryDone.SetEvent();
            m_lock.Unlock();
            throw;
        } catch (MException* x) {
            trace(TLevel::WARNING, L"EventManager.deliverEvent", L"*Delivery failed: %s", x->what());
            delete x;
        } catch (...) {
            trace(TLevel::WARNING, L"EventManager.deliverEvent", L"*Delivery failed");
        }
        m_lock.Lock(kForever);
        trace(TLevel::FINE, L"EventManager.deliverEvent", L"*End");
        m_delivered = 1;
        e->DeleteEvent();
    }
    m_deliveryDone.SetEvent();
    m_lock.Unlock();
}

void MOposEventManager::ClearOutputEvents()
{
    MMutexLocker g(m_lock);
    const int n = deleteQueued(m_queue,
                               [](MOposEvent* e) { return e->EventType() == EVT_ERROR && locusOf(e) == JPOS_EL_OUTPUT; });
    if (n)
        trace(TLevel::FINE, L"EventManager.ClearOutputEvents", L"*%d events", n);
    CheckEventState();
}

void MOposEventManager::ClearInputEvents()
{
    MMutexLocker g(m_lock);
    const int n = deleteQueued(m_queue, isInputRecord);
    m_dataCount = 0;
    if (n)
        trace(TLevel::FINE, L"EventManager.ClearInputEvents", L"*%d events", n);
    CheckEventState();
}

void MOposEventManager::ClearEvents()
{
    MMutexLocker g(m_lock);
    if (!m_queue.empty())
        trace(TLevel::FINE, L"EventManager.ClearEvents", L"*%d events", static_cast<int>(m_queue.size()));
    while (!m_queue.empty()) {
        MOposEvent* e = m_queue.front();
        m_queue.pop_front();
        trace(TLevel::FINE, nullptr, L"   Cleared event type %d", e->EventType());
        e->DeleteEvent();
    }
    m_dataCount = 0;
    CheckEventState();
}

unsigned long MOposEventManager::EventThread(void*)
{
    trace(TLevel::NORMAL, L"EventManager.EventThread", L"*Started");
    for (;;) {
        m_thread.WaitEvent(kForever);
        if (m_thread.IsStopping())
            break;
        m_lock.Lock(kForever);
        if (CheckEventState()) {
            m_delivered = 0;
            m_deliveryDone.ResetEvent();
            m_lock.Unlock();
            trace(TLevel::FINER, L"EventManager.EventThread", L"*Start delivery attempt");
            // Runs on this thread and sets the delivery-done event before it
            // returns, so there is nothing left to wait for.
            deliverEvent(0, 0, 0);
            trace(TLevel::FINER, L"EventManager.EventThread",
                  m_delivered ? L"*End delivery attempt - Success" : L"*End delivery attempt - Failed");
        } else {
            m_lock.Unlock();
        }
        m_thread.ResetEvent();
        CheckEventState();
    }
    ClearEvents();
    trace(TLevel::NORMAL, L"EventManager.EventThread", L"*Exiting");
    return 0;
}

} // namespace mutil
