#include "OutputQueue.h"

#include <chrono>
#include <thread>

#include "MForcedUnwind.h"
#include "MMutexLocker.h"
#include "MOposBaseSO.h"
#include "MOposException.h"
#include "MOposOutputCompleteEvent.h"
#include "MTimer.h"
#include "MTrace.h"
#include "OposPrinterErrorEvent.h"
#include "OposPrinterStatusEvent_Idle.h"
#include "OutputQueueClient.h"

using mutil::MClassRef;
using mutil::MException;
using mutil::MOposException;

namespace {

const wchar_t* const kThread = L"Printer.AsyncPrinter";

// A retry never starts sooner than this after the error was reported.
const unsigned long kRetryFloorMs = 100;
// New work and a stop both set the output thread's event, so an idle
// printer's output thread sleeps until one of them comes.
const unsigned long kNoLimit = static_cast<unsigned long>(-1);
// Slices of the wait for an error event, which must notice a stop.
const unsigned long kErrorWaitSliceMs = 100;
// How long a stopping thread waits for an error event that is being
// delivered to hand itself back.
const unsigned long kAbandonWaitMs = 5000;
// The last stop, when the service goes without a close.
const unsigned long kDestructionStopMs = 30000;

} // namespace

OutputQueue::OutputQueue(mutil::MOposBaseSO& service, OutputQueueClient& client)
    : m_service(service), m_client(client), m_lock(nullptr, nullptr), m_thread(1)
{
}

OutputQueue::~OutputQueue()
{
    try {
        m_thread.Stop(kDestructionStopMs);
    } catch (...) {
    }
}

void OutputQueue::startThread(const wchar_t* method)
{
    if (m_thread.IsRunning())
        return;
    mutil::MTrace* t = m_service.getTracer();
    if (t)
        t->TraceF(method, L"Starting async printer class...");
    m_thread.SetTracer(t);
    if (!m_thread.Start(this, &OutputQueue::run, nullptr, 1))
        throw new MOposException(104, 0, "Failed to start the output thread");
}

void OutputQueue::stopThread(unsigned long ms)
{
    m_thread.Stop(ms);
}

bool OutputQueue::isOutputThread() const
{
    return m_thread.IsCurrentThread();
}

void OutputQueue::enqueue(const MClassRef<PrintData>& request)
{
    {
        mutil::MMutexLocker lock(m_lock);
        // A service opened again counts its output from the start.
        if (request->outputID <= m_lastCompletedOutputID)
            m_lastCompletedOutputID = request->outputID - 1;
        // What a ClearOutput left behind must not print after this request.
        consumeClear();
        m_waiting.push_back(request);
        checkOutputState();
    }
    m_thread.SetEvent();
}

void OutputQueue::clear(const wchar_t* method, const std::function<void()>& underLock)
{
    mutil::MMutexLocker lock(m_lock);
    m_cleared = 1;
    mutil::MTrace* t = m_service.getTracer();
    if (t)
        t->TraceN(method, L" AsyncQ: Clearing %d requests", static_cast<int>(m_waiting.size()));
    m_waiting.clear();
    if (t)
        t->TraceN(method, L" AsyncQInProg: Clearing %d requests", static_cast<int>(m_written.size()));
    m_written.clear();
    checkState();
    if (underLock)
        underLock();
}

void OutputQueue::setFlagWhenIdle(int flag, bool asyncMode)
{
    mutil::MMutexLocker lock(m_lock);
    m_flagWhenIdle = flag;
    m_idleArmed = flag;
    if (asyncMode) {
        checkState();
    } else if (m_service.State == 2) {
        checkState();
        m_flagWhenIdle = 0;
    }
}

std::wstring OutputQueue::errorString()
{
    // The output thread writes it under the lock.
    mutil::MMutexLocker lock(m_lock);
    return m_errorString;
}

void OutputQueue::initProperties()
{
    m_errorLevel = 1;
    m_errorStation = 0;
    m_flagWhenIdle = 0;
}

void OutputQueue::resetForOpen()
{
    m_idleArmed = 0;
    m_cleared = 0;
}

void OutputQueue::checkState()
{
    static const wchar_t* const M = L"Printer.checkState";
    mutil::MMutexLocker lock(m_lock);
    mutil::MTrace* t = m_service.getTracer();
    if (empty()) {
        if (t)
            t->TraceF(M, L"*Idle");
        m_service.State = 2;
        if (m_idleArmed) {
            if (t)
                t->TraceN(M, L"*SUE: Idle");
            m_idleArmed = 0;
            m_service.eventManager.AddEvent(new OposPrinterStatusEvent_Idle(&m_flagWhenIdle));
            m_flagWhenIdle = 0;
        }
        return;
    }
    if (m_errorLevel == 1) {
        if (t)
            t->TraceF(M, L"*Busy");
        m_service.State = 3;
    } else {
        if (t)
            t->TraceF(M, L"*Error");
        m_service.State = 4;
    }
    m_thread.SetEvent();
}

void OutputQueue::consumeClear()
{
    if (!m_cleared)
        return;
    m_cleared = 0;
    m_waiting.clear();
    m_written.clear();
    if (m_inFlight)
        m_inFlightCleared = true;
}

void OutputQueue::checkOutputState()
{
    if (empty()) {
        checkState();
        return;
    }
    m_service.State = m_errorLevel == 1 ? 3 : 4;
    m_thread.SetEvent();
}

void OutputQueue::postOutputComplete(PrintData* request)
{
    // Never twice for one output ID, however often its block was retried.
    if (request->outputID <= m_lastCompletedOutputID)
        return;
    m_lastCompletedOutputID = request->outputID;
    m_service.eventManager.AddEvent(new mutil::MOposOutputCompleteEvent(request->outputID));
}

UPOS_PASSES_FORCED_UNWIND unsigned long OutputQueue::run(void*)
{
    // The thread's own hold on the trace: the service may drop its handle
    // while the thread winds down.
    MClassRef<mutil::MTrace> trace(m_service.tracer);
    mutil::MTrace* t = trace.ptr();
    if (t)
        t->TraceN(kThread, L"*Thread starting");
    try {
        if (m_thread.WaitResume()) {
            for (;;) {
                while (!m_thread.WaitEvent(kNoLimit) && !leaving()) {
                }
                if (leaving())
                    break;
                m_thread.ResetEvent();
                // Everything queued is printed before the thread sleeps again.
                while (!leaving() && printNext()) {
                }
            }
        }
    } catch (MException* e) {
        if (t)
            t->TraceN(kThread, L"*Thread failed: %s", e->what());
        delete e;
    } catch (abi::__forced_unwind&) {
        throw;  // the thread is being ended; its owner sees it ended
    } catch (...) {
        if (t)
            t->TraceN(kThread, L"*Thread failed");
    }
    if (t)
        t->TraceN(kThread, L"*Thread stopping");
    return 0;
}

bool OutputQueue::leaving()
{
    // A closing service has stopped its event delivery: nothing printed now
    // could be reported, and the service is about to let go of the device.
    return m_thread.IsStopping() || m_service.eventManager.GetEventState(mutil::MOposEventManager::condStopping);
}

bool OutputQueue::printNext()
{
    MClassRef<mutil::MTrace> trace(m_service.tracer);
    mutil::MTrace* t = trace.ptr();
    MClassRef<PrintData> request;
    {
        mutil::MMutexLocker lock(m_lock);
        consumeClear();
        if (m_waiting.empty()) {
            checkOutputState();
            return false;
        }
        request = m_waiting.front();
        m_waiting.pop_front();
        m_inFlight = true;
        m_inFlightCleared = false;
    }

    try {
        m_client.printQueued(request.ref());
    } catch (MOposException* e) {
        request->error = e;
    } catch (MException* e) {
        request->error = new MOposException(104, 0, "%s", e->GetMessage().c_str());
        delete e;
    } catch (...) {
        request->error = new MOposException(104, 0, "Output failed");
    }

    mutil::MMutexLocker lock(m_lock);
    consumeClear();
    m_inFlight = false;
    if (m_inFlightCleared) {
        checkOutputState();
        return true;
    }
    m_written.push_back(request);
    const int blockSize = m_client.outputBlockSize();
    const bool blockEnd = request->error.NotSet() &&
                          (m_waiting.empty() || static_cast<int>(m_written.size()) >= blockSize);
    if (blockEnd) {
        // The acknowledgement is awaited without the queue lock.
        m_inFlight = true;
        m_lock.Unlock();
        MOposException* ack = nullptr;
        try {
            ack = m_client.acknowledgeOutput();
        } catch (...) {
            m_lock.Lock(kNoLimit);
            throw;
        }
        m_lock.Lock(kNoLimit);
        m_inFlight = false;
        if (ack)
            request->error = ack;
        consumeClear();
        if (m_inFlightCleared) {
            checkOutputState();
            return true;
        }
        if (request->error.NotSet()) {
            // The printer has the whole block: its requests complete, in
            // order. Until now each kept its data for a retry.
            for (MClassRef<PrintData>& done : m_written) {
                if (t)
                    t->TraceN(kThread, L"*OutputComplete %d", done->outputID);
                postOutputComplete(done.ptr());
                done->releasePrinted();
            }
            m_written.clear();
        }
    }
    // Written but not yet acknowledged: the request completes with its block.
    if (request->error.NotSet()) {
        m_errorLevel = 1;
        m_errorStation = 0;
        m_errorString.clear();
        checkOutputState();
        return true;
    }
    MClassRef<MOposException> error = request->error;
    m_lock.Unlock();
    try {
        handleError(request.ptr(), error.ref());
    } catch (...) {
        m_lock.Lock(kNoLimit);
        throw;
    }
    m_lock.Lock(kNoLimit);
    return true;
}

void OutputQueue::handleError(PrintData* request, const MOposException& error)
{
    MClassRef<mutil::MTrace> trace(m_service.tracer);
    mutil::MTrace* t = trace.ptr();
    const int rc = error.GetErrorCode();
    const int ext = error.GetErrorCodeExt();

    // Whatever of the request the printer still holds goes.
    m_client.dropPrinterBuffer();

    m_errorLevel = 2;
    m_errorStation = 2;
    const std::wstring text = m_client.resultText(rc, ext);
    if (t)
        t->TraceN(kThread, L"*Error %ls", text.c_str());

    // The record lives on the heap: a thread told to stop may have to leave
    // it behind while the host still holds it in its callback.
    OposPrinterErrorEvent* event = new OposPrinterErrorEvent(rc, ext, mutil::JPOS_EL_OUTPUT);
    mutil::MTimer timer;
    {
        mutil::MMutexLocker lock(m_lock);
        m_errorString = text;
        consumeClear();
        if (m_inFlightCleared || m_written.empty()) {
            // Cleared before the event could be queued: nothing to answer.
            delete event;
            checkOutputState();
            return;
        }
        checkOutputState();
        // The request counts as in progress until the host answered, so a
        // ClearOutput meanwhile is seen below.
        m_inFlight = true;
        m_inFlightCleared = false;
        timer.Start();
        // Queued under the queue lock: a ClearOutput either came before (seen
        // above) or discards the event.
        m_service.eventManager.AddEvent(event);
    }

    while (!mutil::IsWaitStatusOK(event->delivered.Wait(kErrorWaitSliceMs))) {
        if (m_thread.IsStopping()) {
            m_service.eventManager.ClearOutputEvents();
            if (!mutil::IsWaitStatusOK(event->delivered.Wait(kAbandonWaitMs))) {
                // Still in the host's callback: the record must outlive us.
                if (t)
                    t->TraceN(kThread, L"*Error event left with the host");
                mutil::MMutexLocker lock(m_lock);
                m_inFlight = false;
                return;
            }
            break;
        }
    }
    const long response = event->errorResponse;
    delete event;

    if (leaving()) {
        // The service is going: it is no longer ours to touch.
        return;
    }
    bool clear = false;
    {
        mutil::MMutexLocker lock(m_lock);
        consumeClear();
        m_inFlight = false;
        if (m_inFlightCleared) {
            // Cleared by the host, or the service is going: nothing more.
            checkOutputState();
            return;
        }
        if (response == mutil::JPOS_ER_CLEAR) {
            if (t)
                t->TraceN(kThread, L"*Error response = CLEAR");
            m_waiting.clear();
            m_written.clear();
            clear = true;
        }
    }
    if (clear) {
        // The clear writes to the printer, so it runs without the lock.
        m_client.clearForHost();
        {
            mutil::MMutexLocker lock(m_lock);
            // The clear just made is this one's own.
            consumeClear();
            checkOutputState();
        }
        request->releasePrinted();
        return;
    }

    const unsigned long elapsed = timer.ElapsedTime();
    if (elapsed < kRetryFloorMs)
        std::this_thread::sleep_for(std::chrono::milliseconds(kRetryFloorMs - elapsed));

    mutil::MMutexLocker lock(m_lock);
    consumeClear();
    if (t)
        t->TraceN(kThread, L"*Error response = RETRY - Restarting %d requests", static_cast<int>(m_written.size()));
    if (!m_written.empty()) {
        // The printer forgot what it held; the first request sends the
        // settings again, freshly built.
        PrintData& first = m_written.front().ref();
        first.settings = m_client.retrySettings();
        first.settingsChanged = 1;
        m_waiting.splice(m_waiting.begin(), m_written);
    }
    checkOutputState();
    m_thread.SetEvent();
}
