// PrintNormal, PrintImmediate, the routing of every output request and the
// asynchronous output thread.
#include "OposPrinter.h"

#include <cwchar>

#include <chrono>
#include <thread>

#include "MDevice.h"
#include "MForcedUnwind.h"
#include "MMutexLocker.h"
#include "MOposOutputCompleteEvent.h"
#include "MOposSupport.h"
#include "MString.h"
#include "MTimer.h"
#include "MTrace.h"
#include "ModelInfo.h"
#include "OposPrinterErrorEvent.h"
#include "StrTrueFalse.h"
#include "TLevel.h"

using mutil::MByteBuffer;
using mutil::MBufClassRef;
using mutil::MClassRef;
using mutil::MException;
using mutil::MOposException;

namespace {

const wchar_t* const kThread = L"Printer.AsyncPrinter";

// Kiosk commands that may be sent outside a transaction.
const wchar_t* const kKioskCommands[] = {
    L"\x1b|11E\x1b[2ST;5;0!v",
    L"\x1b|11E\x1b[2ST;5;1!v",
    L"\x1b|11E\x1b[2ST;5;2!v",
    L"\x1b|11E\x1b[2ST;5;3!v",
};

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

bool isKioskCommand(const std::wstring& text)
{
    for (const wchar_t* command : kKioskCommands) {
        if (wcscasecmp(text.c_str(), command) == 0)
            return true;
    }
    return false;
}

} // namespace

OposPrinter::AsyncStopper::~AsyncStopper()
{
    try {
        printer->asyncThread.Stop(30000);
    } catch (...) {
    }
}

MBufClassRef<MByteBuffer> OposPrinter::takePrintText(const wchar_t* method, long station, wchar_t* data,
                                                    long length)
{
    if (length < 0)
        throw new MOposException(106, 0, "Illegal data length");
    std::wstring text;
    mutil::MBstrToStr_Len(data, text, length, BinaryConversion);
    MBufClassRef<MByteBuffer> converted = convertData(text);
    if (mutil::MTrace* t = tracer.ptr())
        t->TraceAndDump2(method, mutil::TLevel::API, converted.ref(), converted->length(),
                         L"+Station %ld, Data %d chars -> ", station, static_cast<int>(text.size()));
    if (!isKioskCommand(text))
        validate2STinTranscation(modelGate());
    return converted;
}

long OposPrinter::PrintNormal(long station, wchar_t* data, long length, long* result)
{
    static const wchar_t* const M = L"Printer.PrintNormal";
    return runMethod(M, result, 12, station, false, [&] {
        MBufClassRef<MByteBuffer> converted = takePrintText(M, station, data, length);
        if (sideways) {
            // Laid out and printed when sideways printing ends.
            if (sidewaysBuffer.NotSet())
                sidewaysBuffer = new MByteBuffer();
            sidewaysBuffer->append(converted.ref());
            sidewaysBuffer->append(0x1B);
            sidewaysBuffer->append(static_cast<unsigned char>('|'));
            sidewaysBuffer->append(static_cast<unsigned char>('N'));
            return;
        }
        MClassRef<PrintData> record(new PrintData());
        parseData(false, converted.ref(), record.ref());
        converted.Release();
        printOrEnqueue(AsyncMode, record.ptr());
    });
}

long OposPrinter::PrintImmediate(long station, wchar_t* data, long length, long* result)
{
    static const wchar_t* const M = L"Printer.PrintImmediate";
    return runMethod(M, result, 11, station, false, [&] {
        MBufClassRef<MByteBuffer> converted = takePrintText(M, station, data, length);
        if (sideways)
            throw new MOposException(106, 0, "Immediate printing is not allowed in sideways mode");
        MClassRef<PrintData> record(new PrintData());
        parseData(false, converted.ref(), record.ref());
        converted.Release();
        printOrEnqueue(-1, record.ptr());
    });
}

void OposPrinter::releasePrintedData(PrintData* request)
{
    for (MBufClassRef<MByteBuffer>& buffer : request->data) {
        if (buffer.IsSet())
            buffer->clear();
        buffer.Release();
    }
    request->data.clear();
    for (MClassRef<MPrinterBitmap>& bitmap : request->bitmaps) {
        if (bitmap.IsSet() && !bitmap->Stored) {
            for (MBufClassRef<MByteBuffer>& row : bitmap->PrintRows) {
                if (row.IsSet())
                    row->clear();
            }
        }
    }
    request->bitmaps.clear();
    // Only the handle goes: the buffer is the service's current settings,
    // which later requests and a retry must still be able to send.
    request->settings.Release();
}

void OposPrinter::clearOutputQueues()
{
    AsyncQ.clear();
    AsyncQInProg.clear();
}

void OposPrinter::printOrEnqueue(int mode, PrintData* record)
{
    static const wchar_t* const M = L"Printer.printOrEnqueue";
    mutil::MTrace* t = tracer.ptr();
    MClassRef<PrintData> keep(record);
    if (t)
        t->TraceF(M, L"*Async %ls, Data Count %d", StrTrueFalse(mode == 1), static_cast<int>(record->data.size()));

    if (inTransaction && mode != -1) {
        if (t)
            t->TraceF(M, L" Adding to transaction");
        if (transactionData.NotSet())
            transactionData = new PrintData();
        PrintData& collected = transactionData.ref();
        if (record->settings.IsSet())
            collected.data.push_back(record->settings);
        if (checkPrinterSettings()) {
            if (t)
                t->TraceF(M, L"  Updating settings");
            collected.data.push_back(settings);
        }
        for (const MBufClassRef<MByteBuffer>& buffer : record->data)
            collected.data.push_back(buffer);
        for (const MClassRef<MPrinterBitmap>& bitmap : record->bitmaps)
            collected.bitmaps.push_back(bitmap);
        return;
    }

    if (mode != 1) {
        if (t)
            t->TraceF(M, L" Printing synchronously");
        if (record->settings.NotSet()) {
            record->settingsChanged = checkPrinterSettings();
            record->settings = settings;
        }
        ++syncPrintCount;
        try {
            doPrintData(mode, record);
        } catch (MOposException* e) {
            record->error = e;
        }
        releasePrintedData(record);
        if (record->error.IsSet()) {
            if (t)
                t->TraceF(M, L"Here Report Exception");
            MOposException& e = record->error.ref();
            throw new MOposException(e.GetErrorCode(), e.GetErrorCodeExt(), "%s", e.GetMessage().c_str());
        }
        const int blockSize = model ? model->asyncBlockSize.load() : 0;
        if (blockSize > 0 && syncPrintCount >= blockSize) {
            syncPrintCount = 0;
            if (MOposException* e = bufferedStatus(BufferedStatusWaitMs))
                throw e;
        }
        return;
    }

    if (!asyncThread.IsRunning()) {
        if (t)
            t->TraceF(M, L"Starting async printer class...");
        asyncThread.SetTracer(t);
        if (!asyncThread.Start(this, &OposPrinter::AsyncPrinterThread, nullptr, 1))
            throw new MOposException(104, 0, "Failed to start the output thread");
    }
    ++OutputID;
    if (t)
        t->TraceF(M, L" Enqueuing for asynchronous printing; OutputID %d", OutputID.load());
    if (record->settings.NotSet()) {
        record->settingsChanged = checkPrinterSettings();
        record->settings = settings;
    }
    record->outputID = OutputID;
    {
        mutil::MMutexLocker lock(queueLock);
        // A service opened again counts its output from the start.
        if (record->outputID <= lastCompletedOutputID)
            lastCompletedOutputID = record->outputID - 1;
        // What a ClearOutput left behind must not print after this request.
        consumeClear();
        AsyncQ.push_back(keep);
        checkOutputState();
    }
    asyncThread.SetEvent();
}

void OposPrinter::consumeClear()
{
    if (!outputCleared)
        return;
    outputCleared = 0;
    clearOutputQueues();
    if (inFlight)
        inFlightCleared = true;
}

void OposPrinter::checkOutputState()
{
    if (AsyncQ.empty() && AsyncQInProg.empty()) {
        checkState();
        return;
    }
    State = ErrorLevel == 1 ? 3 : 4;
    asyncThread.SetEvent();
}

void OposPrinter::postOutputComplete(PrintData* request)
{
    // Never twice for one output ID, however often its block was retried.
    if (request->outputID <= lastCompletedOutputID)
        return;
    lastCompletedOutputID = request->outputID;
    eventManager.AddEvent(new mutil::MOposOutputCompleteEvent(request->outputID));
}

UPOS_PASSES_FORCED_UNWIND unsigned long OposPrinter::AsyncPrinterThread(void*)
{
    // The thread's own hold on the trace: the service may drop its handle
    // while the thread winds down.
    MClassRef<mutil::MTrace> trace(tracer);
    mutil::MTrace* t = trace.ptr();
    if (t)
        t->TraceN(kThread, L"*Thread starting");
    try {
        if (asyncThread.WaitResume()) {
            for (;;) {
                while (!asyncThread.WaitEvent(kNoLimit) && !outputThreadLeaving()) {
                }
                if (outputThreadLeaving())
                    break;
                asyncThread.ResetEvent();
                // Everything queued is printed before the thread sleeps again.
                while (!outputThreadLeaving() && printNextRequest()) {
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

bool OposPrinter::outputThreadLeaving()
{
    // A closing service has stopped its event delivery: nothing printed now
    // could be reported, and the service is about to let go of the device.
    return asyncThread.IsStopping() || eventManager.GetEventState(mutil::MOposEventManager::condStopping);
}

bool OposPrinter::printNextRequest()
{
    MClassRef<mutil::MTrace> trace(tracer);
    mutil::MTrace* t = trace.ptr();
    MClassRef<PrintData> request;
    {
        mutil::MMutexLocker lock(queueLock);
        consumeClear();
        if (AsyncQ.empty()) {
            checkOutputState();
            return false;
        }
        request = AsyncQ.front();
        AsyncQ.pop_front();
        inFlight = true;
        inFlightCleared = false;
    }

    try {
        doPrintData(1, request.ptr());
    } catch (MOposException* e) {
        request->error = e;
    } catch (MException* e) {
        request->error = new MOposException(104, 0, "%s", e->GetMessage().c_str());
        delete e;
    } catch (...) {
        request->error = new MOposException(104, 0, "Output failed");
    }

    mutil::MMutexLocker lock(queueLock);
    consumeClear();
    inFlight = false;
    if (inFlightCleared) {
        checkOutputState();
        return true;
    }
    AsyncQInProg.push_back(request);
    const int blockSize = model ? model->asyncBlockSize.load() : 0;
    const bool blockEnd = request->error.NotSet() &&
                          (AsyncQ.empty() || static_cast<int>(AsyncQInProg.size()) >= blockSize);
    if (blockEnd) {
        // The acknowledgement is awaited without the queue lock.
        inFlight = true;
        queueLock.Unlock();
        MOposException* ack = nullptr;
        try {
            ack = bufferedStatus(BufferedStatusWaitMs);
        } catch (...) {
            queueLock.Lock(static_cast<unsigned long>(-1));
            throw;
        }
        queueLock.Lock(static_cast<unsigned long>(-1));
        inFlight = false;
        if (ack)
            request->error = ack;
        consumeClear();
        if (inFlightCleared) {
            checkOutputState();
            return true;
        }
        if (request->error.NotSet()) {
            // The printer has the whole block: its requests complete, in
            // order. Until now each kept its data for a retry.
            for (MClassRef<PrintData>& done : AsyncQInProg) {
                if (t)
                    t->TraceN(kThread, L"*OutputComplete %d", done->outputID);
                postOutputComplete(done.ptr());
                releasePrintedData(done.ptr());
            }
            AsyncQInProg.clear();
        }
    }
    // Written but not yet acknowledged: the request completes with its block.
    if (request->error.NotSet()) {
        ErrorLevel = 1;
        ErrorStation = 0;
        ErrorString.clear();
        checkOutputState();
        return true;
    }
    MClassRef<MOposException> error = request->error;
    queueLock.Unlock();
    try {
        handleOutputError(request.ptr(), error.ref());
    } catch (...) {
        queueLock.Lock(static_cast<unsigned long>(-1));
        throw;
    }
    queueLock.Lock(static_cast<unsigned long>(-1));
    return true;
}

void OposPrinter::handleOutputError(PrintData* request, const MOposException& error)
{
    MClassRef<mutil::MTrace> trace(tracer);
    mutil::MTrace* t = trace.ptr();
    const int rc = error.GetErrorCode();
    const int ext = error.GetErrorCodeExt();

    // Whatever of the request the printer still holds goes.
    device->clearBufferPending = 1;
    device->write(MByteBuffer());

    ErrorLevel = 2;
    ErrorStation = 2;
    const std::wstring text = getECString(rc, ext);
    if (t)
        t->TraceN(kThread, L"*Error %ls", text.c_str());

    // The record lives on the heap: a thread told to stop may have to leave
    // it behind while the host still holds it in its callback.
    OposPrinterErrorEvent* event = new OposPrinterErrorEvent(rc, ext, mutil::JPOS_EL_OUTPUT);
    mutil::MTimer timer;
    {
        mutil::MMutexLocker lock(queueLock);
        ErrorString = text;
        consumeClear();
        if (inFlightCleared || AsyncQInProg.empty()) {
            // Cleared before the event could be queued: nothing to answer.
            delete event;
            checkOutputState();
            return;
        }
        checkOutputState();
        // The request counts as in progress until the host answered, so a
        // ClearOutput meanwhile is seen below.
        inFlight = true;
        inFlightCleared = false;
        timer.Start();
        // Queued under the queue lock: a ClearOutput either came before (seen
        // above) or discards the event.
        eventManager.AddEvent(event);
    }

    while (!mutil::IsWaitStatusOK(event->delivered.Wait(kErrorWaitSliceMs))) {
        if (asyncThread.IsStopping()) {
            eventManager.ClearOutputEvents();
            if (!mutil::IsWaitStatusOK(event->delivered.Wait(kAbandonWaitMs))) {
                // Still in the host's callback: the record must outlive us.
                if (t)
                    t->TraceN(kThread, L"*Error event left with the host");
                mutil::MMutexLocker lock(queueLock);
                inFlight = false;
                return;
            }
            break;
        }
    }
    const long response = event->errorResponse;
    delete event;

    if (outputThreadLeaving()) {
        // The service is going: it is no longer ours to touch.
        return;
    }
    bool clear = false;
    {
        mutil::MMutexLocker lock(queueLock);
        consumeClear();
        inFlight = false;
        if (inFlightCleared) {
            // Cleared by the host, or the service is going: nothing more.
            checkOutputState();
            return;
        }
        if (response == mutil::JPOS_ER_CLEAR) {
            if (t)
                t->TraceN(kThread, L"*Error response = CLEAR");
            clearOutputQueues();
            clear = true;
        }
    }
    if (clear) {
        // The clear writes to the printer, so it runs without the lock.
        clearOutputBody();
        {
            mutil::MMutexLocker lock(queueLock);
            // The clear just made is this one's own.
            consumeClear();
            checkOutputState();
        }
        releasePrintedData(request);
        return;
    }

    const unsigned long elapsed = timer.ElapsedTime();
    if (elapsed < kRetryFloorMs)
        std::this_thread::sleep_for(std::chrono::milliseconds(kRetryFloorMs - elapsed));

    mutil::MMutexLocker lock(queueLock);
    consumeClear();
    if (t)
        t->TraceN(kThread, L"*Error response = RETRY - Restarting %d requests",
                  static_cast<int>(AsyncQInProg.size()));
    if (!AsyncQInProg.empty()) {
        // The printer forgot what it held; the first request sends the
        // settings again, freshly built.
        PrintData& first = AsyncQInProg.front().ref();
        int fontB = 0;
        first.settings = model->getPrinterSettings(CharacterSet, internationalCharSet, fontLineChars,
                                                   lineSpacingDots, upsideDown, sideways, fontB);
        first.settingsChanged = 1;
        AsyncQ.splice(AsyncQ.begin(), AsyncQInProg);
    }
    checkOutputState();
    asyncThread.SetEvent();
}
