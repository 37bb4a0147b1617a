#include "MOposBaseSO.h"

#include "MConfigData.h"
#include "MException.h"
#include "MLocale.h"
#include "MOposException.h"
#include "MPaths.h"

namespace mutil {

namespace {

// Numbers of the trace keys: decimal, or hexadecimal after "0x".
const int kTraceNumberFlags = 2;

} // namespace

MOposBaseSO::MOposBaseSO() : CheckHealthText(L"CheckHealth has not run") {}

MOposBaseSO::~MOposBaseSO()
{
    try {
        // No delivery may reach a service that is going away.
        if (!eventManager.GetEventState(MOposEventManager::condStopping))
            eventManager.Stop();
        if (m_tracerUser.IsSet())
            m_tracerUser->ReleaseUser();
    } catch (MException* e) {
        delete e;
    } catch (...) {
    }
}

int MOposBaseSO::isClaimable()
{
    return 1;
}

void MOposBaseSO::baseDeliverEvent(MOposEvent* event)
{
    if (!event)
        return;
    MTrace* t = tracer.ptr();
    if (t)
        t->TraceF(L"BaseCO.baseDeliverEvent", L"+Type %u", static_cast<unsigned int>(event->EventType()));
    if (!deliverEvent(event))
        MOposBaseSO::deliverEvent(event);
    if (t)
        t->TraceF(L"BaseCO.baseDeliverEvent", L"-");
}

int MOposBaseSO::deliverEvent(MOposEvent* event)
{
    if (!event)
        return 1;
    MTrace* t = tracer.ptr();
    // The callbacks are read at each delivery: the host may register late.
    __EventStruct* cb = eventStruct;
    switch (event->EventType()) {
    case EVT_ERROR: {
        MOposErrorEvent* err = dynamic_cast<MOposErrorEvent*>(event);
        if (!err)
            break;
        if (t)
            t->TraceF(L"BaseCO.deliverEvent", L"*ErrorEvent - RC %d, RCExt %d, Locus %d",
                      static_cast<int>(err->resultCode), static_cast<int>(err->resultCodeExtended),
                      static_cast<int>(err->errorLocus));
        if (cb && cb->Ee)
            cb->Ee(err->resultCode, err->resultCodeExtended, err->errorLocus, &err->errorResponse);
        if (err->errorLocus != JPOS_EL_OUTPUT && err->errorResponse == JPOS_ER_CLEAR)
            eventManager.ClearInputEvents();
        break;
    }
    case EVT_OUTPUT_COMPLETE: {
        MOposOutputCompleteEvent* oc = dynamic_cast<MOposOutputCompleteEvent*>(event);
        if (!oc)
            break;
        if (t)
            t->TraceF(L"BaseCO.deliverEvent", L"*OutputCompleteEvent - ID %d", static_cast<int>(oc->outputID));
        if (cb && cb->Oce)
            cb->Oce(oc->outputID);
        break;
    }
    case EVT_STATUS_UPDATE: {
        MOposStatusEvent* st = dynamic_cast<MOposStatusEvent*>(event);
        if (!st)
            break;
        if (t)
            t->TraceF(L"BaseCO.deliverEvent", L"*StatusUpdateEvent - Data %d", st->data);
        if (cb && cb->Sue)
            cb->Sue(st->data);
        break;
    }
    default:
        // Data events do not reach the host.
        break;
    }
    return 1;
}

int MOposBaseSO::setRC(long rc)
{
    return setRC(rc, 0);
}

int MOposBaseSO::setRC(long rc, long ext)
{
    ResultCode = static_cast<int>(rc);
    ResultCodeExtended = static_cast<int>(ext);
    return 0;
}

int MOposBaseSO::setRC(long* out, long rc)
{
    return setRC(out, rc, 0);
}

int MOposBaseSO::setRC(long* out, long rc, long ext)
{
    if (out)
        *out = rc;
    return setRC(rc, ext);
}

int MOposBaseSO::getBasePropertyNumber(long index, long& value)
{
    switch (index) {
    case PIDX_Claimed: value = Claimed; return 1;
    case PIDX_DataEventEnabled:
        value = eventManager.GetEventState(MOposEventManager::condDataEventsDisabled) ? 0 : 1;
        return 1;
    case PIDX_DeviceEnabled: value = DeviceEnabled; return 1;
    case PIDX_FreezeEvents: value = eventManager.GetEventState(MOposEventManager::condFrozen) ? 1 : 0; return 1;
    case PIDX_OutputID: value = OutputID; return 1;
    case PIDX_ResultCode: value = ResultCode; return 1;
    case PIDX_ResultCodeExtended: value = ResultCodeExtended; return 1;
    case PIDX_ServiceObjectVersion: value = ServiceObjectVersion; return 1;
    case PIDX_State: value = State; return 1;
    case PIDX_AutoDisable: value = AutoDisable; return 1;
    case PIDX_BinaryConversion: value = BinaryConversion; return 1;
    case PIDX_DataCount: value = eventManager.GetDataEventCount(); return 1;
    case PIDX_PowerNotify: value = PowerNotify; return 1;
    case PIDX_PowerState: value = PowerState; return 1;
    case PIDX_CapPowerReporting: value = CapPowerReporting; return 1;
    case PIDX_CapStatisticsReporting: value = CapStatisticsReporting; return 1;
    case PIDX_CapUpdateStatistics: value = CapUpdateStatistics; return 1;
    case PIDX_CapCompareFirmwareVersion: value = CapCompareFirmwareVersion; return 1;
    case PIDX_CapUpdateFirmware: value = CapUpdateFirmware; return 1;
    default: return 0;
    }
}

int MOposBaseSO::setBasePropertyNumber(long index, long value)
{
    switch (index) {
    case PIDX_DataEventEnabled:
        eventManager.UpdateEventState(MOposEventManager::condDataEventsDisabled, value == 0);
        return 1;
    case PIDX_FreezeEvents:
        eventManager.UpdateEventState(MOposEventManager::condFrozen, value != 0);
        return 1;
    case PIDX_AutoDisable:
        AutoDisable = value != 0;
        return 1;
    case PIDX_BinaryConversion:
        if (value >= 0 && value <= 2)
            BinaryConversion = static_cast<int>(value);
        else
            setRC(106);
        return 1;
    case PIDX_PowerNotify:
        if (DeviceEnabled == 0 && CapPowerReporting != 0 && (value == 0 || value == 1))
            PowerNotify = static_cast<int>(value);
        else
            setRC(106);
        return 1;
    default:
        return 0;
    }
}

int MOposBaseSO::getBasePropertyString(long index, std::wstring& value)
{
    switch (index) {
    case PIDX_CheckHealthText: value = CheckHealthText; return 1;
    case PIDX_DeviceDescription: value = DeviceDescription; return 1;
    case PIDX_DeviceName: value = DeviceName; return 1;
    case PIDX_ServiceObjectDescription: value = ServiceObjectDescription; return 1;
    default: return 0;
    }
}

void MOposBaseSO::validateEntry(unsigned long flags)
{
    ResultCode = 0;
    ResultCodeExtended = 0;
    if (!opened)
        throw new MOposException(101, "Not open");
    if ((flags & 1) && !Claimed) {
        if (isClaimable() == 0)
            throw new MOposException(103, "Not claimed; claimed by another");
        throw new MOposException(103, "Not claimed but claimable");
    }
    if ((flags & 2) && !DeviceEnabled)
        throw new MOposException(105, "Not enabled");
}

void MOposBaseSO::ReadTraceConfig(const MConfigData& config, std::wstring& name)
{
    MTrace* t = tracer.ptr();
    if (!t)
        return;

    // The configured folder is used as given: no separator is inserted.
    const std::wstring folder = config.data(L"InstallPath_DLL", L"");
    std::string modulePath;
    if (MLocale::narrow(folder.c_str(), -1, modulePath)) {
        modulePath += MPaths::get(MPaths::LoggingModule);
        t->LoadDll(modulePath);
    }

    const int level = config.data(L"TraceLevel", -1, kTraceNumberFlags);
    if (level == -1) {
        t->SetLevel(TLevel::OFF);
    } else {
        TLevel configured(level, nullptr);
        t->SetLevel(&configured);
    }
    const int maxSize = config.data(L"TraceMaxSize", -1, kTraceNumberFlags);
    if (maxSize >= 0)
        t->SetMaxFileSize(maxSize);
    const int maxDays = config.data(L"TraceMaxDays", -1, kTraceNumberFlags);
    if (maxDays >= 0)
        t->SetMaxDays(maxDays);
    config.data(L"TraceImmediate", L"F");

    std::wstring dir = config.data(L"TraceDir", L"");
    if (!dir.empty() && dir[dir.size() - 1] != L'/')
        dir += L'/';
    std::wstring file = config.data(L"TraceFile", L"");
    if (file.empty())
        file = L"default";
    const std::wstring traceName = dir + file + GetSOVersionString() + L"-";
    name += traceName;

    if (!dir.empty())
        t->Open(dir.c_str(), traceName.c_str());
    else
        t->Open(nullptr, traceName.c_str());
    t->TraceA(L"BaseCO.ReadTraceConfig", L"%ls", traceName.c_str());
}

void MOposBaseSO::attachTracerUser()
{
    MTrace* t = tracer.ptr();
    if (m_tracerUser.ptr() == t)
        return;
    if (m_tracerUser.IsSet())
        m_tracerUser->ReleaseUser();
    m_tracerUser = t;
    if (t)
        t->AddUser();
}

void MOposBaseSO::CloseTracer()
{
    if (m_tracerUser.IsSet()) {
        m_tracerUser->ReleaseUser();
        m_tracerUser.Release();
    } else if (tracer.IsSet() && tracer->Users() == 0) {
        // Never counted as a user: close unless another service still is one.
        tracer->Close();
    }
}

} // namespace mutil
