#pragma once

#include <atomic>
#include <string>

#include "MClassRef.h"
#include "MOposEventMgr.h"
#include "MTrace.h"
#include "uposdevice_types.h"

class MDevice;

namespace mutil {

class MConfigData;

// Base of the UnifiedPOS service objects: the properties every device has,
// the result-code protocol, the entry checks, the tracer and the event
// queue, and the delivery of queued events to the host's callbacks.
//
// The number fields are atomic because status processing on the reader and
// poller threads writes them while host threads read them. In a trace or
// printf argument list pass them as int (ResultCode.load() or (int)...).
class MOposBaseSO {
public:
    MOposBaseSO();
    virtual ~MOposBaseSO();
    MOposBaseSO(const MOposBaseSO&) = delete;
    MOposBaseSO& operator=(const MOposBaseSO&) = delete;

    // 1 in the base; the services probe their claim lock.
    virtual int isClaimable();
    // Called on the event thread with no lock of the queue held.
    virtual void baseDeliverEvent(MOposEvent* event);
    // 1 when handled; a 0 from a subclass falls back to the base's.
    virtual int deliverEvent(MOposEvent* event);

    // Result codes. Each returns 0.
    int setRC(long rc);
    int setRC(long rc, long ext);
    int setRC(long* out, long rc);
    int setRC(long* out, long rc, long ext);

    // Common properties: 1 when the index is theirs, 0 when the service
    // must answer it. A refused set gives ResultCode 106 and changes nothing.
    int getBasePropertyNumber(long index, long& value);
    int setBasePropertyNumber(long index, long value);
    int getBasePropertyString(long index, std::wstring& value);

    // Entry check of the methods; flags 1 claim needed, 2 enable needed.
    // Clears both result codes, then raises MOposException 101, 103 or 105.
    void validateEntry(unsigned long flags);

    MTrace* getTracer() const { return tracer; }
    // Reads the trace keys of config into the tracer and opens it; the
    // trace file's name (without kind and extension) is appended to name.
    void ReadTraceConfig(const MConfigData& config, std::wstring& name);
    // Stops the tracer's module once no other service that shares the
    // tracer still uses it.
    void CloseTracer();
    // Called by the event queue when it starts: the service now counts as
    // a user of the tracer it holds.
    void attachTracerUser();

    int lookupCOMethods(int) { return 1; }

    // Property indices of the common properties.
    enum {
        PIDX_Claimed = 1,
        PIDX_DataEventEnabled = 2,
        PIDX_DeviceEnabled = 3,
        PIDX_FreezeEvents = 4,
        PIDX_OutputID = 5,
        PIDX_ResultCode = 6,
        PIDX_ResultCodeExtended = 7,
        PIDX_ServiceObjectVersion = 8,
        PIDX_State = 9,
        PIDX_AutoDisable = 10,
        PIDX_BinaryConversion = 11,
        PIDX_DataCount = 12,
        PIDX_PowerNotify = 13,
        PIDX_PowerState = 14,
        PIDX_CapPowerReporting = 501,
        PIDX_CapStatisticsReporting = 502,
        PIDX_CapUpdateStatistics = 503,
        PIDX_CapCompareFirmwareVersion = 504,
        PIDX_CapUpdateFirmware = 505,
        PIDX_CheckHealthText = 1000001,
        PIDX_DeviceDescription = 1000002,
        PIDX_DeviceName = 1000003,
        PIDX_ServiceObjectDescription = 1000004,
    };

    std::wstring logicalDeviceName;
    std::wstring CheckHealthText;
    std::wstring DeviceDescription;
    std::wstring DeviceName;
    std::wstring ServiceObjectDescription;
    std::atomic<int> AutoDisable{0};
    std::atomic<int> BinaryConversion{0};
    std::atomic<int> Claimed{0};
    std::atomic<int> DeviceEnabled{0};
    std::atomic<int> OutputID{0};
    std::atomic<int> PowerNotify{0};
    std::atomic<int> PowerState{2000};
    std::atomic<int> ResultCode{0};
    std::atomic<int> ResultCodeExtended{0};
    std::atomic<int> ServiceObjectVersion{0};
    std::atomic<int> State{2};
    std::atomic<int> CapPowerReporting{0};
    std::atomic<int> CapStatisticsReporting{0};
    std::atomic<int> CapUpdateStatistics{0};
    std::atomic<int> CapCompareFirmwareVersion{0};
    std::atomic<int> CapUpdateFirmware{0};
    std::atomic<int> opened{0};
    std::wstring deviceClass;
    std::atomic<int> OpenResult{0};
    // The host's callbacks, kept for the service's life; null until open.
    __EventStruct* eventStruct = nullptr;
    MClassRef<MTrace> tracer;
    MDevice* device = nullptr;

private:
    // The tracer this service registered with as a user.
    MClassRef<MTrace> m_tracerUser;

public:
    // Last, so its thread stops before the rest of the service goes.
    MOposEventManager eventManager;
};

} // namespace mutil
