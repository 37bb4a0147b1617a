#pragma once

#include <atomic>
#include <string>
#include <vector>

class MIO;
class PrinterConfig;
class PrintModeState;

namespace mutil {
class MOposBaseSO;
class MOposException;
}

// The printer's condition as its status words report it: the paper and
// cover properties, the error and kiosk conditions the write checks read,
// the states last reported to the host, and the enable in progress; the
// processing of each status word into them and into status events, with
// the re-initialisation of a printer that came back online.
//
// The device's reader and poller threads process the status words; host
// threads and the output thread read the condition. Every field is atomic.
class PrinterStatus {
public:
    PrinterStatus(mutil::MOposBaseSO& service, PrinterConfig& config, PrintModeState& printMode);
    PrinterStatus(const PrinterStatus&) = delete;
    PrinterStatus& operator=(const PrinterStatus&) = delete;

    // One status word; 0 when the printer came back online but could not
    // be initialised, so the device counts the change as not having
    // happened.
    int processStatusWord(int& status);

    // Null when the printer state from the last status lets a print
    // through; otherwise a new exception (the caller owns it).
    mutil::MOposException* printStateException();
    // The same after a real-time status request.
    mutil::MOposException* newPrintStateException();

    // Forgets what was reported, so that the next status word reports it
    // afresh; all also the kiosk conditions.
    void resetLastReported(bool all);
    // Set while an enable initialises the printer: its status words count.
    void setEnabling(int on) { m_enabling = on; }

    // The text of a status-update value.
    static std::wstring sueText(int value);

    // The property values at open; the marks of an earlier open.
    void initProperties();
    void resetForOpen();

    int coverOpen() const { return m_coverOpen; }
    void setCoverOpen(int open) { m_coverOpen = open; }
    int recEmpty() const { return m_recEmpty; }
    void setRecEmpty(int empty) { m_recEmpty = empty; }
    int recNearEnd() const { return m_recNearEnd; }
    int extendedErrorCode() const { return m_extendedErrorCode; }
    void setExtendedErrorCode(int code) { m_extendedErrorCode = code; }
    int lastOffline() const { return m_lastOffline; }
    void setLastOffline(int offline) { m_lastOffline = offline; }
    int sueJamPaperError() const { return m_sueJamPaperError; }
    void setSueJamPaperError(int value) { m_sueJamPaperError = value; }
    int sueVoltageInvalid() const { return m_sueVoltageInvalid; }
    void setSueVoltageInvalid(int value) { m_sueVoltageInvalid = value; }
    int suePaperStationJam() const { return m_suePaperStationJam; }
    void setSuePaperStationJam(int value) { m_suePaperStationJam = value; }
    int suePRSTJam() const { return m_suePRSTJam; }
    void setSuePRSTJam(int value) { m_suePRSTJam = value; }
    int sueAutoPaperOn() const { return m_sueAutoPaperOn; }
    void setSueAutoPaperOn(int value) { m_sueAutoPaperOn = value; }

private:
    bool isKiosk() const;
    // Re-initialisation after the printer came back online; false when it
    // failed and the offline change must count as not having happened.
    bool reinitializeOnline(bool parallelPath);
    // The port's status request: byte receives the ready signals it found
    // missing (0x10 not on line, 0x08 error). False, byte untouched, when
    // the request failed and the status is unknown.
    bool readParallelStatus(MIO* port, int& byte);
    // Status values a word brings, posted once the word is settled: the
    // paper and cover changes, then the power change.
    struct StatusEvents {
        std::vector<int> conditions;
        std::vector<int> power;
    };
    int settleStatusWord(int& status, StatusEvents& events);
    void reportPower(int powerState, std::vector<int>& events);

    mutil::MOposBaseSO& m_service;
    PrinterConfig& m_config;
    PrintModeState& m_printMode;

    std::atomic<int> m_enabling{0};
    std::atomic<int> m_coverOpen{0};
    std::atomic<int> m_recEmpty{0};
    std::atomic<int> m_recNearEnd{0};
    std::atomic<int> m_sueJamPaperError{0};
    std::atomic<int> m_sueVoltageInvalid{0};
    std::atomic<int> m_suePaperStationJam{0};
    std::atomic<int> m_suePRSTJam{0};
    std::atomic<int> m_sueAutoPaperOn{0};
    std::atomic<int> m_suePaperMatch{0};
    std::atomic<int> m_extendedErrorCode{0};
    std::atomic<int> m_paraOffline{0};
    std::atomic<int> m_lastPaperState{0};
    std::atomic<int> m_lastCoverState{0};
    std::atomic<int> m_lastPowerState{0};
    std::atomic<int> m_lastReportedPowerState{0};
    std::atomic<int> m_lastOffline{0};
    std::atomic<int> m_lastSUEJamPaperError{0};
    std::atomic<int> m_lastSUEVoltageInvalid{0};
    std::atomic<int> m_lastSUEPaperStationJam{0};
    std::atomic<int> m_lastSUEPRSTJam{0};
    std::atomic<int> m_lastSUEAutoPaperOn{0};
    std::atomic<int> m_lastSUEPaperMatch{0};
    std::atomic<int> m_lastParaOffline{0};
};
