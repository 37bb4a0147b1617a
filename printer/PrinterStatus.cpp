// The printer's view of each status word: paper, cover and power
// properties and events, the conditions the write checks read, the
// re-initialisation when the printer comes back online.
#include "PrinterStatus.h"

#include "DevCond.h"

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
#include "MOposBaseSO.h"
#include "MOposException.h"
#include "OposPrinterStatusEvent_Idle.h"
#include "PrintModeState.h"
#include "PrinterConfig.h"

using mutil::MException;
using mutil::MOposException;

namespace {

// Waited before the port is asked for its own status, on the calling thread and for each status
// word that comes over a parallel port.
const unsigned long kParallelPauseMs = 100;
// Of the lp driver's status word: on line (selected) and no error (the
// error line is active low). A ready printer has both set.
const int kLpSelected = 0x10;
const int kLpNoError = 0x08;
// The ready signals a status byte finds missing; any of them is offline.
const int kParallelOfflineBits = kLpSelected | kLpNoError;

const int SUE_COVER_OPEN = 11;
const int SUE_COVER_OK = 12;
const int SUE_REC_EMPTY = 24;
const int SUE_REC_NEAREMPTY = 25;
const int SUE_REC_PAPEROK = 26;
const int SUE_POWER_ONLINE = 2001;
const int SUE_POWER_OFF_OFFLINE = 2004;

// Both results are non-zero, so a kiosk value names its condition in either state, such as 100024
// for a jam and 100034 for none.
int kioskValue(int status, int bit, int on, int off)
{
    return (status & bit) ? on : off;
}

// The state checks' kiosk values while the condition holds.
const int kJamPaperError = 100024;
// These constants equal the values settleStatusWord passes to kioskValue as plain numbers.
// printStateException compares with the constants, so the two places have to change together.
const int kVoltageInvalid = 100025;
const int kPaperStationJam = 100026;
const int kPRSTJam = 100027;
const int kAutoPaperOn = 100028;

} // namespace

PrinterStatus::PrinterStatus(mutil::MOposBaseSO& service, PrinterConfig& config, PrintModeState& printMode)
    : m_service(service), m_config(config), m_printMode(printMode)
{
}


// No state ever equals -1, so the next status word finds paper, cover and power changed and
// reports them afresh. Until that word, printStateException answers 107, because it takes any
// non-zero last offline value as no hardware.
void PrinterStatus::resetLastReported(bool all)
{
    m_lastPaperState = -1;
    m_lastCoverState = -1;
    m_lastPowerState = -1;
    m_lastReportedPowerState = -1;
    m_lastOffline = -1;
    m_lastParaOffline = -1;
    // Without all, the kiosk values last seen are kept and a condition already traced is not
    // traced again.
    if (!all)
        return;
    m_lastSUEJamPaperError = -1;
    m_lastSUEVoltageInvalid = -1;
    m_lastSUEPaperStationJam = -1;
    m_lastSUEPRSTJam = -1;
    m_lastSUEAutoPaperOn = -1;
    m_lastSUEPaperMatch = -1;
}

// Turns the stored state into the reason why a print must not start, or null if it may. The first
// matching test decides, so the order is the priority: an open cover on a printer that is also out
// of paper gives 114 with 201, not 203. The exception is new and belongs to the caller.
MOposException* PrinterStatus::printStateException()
{
    static const wchar_t* const M = L"Printer.printStateException";
    mutil::MTrace* t = m_service.tracer.ptr();
    int rc = 0;
    int ext = 0;
    const wchar_t* word = nullptr;

    // Read once into locals, so the value tested is also the one reported even if another status
    // word arrives in between.
    const int extended = m_extendedErrorCode;
    const int offline = m_lastOffline;
    // Without a device there is no condition to ask, and the busy test below is skipped.
    const DevCond* cond = m_service.device ? m_service.device->getDevCond() : nullptr;
    if (extended != 0) {
        word = L"FAILURE";
        rc = 111;
        ext = extended;
    } else if (m_coverOpen != 0) {
        word = L"COVER_OPEN";
        rc = 114;
        ext = 201;
    } else if (m_recEmpty != 0) {
        word = L"REC_EMPTY";
        rc = 114;
        ext = 203;
    } else if (offline != 0) {
        // Any non-zero value counts, including the -1 from before the first status word.
        if (t)
            t->TraceF(M, L"NOHARDWARE lastOffline %d", offline);
        rc = 107;
    } else if (cond && cond->Equals(DevCond::Busy)) {
        // Reached only when the last known state is on line, so a busy device gives 108 and an
        // offline one 107.
        word = L"OFFLINE";
        rc = 108;
    } else if (m_sueJamPaperError == kJamPaperError) {
        word = L"EPTR_JAM_PAPER_ERROR";
        rc = 114;
        ext = kJamPaperError;
    } else if (m_sueVoltageInvalid == kVoltageInvalid) {
        // A voltage warning lets the print through, whatever else the
        // kiosk reports.
    } else if (m_suePaperStationJam == kPaperStationJam) {
        word = L"EPTR_PAPER_STATION_JAM";
        rc = 114;
        ext = kPaperStationJam;
    } else if (m_suePRSTJam == kPRSTJam) {
        word = L"EPTR_PRST_JAM";
        rc = 114;
        ext = kPRSTJam;
    } else if (m_sueAutoPaperOn == kAutoPaperOn) {
        word = L"EPTR_AUTO_PAPER_ON_ERROR";
        rc = 114;
        ext = kAutoPaperOn;
    }

    if (rc == 0) {
        if (t)
            t->TraceF(M, L"SUCCESS");
        // Null is the answer for a printer that may print; callers have to test for it before they
        // throw.
        return nullptr;
    }
    if (t) {
        if (word)
            t->TraceF(M, L"%ls", word);
        t->TraceF(M, L"Exception");
    }
    return new MOposException(rc, ext);
}

// Calls doRTS on the device before it judges, whereas printStateException uses the state as it
// stands. Without a device the stored state alone decides. The caller owns the result.
MOposException* PrinterStatus::newPrintStateException()
{
    if (m_service.device)
        m_service.device->doRTS();
    return printStateException();
}

// Text for the trace. A value without a name here, such as the power states, is passed on with a
// null name next to its number.
std::wstring PrinterStatus::sueText(int value)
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

bool PrinterStatus::isKiosk() const
{
    // The cast of a null model gives null, so before a model is set the printer counts as a
    // receipt printer. Classes derived from Model2ST count as kiosks.
    return dynamic_cast<const Model2ST*>(m_config.model()) != nullptr;
}

// Returns 1 when the word is taken and 0 when it is not. The work is split: settleStatusWord
// updates the state and collects the events, and this method decides which of them go out.
int PrinterStatus::processStatusWord(int& status)
{
    static const wchar_t* const M = L"Printer.processPrintStatus";
    // Outside an enabled or enabling printer the word changes no state; PowerNotify alone decides
    // the answer.
    if (!m_service.DeviceEnabled && !m_enabling)
        return m_service.PowerNotify == 1 ? 0 : 1;
    // The word's events go out once its whole state, offline included, is
    // settled: a host that sees the cover closed may print at once.
    const int paperWas = m_lastPaperState;
    // Saved because settleStatusWord moves the last states on before it knows whether the printer
    // could be set up again.
    const int coverWas = m_lastCoverState;
    StatusEvents events;
    const int result = settleStatusWord(status, events);
    if (result == 0) {
        // Not taken: the device keeps its last word, and the paper and cover
        // changes are reported with the retry that brings the printer back.
        m_lastPaperState = paperWas;
        // Putting the old states back makes the change visible again next time. If the paper went
        // from 24 to 26 in a word that was not taken, the last state returns to 24 and the retry
        // queues 26. The recEmpty and coverOpen values keep the new state, and collected power
        // events still go out.
        m_lastCoverState = coverWas;
        events.conditions.clear();
    }
    mutil::MTrace* t = m_service.tracer.ptr();
    // Paper and cover events are queued before power events.
    for (const std::vector<int>* list : {&events.conditions, &events.power}) {
        for (int value : *list) {
            if (t)
                t->TraceN(M, L"*%ls", sueText(value).c_str());
            m_service.eventManager.AddEvent(new mutil::MOposStatusEvent(value));
        }
    }
    return result;
}

// Works in a fixed order: paper and cover, kiosk bits, the extended error, changed conditions,
// then the offline verdict. A parallel port is asked for its own signals and returns from its own
// branch; other ports use the verdict of the device. The result is 0 only when a printer coming
// back on line could not be set up.
int PrinterStatus::settleStatusWord(int& status, StatusEvents& events)
{
    static const wchar_t* const M = L"Printer.processPrintStatus";
    int result = 1;
    mutil::MTrace* t = m_service.tracer.ptr();

    int paper;
    // Empty is tested before near end, so a word with both bits set counts as empty and leaves
    // recNearEnd at 0.
    if (status & STS_PAPER_EMPTY) {
        m_recEmpty = 1;
        m_recNearEnd = 0;
        paper = SUE_REC_EMPTY;
    } else if (status & STS_PAPER_NEAR_END) {
        m_recEmpty = 0;
        m_recNearEnd = 1;
        paper = SUE_REC_NEAREMPTY;
    } else {
        m_recEmpty = 0;
        m_recNearEnd = 0;
        paper = SUE_REC_PAPEROK;
    }
    int cover;
    if (status & STS_COVER_OPEN) {
        m_coverOpen = 1;
        cover = SUE_COVER_OPEN;
    } else {
        m_coverOpen = 0;
        cover = SUE_COVER_OK;
    }

    // The kiosk bits share their places with receipt bits (0x8000 is the
    // offline bit there): on a receipt printer they would fail prints for
    // jams it cannot have.
    if (isKiosk()) {
        // Off a kiosk these members keep the values from initProperties, none of which
        // printStateException treats as a fault.
        m_sueJamPaperError = kioskValue(status, STS_JAM_PAPER_ERROR, 100024, 100034);
        m_sueVoltageInvalid = kioskValue(status, STS_VOLTAGE_INVALID, 100025, 100035);
        m_suePaperStationJam = kioskValue(status, STS_PAPER_STATION_JAM, 100026, 100036);
        m_suePRSTJam = kioskValue(status, STS_PRST_JAM, 100027, 100037);
        m_sueAutoPaperOn = kioskValue(status, STS_AUTO_PAPER_ON, 100028, 100038);
        m_suePaperMatch = kioskValue(status, STS_PAPER_MATCH, 91, 92);
    }
    // The first bit found decides, so a word with the unrecoverable and the cutter bit gives 401.
    // A word with none of the three clears the code, which ends the failure printStateException
    // reports.
    if (status & STS_UNRECOVERABLE)
        m_extendedErrorCode = 401;
    else if (status & STS_AUTO_RECOVERABLE)
        m_extendedErrorCode = 402;
    else if (status & STS_CUTTER_ERROR)
        m_extendedErrorCode = 403;
    else
        m_extendedErrorCode = 0;

    // Events are raised for changes only. After resetLastReported the last state is -1, so the
    // first word queues one paper and one cover event even for a printer that is ready.
    if (paper != m_lastPaperState) {
        m_lastPaperState = paper;
        events.conditions.push_back(paper);
    }
    if (cover != m_lastCoverState) {
        m_lastCoverState = cover;
        events.conditions.push_back(cover);
    }

    // For this one model the changes of the kiosk values are traced. They queue no host event.
    if (m_config.model() && m_config.model()->use2ST && mutil::EqualNoCase(m_config.model()->deviceName, L"WY-Vimba Printer")) {
        struct {
            std::atomic<int>* value;
            std::atomic<int>* last;
            const wchar_t* text;
        } const rows[] = {
            {&m_sueJamPaperError, &m_lastSUEJamPaperError, L"lastSUEJamPaperError is %d,and sueJamPaperError is %d"},
            {&m_sueVoltageInvalid, &m_lastSUEVoltageInvalid, L"lastSUEVoltageInvalid is %d,and sueVoltageInvalid is %d"},
            {&m_suePaperStationJam, &m_lastSUEPaperStationJam,
             L"lastSUEPaperStationJam is %d,and suePaperStationJam is %d"},
            {&m_suePRSTJam, &m_lastSUEPRSTJam, L"lastSUEPRSTJam is %d,and suePRSTJam is %d"},
            {&m_sueAutoPaperOn, &m_lastSUEAutoPaperOn, L"lastSUEAutoPaperOn is %d,and sueAutoPaperOn is %d"},
        };
        for (const auto& row : rows) {
            if (row.value->load() != row.last->load()) {
                if (t)
                    t->TraceN(M, row.text, row.last->load(), row.value->load());
                *row.last = row.value->load();
            }
        }
    }

    // The parallel branch forms its own verdict from the port and uses this value only in its
    // traces.
    int offline = m_service.device ? m_service.device->isOffline(status) : 0;
    MIO* io = m_service.device ? m_service.device->getIO() : nullptr;
    if (io && mutil::EqualNoCase(io->getIOType(), L"Parallel")) {
        mutil::MTimer::Sleep(kParallelPauseMs);
        MIOParallel* port = dynamic_cast<MIOParallel*>(io);
        // The handle is there for the trace. If the transport is of another class it is -1, and
        // readParallelStatus refuses the request itself.
        const int handle = port ? port->getPortHandle() : -1;
        if (t)
            t->TraceF(M, L"- DeviceIoControl begin portHandle 0x%X", static_cast<unsigned int>(handle));
        int byte = 0;
        // One status request of the port, traced as the first or the second.
        auto request = [&](const wchar_t* pass) {
            // A failed request leaves byte as it was, so known has to be checked before byte is
            // used.
            const bool answered = readParallelStatus(io, byte);
            if (t)
                t->TraceF(M, L"- DeviceIoControl %ls portHandle 0x%X 0x%X lpInBuffer 0x%x", pass,
                          static_cast<unsigned int>(handle), static_cast<unsigned int>(handle),
                          static_cast<unsigned int>(byte));
            return answered;
        };
        // The port's state, between the two traces of the verdict.
        auto settle = [&](const wchar_t* verdict, int paraOffline) {
            if (t)
                t->TraceF(M, L"- DeviceIoControl %ls printStatus1=0x%x %d", verdict,
                          static_cast<unsigned int>(status), byte);
            m_paraOffline = paraOffline;
            if (t)
                t->TraceF(M, L"- DeviceIoControl %ls printStatus2=0x%x %d", verdict,
                          static_cast<unsigned int>(status), byte);
        };
        bool known = request(L"once");
        // On a parallel port an empty roll or an open cover counts as offline even when both ready
        // signals are present.
        const bool paperOrCover = paper == SUE_REC_EMPTY || cover == SUE_COVER_OPEN;
        if (!known) {
            m_paraOffline = -1;
        } else if (byte & kParallelOfflineBits) {
            // One bad reading is not enough: the port is asked again, and only a second one with a
            // signal missing makes it offline. A first byte of 0x08 followed by 0 is on line,
            // unless paper or cover say otherwise.
            known = request(L"twice");
            if (!known)
                m_paraOffline = -1;
            else if (byte & kParallelOfflineBits)
                settle(L"OFFLINE loopStatusTime=2", 1);
            else
                settle(L"ONLINE once", paperOrCover ? 1 : 0);
        } else {
            settle(L"ONLINE twice", paperOrCover ? 1 : 0);
        }

        if (m_paraOffline == -1) {
            // No answer from the port is no sign of a printer on line. Until
            // a status request succeeds again, writes are refused as before
            // the first status, and the power state is unknown; the next
            // answer reports it afresh.
            if (t)
                t->TraceF(M, L"- DeviceIoControl failed: status unknown printStatus=0x%x",
                          static_cast<unsigned int>(status));
            m_lastParaOffline = -1;
            m_lastOffline = -1;
            m_lastPowerState = -1;
            m_lastReportedPowerState = -1;
            m_service.PowerState = 2000;
            // The word itself was taken, so the result is still 1 and its paper and cover events
            // go out.
            return result;
        }
        if (m_paraOffline != m_lastParaOffline) {
            // Only a change to on line calls for a new set-up, and not during enabling.
            if (m_paraOffline == 0 && !m_enabling && !reinitializeOnline(true)) {
                if (t)
                    t->TraceN(M, L"Parallel before catch Exception offline %d lastOffline %d iParaOffline %d "
                                 L"iLastParaOffline %d",
                              offline, m_lastOffline.load(), m_paraOffline.load(), m_lastParaOffline.load());
                // Takes the new verdict back. If the port was offline before, the last value stays
                // 1, the next word that finds it on line differs again, and the set-up is tried
                // once more.
                offline = m_lastOffline;
                m_paraOffline = m_lastParaOffline.load();
                if (t)
                    t->TraceN(M, L"Parallel after catch Exception offline %d lastOffline %d iParaOffline %d "
                                 L"iLastParaOffline %d",
                              offline, m_lastOffline.load(), m_paraOffline.load(), m_lastParaOffline.load());
                result = 0;
            }
            const int power = m_paraOffline == 1 ? SUE_POWER_OFF_OFFLINE : SUE_POWER_ONLINE;
            // The power state is reported only while the host has asked for notification, but the
            // last state below is kept up in either case.
            if (power != m_lastPowerState && m_service.PowerNotify == 1)
                reportPower(power, events.power);
            m_lastParaOffline = m_paraOffline.load();
            m_lastPowerState = power;
            // printStateException reads this member for every port type, so the port's verdict has
            // to be carried over into it.
            m_lastOffline = power == SUE_POWER_OFF_OFFLINE ? 1 : 0;
        }
        return result;
    }

    // The same steps for the other ports, with the verdict the device drew from the status word.
    if (offline != m_lastOffline) {
        if (offline == 0 && !m_enabling && !reinitializeOnline(false)) {
            if (t)
                t->TraceN(M, L"otherport catch Exception offline %d lastOffline %d", offline, m_lastOffline.load());
            // Back to the old value so the change is seen again. With 1 as the last state, a word
            // saying 0 and a failed set-up, 1 is stored, and the next 0 starts another try.
            offline = m_lastOffline;
            result = 0;
        }
        const int power = offline ? SUE_POWER_OFF_OFFLINE : SUE_POWER_ONLINE;
        if (power != m_lastPowerState && m_service.PowerNotify == 1)
            reportPower(power, events.power);
        m_lastPowerState = power;
        m_lastOffline = offline;
    }
    return result;
}

// Publishes the state and adds an event if it differs from the one last reported. That value is
// kept apart from the last power state, which also moves while notification is off, so a host is
// not told the same state twice in a row.
void PrinterStatus::reportPower(int powerState, std::vector<int>& events)
{
    m_service.PowerState = powerState;
    if (m_service.PowerState != m_lastReportedPowerState) {
        m_lastReportedPowerState = m_service.PowerState.load();
        events.push_back(m_service.PowerState);
    }
}

// Sets the printer up again after it was away. False means an MOposException was thrown, and the
// callers then keep the old offline state so that a later word repeats the attempt.
bool PrinterStatus::reinitializeOnline(bool parallelPath)
{
    static const wchar_t* const M = L"Printer.processPrintStatus";
    try {
        // On the message reader this gives up at once (113) while another
        // thread holds the device; the next status word tries again.
        m_service.device->initializePrinter(0);
        // A printer back from power-off or offline lost its settings.
        m_printMode.setSettingsDirty(1);
        // Sent again because the printer lost this set-up too. A failed write is traced and does
        // not make the whole set-up fail.
        if (m_config.markFeedEnabled()) {
            mutil::MByteBuffer setup;
            m_config.model()->addPrintData(&setup, PDO_MARK_FEED, 0, nullptr);
            if (m_service.device->write(setup) != 0) {
                if (mutil::MTrace* t = m_service.tracer.ptr())
                    t->TraceA(M, parallelPath ? L"*Parallel Failed to initialize mark feed"
                                              : L"*Failed to initialize mark feed");
            }
        }
        return true;
    } catch (MOposException* e) {
        if (mutil::MTrace* t = m_service.tracer.ptr())
            t->TraceN(M, L"*MException: %s", e->what());
        // Thrown by pointer, so it is freed here once its text is in the trace.
        delete e;
    }
    return false;
}

// Returns false, with byte untouched, for a transport that is not the parallel one, for a null one
// and for a failed query.
bool PrinterStatus::readParallelStatus(MIO* io, int& byte)
{
    // Through the transport, which reopens its port for every read: a bare
    // descriptor could be closed, or another file's, by now.
    MIOParallel* port = dynamic_cast<MIOParallel*>(io);
    int lp = 0;
    if (!port || port->queryStatus(lp) != 0)
        return false;
    // Inverted, so a set bit is a signal that is missing: a status of 0x18 gives 0, 0x10 gives
    // 0x08, and 0 gives 0x18.
    byte = ~lp & kParallelOfflineBits;
    return true;
}

// Starts from a closed cover, paper present and each of the listed kiosk conditions at its off
// value. The values last reported are not touched; resetLastReported does that.
void PrinterStatus::initProperties()
{
    m_coverOpen = 0;
    m_recEmpty = 0;
    m_recNearEnd = 0;
    m_sueJamPaperError = 100034;
    m_sueVoltageInvalid = 100035;
    m_suePaperStationJam = 100036;
    m_suePRSTJam = 100037;
    m_sueAutoPaperOn = 100038;
}

// Clears what an earlier session may have left: a kept error code would refuse prints with 111,
// and a kept enabling mark would let status words through on a disabled printer and skip the
// set-up on return.
void PrinterStatus::resetForOpen()
{
    m_extendedErrorCode = 0;
    m_enabling = 0;
}
