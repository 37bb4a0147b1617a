// The printer's view of each status word: paper, cover and power
// properties and events, the conditions the write checks read, the
// re-initialisation when the printer comes back online; and the service
// state that follows the output queues.
#include "OposPrinter.h"

#include "MDevice.h"
#include "MIO.h"
#include "MIOParallel.h"
#include "MOposStatusEvent.h"
#include "MOposSupport.h"
#include "MString.h"
#include "MTimer.h"
#include "MTrace.h"
#include "Model2ST.h"
#include "ModelInfo.h"
#include "OposPrinterStatusEvent_Idle.h"

using mutil::MException;
using mutil::MOposException;

namespace {

// Every status word from a parallel port sleeps this long on the calling thread before the port's
// lines are read.
const unsigned long kParallelPauseMs = 100;
// Of the lp driver's status word: on line (selected) and no error (the
// error line is active low). A ready printer has both set.
const int kLpSelected = 0x10;
const int kLpNoError = 0x08;
// The ready signals a status byte finds missing; any of them is offline.
const int kParallelOfflineBits = kLpSelected | kLpNoError;

// These numbers serve twice: as the values of the events and as the memory in lastPaperState and
// lastCoverState that the next word is compared with.
const int SUE_COVER_OPEN = 11;
const int SUE_COVER_OK = 12;
const int SUE_REC_EMPTY = 24;
const int SUE_REC_NEAREMPTY = 25;
const int SUE_REC_PAPEROK = 26;
const int SUE_POWER_ONLINE = 2001;
const int SUE_POWER_OFF_OFFLINE = 2004;

// Turns one bit into one of two codes, so a cleared bit has a code of its own and not zero: the
// paper jam bit gives 100024 when set and 100034 when clear.
int kioskValue(int status, int bit, int on, int off)
{
    return (status & bit) ? on : off;
}

} // namespace

// A value outside the list keeps a null name, and the number is passed along in either case.
std::wstring OposPrinter::getSUEString(int value)
{
    const wchar_t* name = nullptr;
    switch (value) {
    case SUE_COVER_OPEN: name = L"PTR_SUE_COVER_OPEN"; break;
    case SUE_COVER_OK: name = L"PTR_SUE_COVER_OK"; break;
    case SUE_REC_EMPTY: name = L"PTR_SUE_REC_EMPTY"; break;
    case SUE_REC_NEAREMPTY: name = L"PTR_SUE_REC_NEAREMPTY"; break;
    case SUE_REC_PAPEROK: name = L"PTR_SUE_REC_PAPEROK"; break;
    case OposPrinterStatusEvent_Idle::IdleValue: name = L"PTR_SUE_IDLE"; break;
    default: break;
    }
    return mutil::MOposSupport::getSUEString(name, value);
}

// Decided by the model's dynamic type; a null model counts as no kiosk, because dynamic_cast of a
// null pointer gives null.
bool OposPrinter::isKiosk()
{
    return dynamic_cast<Model2ST*>(model) != nullptr;
}

// Returns 1 when the word is taken and 0 when it is not. The state is worked out by
// settleStatusWord, which only collects event values; they are queued here once it has returned.
int OposPrinter::takeStatusWord(int& status)
{
    static const wchar_t* const M = L"Printer.processPrintStatus";
    // While the device is being enabled its words are already processed, although DeviceEnabled is
    // not set yet. Outside of that, a disabled device's word changes no state.
    if (!DeviceEnabled && !enabling)
        return PowerNotify == 1 ? 0 : 1;
    // The word's events go out once its whole state, offline included, is
    // settled: a host that sees the cover closed may print at once.
    const int paperWas = lastPaperState;
    // Both values are saved before settleStatusWord overwrites them, for the rollback below.
    const int coverWas = lastCoverState;
    StatusEvents events;
    const int result = settleStatusWord(status, events);
    if (result == 0) {
        // Not taken: the device keeps its last word, and the paper and cover
        // changes are reported with the retry that brings the printer back.
        lastPaperState = paperWas;
        // With the old values back, the same word counts as a change again. If paper was 26 and
        // the word says 24, the retry finds 24 against 26 and collects the event anew. RecEmpty,
        // RecNearEnd and CoverOpen are not rolled back and keep what the word said.
        lastCoverState = coverWas;
        events.conditions.clear();
    }
    mutil::MTrace* t = tracer.ptr();
    // Paper and cover events are queued ahead of power events, so a cover closing is reported
    // before the printer is reported on line.
    for (const std::vector<int>* list : {&events.conditions, &events.power}) {
        for (int value : *list) {
            if (t)
                t->TraceN(M, L"*%ls", getSUEString(value).c_str());
            eventManager.AddEvent(new mutil::MOposStatusEvent(value));
        }
    }
    return result;
}

// Works in a fixed order: paper and cover properties, kiosk and error conditions, changes against
// the last word, then on line or offline. The result is 0 only when the printer came back on line
// and reinitializeOnline failed; an unanswered port still gives 1.
int OposPrinter::settleStatusWord(int& status, StatusEvents& events)
{
    static const wchar_t* const M = L"Printer.processPrintStatus";
    int result = 1;
    mutil::MTrace* t = tracer.ptr();

    int paper;
    // Empty wins over near end: a word with both bits sets RecEmpty to 1 and RecNearEnd to 0 and
    // yields 24 alone.
    if (status & STS_PAPER_EMPTY) {
        RecEmpty = 1;
        RecNearEnd = 0;
        paper = SUE_REC_EMPTY;
    } else if (status & STS_PAPER_NEAR_END) {
        RecEmpty = 0;
        RecNearEnd = 1;
        paper = SUE_REC_NEAREMPTY;
    } else {
        RecEmpty = 0;
        RecNearEnd = 0;
        paper = SUE_REC_PAPEROK;
    }
    int cover;
    if (status & STS_COVER_OPEN) {
        CoverOpen = 1;
        cover = SUE_COVER_OPEN;
    } else {
        CoverOpen = 0;
        cover = SUE_COVER_OK;
    }

    // The kiosk bits share their places with receipt bits (0x8000 is the
    // offline bit there): on a receipt printer they would fail prints for
    // jams it cannot have.
    if (isKiosk()) {
        sueJamPaperError = kioskValue(status, STS_JAM_PAPER_ERROR, 100024, 100034);
        sueVoltageInvalid = kioskValue(status, STS_VOLTAGE_INVALID, 100025, 100035);
        suePaperStationJam = kioskValue(status, STS_PAPER_STATION_JAM, 100026, 100036);
        suePRSTJam = kioskValue(status, STS_PRST_JAM, 100027, 100037);
        sueAutoPaperOn = kioskValue(status, STS_AUTO_PAPER_ON, 100028, 100038);
        suePaperMatch = kioskValue(status, STS_PAPER_MATCH, 91, 92);
    }
    // The most severe condition wins: a word with both the unrecoverable and the cutter bit gives
    // 401. A word with none of the three resets the code to 0, so an old error does not linger.
    if (status & STS_UNRECOVERABLE)
        extendedErrorCode = 401;
    else if (status & STS_AUTO_RECOVERABLE)
        extendedErrorCode = 402;
    else if (status & STS_CUTTER_ERROR)
        extendedErrorCode = 403;
    else
        extendedErrorCode = 0;

    // Only a change adds an event. If the cover closes while paper stays the same, the list holds
    // just 12; if both change, paper comes first.
    if (paper != lastPaperState) {
        lastPaperState = paper;
        events.conditions.push_back(paper);
    }
    if (cover != lastCoverState) {
        lastCoverState = cover;
        events.conditions.push_back(cover);
    }

    if (model && model->use2ST && mutil::EqualNoCase(model->deviceName, L"WY-Vimba Printer")) {
        struct {
            std::atomic<int>* value;
            std::atomic<int>* last;
            const wchar_t* text;
        } const rows[] = {
            {&sueJamPaperError, &lastSUEJamPaperError, L"lastSUEJamPaperError is %d,and sueJamPaperError is %d"},
            {&sueVoltageInvalid, &lastSUEVoltageInvalid, L"lastSUEVoltageInvalid is %d,and sueVoltageInvalid is %d"},
            {&suePaperStationJam, &lastSUEPaperStationJam,
             L"lastSUEPaperStationJam is %d,and suePaperStationJam is %d"},
            {&suePRSTJam, &lastSUEPRSTJam, L"lastSUEPRSTJam is %d,and suePRSTJam is %d"},
            {&sueAutoPaperOn, &lastSUEAutoPaperOn, L"lastSUEAutoPaperOn is %d,and sueAutoPaperOn is %d"},
        };
        // A changed kiosk condition is traced and remembered here, but adds nothing to the event
        // lists.
        for (const auto& row : rows) {
            if (row.value->load() != row.last->load()) {
                if (t)
                    t->TraceN(M, row.text, row.last->load(), row.value->load());
                *row.last = row.value->load();
            }
        }
        model2ST = device ? device->model2ST : nullptr;
    }

    // On a parallel port this value only reaches the traces; the port's own lines decide there.
    // The other ports rely on it alone.
    int offline = device ? device->isOffline(status) : 0;
    MIO* io = device ? device->getIO() : nullptr;
    if (io && mutil::EqualNoCase(io->getIOType(), L"Parallel")) {
        mutil::MTimer::Sleep(kParallelPauseMs);
        parallelPort = io;
        MIOParallel* port = dynamic_cast<MIOParallel*>(io);
        // The handle is only traced. An object that is not a MIOParallel shows as -1, and
        // readParallelStatus then reports failure for it.
        const int handle = port ? port->getPortHandle() : -1;
        if (t)
            t->TraceF(M, L"- DeviceIoControl begin portHandle 0x%X", static_cast<unsigned int>(handle));
        int byte = 0;
        bool known = readParallelStatus(io, byte);
        if (t)
            t->TraceF(M, L"- DeviceIoControl once portHandle 0x%X 0x%X lpInBuffer 0x%x",
                      static_cast<unsigned int>(handle), static_cast<unsigned int>(handle),
                      static_cast<unsigned int>(byte));
        const bool paperOrCover = paper == SUE_REC_EMPTY || cover == SUE_COVER_OPEN;
        if (!known) {
            iParaOffline = -1;
        } else if (byte & kParallelOfflineBits) {
            // One reading with a missing signal is not enough for offline; a second must confirm
            // it. A first byte of 0x10 followed by 0 counts as on line.
            known = readParallelStatus(io, byte);
            if (t)
                t->TraceF(M, L"- DeviceIoControl twice portHandle 0x%X 0x%X lpInBuffer 0x%x",
                          static_cast<unsigned int>(handle), static_cast<unsigned int>(handle),
                          static_cast<unsigned int>(byte));
            if (!known) {
                iParaOffline = -1;
            } else if (byte & kParallelOfflineBits) {
                if (t)
                    t->TraceF(M, L"- DeviceIoControl OFFLINE loopStatusTime=%d printStatus1=0x%x %d", 2,
                              static_cast<unsigned int>(status), byte);
                iParaOffline = 1;
                if (t)
                    t->TraceF(M, L"- DeviceIoControl OFFLINE loopStatusTime=%d printStatus2=0x%x %d", 2,
                              static_cast<unsigned int>(status), byte);
            } else {
                if (t)
                    t->TraceF(M, L"- DeviceIoControl ONLINE once printStatus1=0x%x %d",
                              static_cast<unsigned int>(status), byte);
                // Ready lines do not suffice: with the paper out or the cover open the printer
                // still counts as offline, so a byte of 0 with an open cover leads to power state
                // 2004.
                iParaOffline = paperOrCover ? 1 : 0;
                if (t)
                    t->TraceF(M, L"- DeviceIoControl ONLINE once printStatus2=0x%x %d",
                              static_cast<unsigned int>(status), byte);
            }
        } else {
            if (t)
                t->TraceF(M, L"- DeviceIoControl ONLINE twice printStatus1=0x%x %d",
                          static_cast<unsigned int>(status), byte);
            iParaOffline = paperOrCover ? 1 : 0;
            if (t)
                t->TraceF(M, L"- DeviceIoControl ONLINE twice printStatus2=0x%x %d",
                          static_cast<unsigned int>(status), byte);
        }

        if (iParaOffline == -1) {
            // No answer from the port is no sign of a printer on line. Until
            // a status request succeeds again, writes are refused as before
            // the first status, and the power state is unknown; the next
            // answer reports it afresh.
            if (t)
                t->TraceF(M, L"- DeviceIoControl failed: status unknown printStatus=0x%x",
                          static_cast<unsigned int>(status));
            iLastParaOffline = -1;
            // The value -1 matches neither 0 nor 1, so whichever state the next answer brings is
            // handled as a change.
            lastOffline = -1;
            lastPowerState = -1;
            lastReportedPowerState = -1;
            PowerState = 2000;
            // The result is still 1, so this word's paper and cover changes are reported even
            // though the power state is unknown.
            return result;
        }
        // Acting only on a change keeps the printer from being initialised again with every status
        // word while it stays on line.
        if (iParaOffline != iLastParaOffline) {
            if (iParaOffline == 0 && !enabling && !reinitializeOnline(true)) {
                if (t)
                    t->TraceN(M, L"Parallel before catch Exception offline %d lastOffline %d iParaOffline %d "
                                 L"iLastParaOffline %d",
                              offline, lastOffline.load(), iParaOffline.load(), iLastParaOffline.load());
                offline = lastOffline;
                // Going back to the last state keeps the change pending. With a last state of 1
                // and a failed initialisation, iParaOffline returns to 1, iLastParaOffline stays
                // 1, and the next ready answer tries again.
                iParaOffline = iLastParaOffline.load();
                if (t)
                    t->TraceN(M, L"Parallel after catch Exception offline %d lastOffline %d iParaOffline %d "
                                 L"iLastParaOffline %d",
                              offline, lastOffline.load(), iParaOffline.load(), iLastParaOffline.load());
                result = 0;
            }
            const int power = iParaOffline == 1 ? SUE_POWER_OFF_OFFLINE : SUE_POWER_ONLINE;
            // PowerState follows only while PowerNotify is 1, but the last states below are
            // updated regardless.
            if (power != lastPowerState && PowerNotify == 1)
                reportPower(power, events.power);
            iLastParaOffline = iParaOffline.load();
            lastPowerState = power;
            lastOffline = power == SUE_POWER_OFF_OFFLINE ? 1 : 0;
        }
        return result;
    }

    if (offline != lastOffline) {
        if (offline == 0 && !enabling && !reinitializeOnline(false)) {
            if (t)
                t->TraceN(M, L"otherport catch Exception offline %d lastOffline %d", offline, lastOffline.load());
            // As on the parallel path, the old state is kept so that the next word retries. Coming
            // from 1, power works out as 2004 again, equal to lastPowerState, and no event is
            // added.
            offline = lastOffline;
            result = 0;
        }
        const int power = offline ? SUE_POWER_OFF_OFFLINE : SUE_POWER_ONLINE;
        if (power != lastPowerState && PowerNotify == 1)
            reportPower(power, events.power);
        lastPowerState = power;
        lastOffline = offline;
    }
    return result;
}

// lastPowerState follows each change, while lastReportedPowerState holds only what was reported
// here; comparing with the latter prevents the same state from being reported twice in a row.
void OposPrinter::reportPower(int powerState, std::vector<int>& events)
{
    PowerState = powerState;
    if (PowerState != lastReportedPowerState) {
        lastReportedPowerState = PowerState.load();
        events.push_back(PowerState);
    }
}

// Returns false only for a MOposException, which is thrown by pointer and must be deleted here;
// other exceptions pass through to the caller. The argument merely selects the trace text.
bool OposPrinter::reinitializeOnline(bool parallelPath)
{
    static const wchar_t* const M = L"Printer.processPrintStatus";
    try {
        // On the message reader this gives up at once (113) while another
        // thread holds the device; the next status word tries again.
        device->initializePrinter(0);
        // A printer back from power-off or offline lost its settings.
        settingsDirty = 1;
        if (markFeedEnabled) {
            mutil::MByteBuffer setup;
            model->addPrintData(&setup, PDO_MARK_FEED, 0, nullptr);
            // A failed mark feed write is traced and no more: the printer still counts as
            // initialised.
            if (device->write(setup) != 0) {
                if (mutil::MTrace* t = tracer.ptr())
                    t->TraceA(M, parallelPath ? L"*Parallel Failed to initialize mark feed"
                                              : L"*Failed to initialize mark feed");
            }
        }
        return true;
    } catch (MOposException* e) {
        if (mutil::MTrace* t = tracer.ptr())
            t->TraceN(M, L"*MException: %s", e->what());
        delete e;
    }
    return false;
}

// On success the byte holds the ready signals that are missing, so 0 means ready. On failure it is
// left as the caller set it.
bool OposPrinter::readParallelStatus(MIO* io, int& byte)
{
    // Through the transport, which reopens its port for every read: a bare
    // descriptor could be closed, or another file's, by now.
    MIOParallel* port = dynamic_cast<MIOParallel*>(io);
    int lp = 0;
    if (!port || port->queryStatus(lp) != 0)
        return false;
    // Inverting turns signals present into signals missing: 0x18 gives 0, while 0x10, selected but
    // with an error, gives 0x08.
    byte = ~lp & kParallelOfflineBits;
    return true;
}

// Both lists count: a request left in AsyncQInProg alone still keeps the printer from being idle.
bool OposPrinter::outputQueuesEmpty()
{
    return AsyncQ.empty() && AsyncQInProg.empty();
}

// Derives State from the queues and ErrorLevel: 2 when both queues are empty, otherwise 3 at
// ErrorLevel 1 and 4 at other levels.
void OposPrinter::checkState()
{
    static const wchar_t* const M = L"Printer.checkState";
    mutil::MTrace* t = tracer.ptr();
    if (outputQueuesEmpty()) {
        if (t)
            t->TraceF(M, L"*Idle");
        State = 2;
        // Disarming makes the event one-shot: later calls that find the queues empty set State
        // again but add no second Idle event.
        if (idleArmed) {
            if (t)
                t->TraceN(M, L"*SUE: Idle");
            idleArmed = 0;
            eventManager.AddEvent(new OposPrinterStatusEvent_Idle(this));
            FlagWhenIdle = 0;
        }
        return;
    }
    if (ErrorLevel == 1) {
        if (t)
            t->TraceF(M, L"*Busy");
        State = 3;
    } else {
        if (t)
            t->TraceF(M, L"*Error");
        State = 4;
    }
    // Reached only with output left in a queue, and in the error state as well as the busy one.
    asyncThread.SetEvent();
}
