// The drawer service's life: construction, open with its configuration
// keys, claim, enable, properties, close and leaving the shared device.
#include "OposDrawer.h"

#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <cwctype>

#include "MDevice.h"
#include "MIO.h"
#include "MLocale.h"
#include "MMutexLocker.h"
#include "MOposSupport.h"
#include "MRegistry.h"
#include "MString.h"
#include "MTimer.h"
#include "MTrace.h"
#include "ModelInfo.h"
#include "ModelRegistry.h"
#include "TLevel.h"

using mutil::MException;
using mutil::MOposException;
using mutil::TLevel;

namespace {

const int kDrawerTraceKind = 1;
const wchar_t* const kDrawerTraceFolder = L"Cashlog/";
const wchar_t* const kRequired = L"~";
const int kAcquireRetryMs = 200;
const int kClaimAcquireMinMs = 2000;

const wchar_t* trueFalse(int v)
{
    return v ? L"True" : L"False";
}

std::string narrowText(const std::wstring& text)
{
    std::string out;
    if (!mutil::MLocale::narrow(text.c_str(), static_cast<long>(text.size()), out))
        out.clear();
    return out;
}

wchar_t* mallocCopy(const std::wstring& text)
{
    wchar_t* copy = static_cast<wchar_t*>(std::malloc((text.size() + 1) * sizeof(wchar_t)));
    if (copy)
        std::wmemcpy(copy, text.c_str(), text.size() + 1);
    return copy;
}

// A value outside [low, high] is traced and replaced by the default; the
// value kept is written back either way.
int readIntKey(mutil::MConfigData& config, mutil::MRegistry& registry, mutil::MTrace* t, const wchar_t* method,
               const wchar_t* key, int fallback, int low, int high)
{
    int value = config.data(key, fallback, mutil::MCONVERT_HEXPREFIX);
    if (value < low || value > high) {
        if (t)
            t->TraceA(method, L" Invalid '%ls' value %d; set default of %d", key, value, fallback);
        value = fallback;
    }
    registry.Write(key, value, L"%d");
    return value;
}

} // namespace

OposDrawer::OposDrawer()
{
    FinalConstruct();
}

OposDrawer::~OposDrawer()
{
    FinalRelease();
}

long OposDrawer::FinalConstruct()
{
    try {
        ModelInitialization();
        MDevice::Initialize();
        tracer = new mutil::MTrace(kDrawerTraceKind, kDrawerTraceFolder);
        return 0;
    } catch (MException* e) {
        delete e;
    } catch (...) {
    }
    return 106;
}

void OposDrawer::FinalRelease()
{
    try {
        if (mutil::MTrace* t = tracer.ptr())
            t->TraceA(L"Drawer.FinalRelease", L"*Shutting down QALV Service Object");
        if (opened)
            closeSteps(L"Drawer.FinalRelease");
        shutdown();
        // Delivered events refer to this object: no delivery past here. A close
        // from inside a callback only asked the delivery thread to end.
        if (!eventManager.GetEventState(mutil::MOposEventManager::condStopping))
            eventManager.Stop();
        else
            eventManager.JoinThread();
        delete claimSemaphore;
        claimSemaphore = nullptr;
        tracer.Release();
    } catch (MException* e) {
        delete e;
    } catch (...) {
    }
}

// --- frame ------------------------------------------------------------------

void OposDrawer::processAPIException(const wchar_t* operation, std::exception* failure)
{
    try {
        setRC(104, 0);
        mutil::MTrace* t = tracer.ptr();
        if (MException* me = dynamic_cast<MException*>(failure)) {
            if (t)
                t->Trace(operation, TLevel::WARNING, L"*MException: %s", me->what());
            if (MOposException* oe = dynamic_cast<MOposException*>(me))
                setRC(oe->GetErrorCode(), oe->GetErrorCodeExt());
            delete me;
        } else if (failure) {
            if (t)
                t->Trace(operation, TLevel::WARNING, L"*Exception: %s", failure->what());
        } else if (t) {
            t->Trace(operation, TLevel::WARNING, L"*Unknown exception");
        }
    } catch (MException* inner) {
        delete inner;
    } catch (...) {
    }
}

long OposDrawer::leaveOperation(const wchar_t* operation, long* result)
{
    if (result)
        *result = ResultCode;
    try {
        if (mutil::MTrace* t = tracer.ptr())
            t->TraceA(operation, L"-%ls", getECString(ResultCode, ResultCodeExtended).c_str());
    } catch (MException* e) {
        delete e;
    } catch (...) {
    }
    return 0;
}

std::wstring OposDrawer::getECString(int code, int extended)
{
    return mutil::MOposSupport::getECString(nullptr, code, extended);
}

std::wstring OposDrawer::getSUEString(int value)
{
    const wchar_t* name = nullptr;
    if (value == 1)
        name = L"CASH_SUE_DRAWEROPEN";
    else if (value == 0)
        name = L"CASH_SUE_DRAWERCLOSED";
    return mutil::MOposSupport::getSUEString(name, value);
}

void OposDrawer::notSupported(const wchar_t* method, long* result)
{
    setRC(result, 106, 0);
    try {
        std::wstring name = L"Drawer.";
        name += method;
        if (mutil::MTrace* t = tracer.ptr())
            t->TraceA(name.c_str(), L"*Method not supported");
    } catch (MException* e) {
        delete e;
    } catch (...) {
    }
}

int OposDrawer::isClaimable()
{
    if (!claimSemaphore)
        return 0;
    if (claimSemaphore->Lock(0) == 2) {
        claimSemaphore->Unlock();
        return 1;
    }
    return 0;
}

// --- open -------------------------------------------------------------------

long OposDrawer::OpenService(wchar_t* deviceClassArg, wchar_t* logicalDeviceNameArg, __EventStruct* events,
                             long* result, _XmlMap* pairs, int count)
{
    static const wchar_t* const M = L"Drawer.OpenService";
    OpenResult = 306;
    bool eventsStarted = false;

    try {
        if (!deviceClassArg || !logicalDeviceNameArg || !events || !result)
            throw new MOposException(106, "App passed NULL pointer");

        deviceClass = deviceClassArg;
        logicalDeviceName = logicalDeviceNameArg;
        if (opened) {
            setRC(result, 106);
            return 0;
        }
        if (deviceClass != L"CashDrawer") {
            setRC(result, 106);
            return 0;
        }

        mutil::MRegistry registry;
        registry.setDeviceName(logicalDeviceNameArg);
        if (!config.read(&registry, pairs, count)) {
            OpenResult = 403;
            throw new MOposException(104, "Xml access error");
        }

        std::wstring traceName;
        ReadTraceConfig(config, traceName);

        modelName = config.data(L"Model", kRequired);
        if (mutil::MTrace* t = tracer.ptr())
            t->TraceN(M, L" Model <%ls>", modelName.c_str());
        ModelInfoMap::const_iterator found = g_Models.find(modelName);
        if (found == g_Models.end() || !found->second) {
            OpenResult = 403;
            throw new MOposException(104, "Model <%s> is invalid", narrowText(modelName).c_str());
        }
        model = found->second;

        CapPowerReporting = model->capPowerReporting;
        ServiceObjectDescription = L"QALV CashDrawer Service";
        ServiceObjectVersion = 1014001;
        DeviceDescription = model->drawerDescription;
        DeviceName = model->drawerName;
        DrawerOpened = 0;
        enabling = 0;
        acquireCount = 0;
        eventStruct = events;

        mutil::MMutexLocker devices(MDevice::getDevicesLock());

        device = MDevice::createInstance(this, logicalDeviceName, &config, tracer.ptr());
        if (device->drawer.load()) {
            // Someone else's: not ours to detach at the shutdown below.
            device = nullptr;
            throw new MOposException(104, "Device name's drawer already in use");
        }
        device->setDrawer(this);
        if (mutil::MTrace* shared = device->getTracer())
            tracer = shared;

        delete claimSemaphore;
        claimSemaphore = nullptr;
        std::wstring lockName;
        MIO* io = device->getIO();
        mutil::MFormat(lockName, L"QALVJavaPOSSO_CDClaim_%ls#%ls", io ? io->getIOType().c_str() : L"",
                       io ? io->getIOPort().c_str() : L"");
        claimSemaphore = new mutil::MSemg(lockName.c_str());

        eventManager.Start(this);
        eventsStarted = true;

        readDrawerKeys();

        opened = 1;
        OpenResult = 0;
        State = 2;
        ResultCode = 0;
        ResultCodeExtended = 0;
    } catch (MException* e) {
        processAPIException(M, e);
    } catch (std::exception* e) {
        processAPIException(M, e);
        delete e;
    } catch (std::exception& e) {
        processAPIException(M, &e);
    } catch (...) {
        processAPIException(M, nullptr);
    }

    if (!opened) {
        try {
            // A failed open leaves nothing running.
            if (eventsStarted)
                eventManager.Stop();
            shutdown();
        } catch (MException* e) {
            delete e;
        } catch (...) {
        }
    }
    return leaveOperation(M, result);
}

void OposDrawer::readDrawerKeys()
{
    static const wchar_t* const M = L"Drawer.OpenService";
    mutil::MTrace* t = tracer.ptr();
    mutil::MRegistry registry;

    Drawer = readIntKey(config, registry, t, M, L"Drawer", 1, 1, 2);
    PulseOnTime = readIntKey(config, registry, t, M, L"PulseOnTime", 200, 1, 500);
    PulseOffTime = readIntKey(config, registry, t, M, L"PulseOffTime", 200, 1, 500);

    const std::wstring pin = config.data(L"OpenIfPinHigh", L"False");
    const wchar_t first = pin.empty() ? L' ' : static_cast<wchar_t>(std::towupper(static_cast<wint_t>(pin[0])));
    if (first == L'T') {
        OpenIfPinHigh = 1;
    } else {
        OpenIfPinHigh = 0;
        if (first != L'F' && t)
            t->TraceA(M, L" Invalid 'OpenIfPinHigh' value %lc; set default of False", static_cast<wint_t>(first));
    }
    registry.Write(L"OpenIfPinHigh", std::wstring(trueFalse(OpenIfPinHigh)));

    if (t)
        t->TraceA(M, L" Configuration values: Drawer %d, PulseOnTime %d ms, PulseOffTime %d ms, OpenIfPinHigh %ls",
                  Drawer, PulseOnTime, PulseOffTime, trueFalse(OpenIfPinHigh));
}

void OposDrawer::shutdown()
{
    static const wchar_t* const M = L"Drawer.shutDown";
    mutil::MTrace* t = tracer.ptr();
    if (t)
        t->TraceN(M, L"+");
    if (device) {
        // The last service to leave disposes of the device, which can take
        // seconds against a printer gone quiet; no devices lock is held.
        MDevice* leaving = device;
        device = nullptr;
        if (t)
            t->TraceF(M, L"Detaching from device instance");
        leaving->detach(this);
    }
    if (t)
        t->TraceN(M, L"-");
}

// --- claim, release, enable ---------------------------------------------------

long OposDrawer::ClaimDevice(long timeout, long* result)
{
    static const wchar_t* const M = L"Drawer.ClaimDevice";
    if (mutil::MTrace* t = tracer.ptr())
        t->TraceA(M, L"+Timeout %d", static_cast<int>(timeout));
    return runOperation(M, result, [&] {
        validateEntry(0);
        if (timeout < 0 && timeout != -1)
            throw new MOposException(106, "Illegal timeout");
        mutil::MTrace* t = tracer.ptr();
        if (Claimed) {
            if (t)
                t->TraceN(M, L" Already claimed");
            return;
        }
        if (!claimSemaphore || claimSemaphore->Lock(static_cast<unsigned long>(timeout)) != 2)
            throw new MOposException(112, "Failed with timeout");
        long acquireTimeout = timeout;
        if (acquireTimeout <= kClaimAcquireMinMs)
            acquireTimeout = kClaimAcquireMinMs;
        if (t)
            t->TraceN(M, L" Newly claimed");
        try {
            acquireDevice(static_cast<int>(acquireTimeout), 0);
        } catch (...) {
            claimSemaphore->Unlock();
            throw;
        }
        Claimed = 1;
        setRC(0);
    });
}

void OposDrawer::acquireDevice(int timeout, int poll)
{
    static const wchar_t* const M = L"Drawer.acquireDevice";
    mutil::MTrace* t = tracer.ptr();
    if (t)
        t->TraceA(M, L"+Timeout %d", timeout);
    std::lock_guard<std::mutex> hold(holdLock);
    try {
        if (acquireCount > 0) {
            if (t)
                t->TraceA(M, L" Already acquired; count now %d", acquireCount.load() + 1);
            device->acquireDevice(poll);
            ++acquireCount;
        } else {
            if (t)
                t->TraceA(M, L" Try to acquire the device");
            mutil::MTimer timer;
            timer.Start();
            for (;;) {
                try {
                    device->acquireDevice(poll);
                    break;
                } catch (MOposException* e) {
                    if (e->GetErrorCode() != 102)
                        throw;
                    delete e;
                }
                if (timer.ElapsedTime() >= static_cast<unsigned long>(timeout))
                    throw new MOposException(112, "Failed with timeout");
                mutil::MTimer::Sleep(kAcquireRetryMs);
            }
            acquireCount = 1;
            {
                std::lock_guard<std::mutex> state(statusLock);
                lastDrawerState = -1;
                lastPowerState = -1;
                lastReportedPowerState = -1;
                lastOffline = -1;
            }
            eventManager.UpdateEventState(mutil::MOposEventManager::condNotAcquired, 0);
        }
    } catch (MException* e) {
        if (t)
            t->TraceA(M, L"-%s", e->what());
        throw;
    }
    if (t)
        t->TraceA(M, L"-");
}

void OposDrawer::relinquishDevice(int poll)
{
    static const wchar_t* const M = L"Drawer.relinquishDevice";
    mutil::MTrace* t = tracer.ptr();
    std::lock_guard<std::mutex> hold(holdLock);
    if (t)
        t->TraceA(M, L"+Acquire count was %d", acquireCount.load());
    if (acquireCount > 0) {
        if (--acquireCount == 0) {
            if (t)
                t->TraceA(M, L"Relinquishing device");
            eventManager.UpdateEventState(mutil::MOposEventManager::condNotAcquired, 1);
        }
        if (device)
            device->relinquishDevice(poll);
    }
    if (t)
        t->TraceA(M, L"-");
}

long OposDrawer::ReleaseDevice(long* result)
{
    static const wchar_t* const M = L"Drawer.release";
    if (mutil::MTrace* t = tracer.ptr())
        t->TraceA(M, L"+");
    return runOperation(M, result, [&] {
        validateEntry(1);
        relinquishDevice(0);
        Claimed = 0;
        if (claimSemaphore)
            claimSemaphore->Unlock();
        setRC(0);
    });
}

void OposDrawer::setDeviceEnabled(int enable)
{
    static const wchar_t* const M = L"Drawer.setDeviceEnabled";
    mutil::MTrace* t = tracer.ptr();
    if (t)
        t->TraceA(M, L"+Value %ls (was %ls)", trueFalse(enable), trueFalse(DeviceEnabled));
    try {
        if ((enable != 0) == (DeviceEnabled != 0)) {
            // nothing to do
        } else if (enable) {
            validateEntry(0);
            {
                std::lock_guard<std::mutex> state(statusLock);
                lastDrawerState = -1;
                lastPowerState = -1;
                lastReportedPowerState = -1;
                lastOffline = -1;
            }
            acquireDevice(2000, 1);
            enabling = 1;
            try {
                device->initializePrinter(1);
            } catch (...) {
                enabling = 0;
                relinquishDevice(1);
                throw;
            }
            // Enabled before the enabling mark drops, so no word falls between.
            DeviceEnabled = 1;
            enabling = 0;
        } else {
            validateEntry(2);
            relinquishDevice(1);
            DeviceEnabled = 0;
            PowerState = 2000;
        }
    } catch (MException* e) {
        if (t)
            t->TraceA(M, L"-%s", e->what());
        throw;
    }
    if (t)
        t->TraceA(M, L"-");
}

// --- properties ---------------------------------------------------------------

long OposDrawer::GetPropertyNumber(long index, long* value)
{
    static const wchar_t* const M = L"Drawer.GetPropertyNumber";
    long v = 0;
    bool bad = false;
    try {
        if (index != PIDX_ResultCode && index != PIDX_ResultCodeExtended)
            setRC(0L, 0L);
        if (getBasePropertyNumber(index, v)) {
            // answered by the base
        } else if (index == 1501 || index == 1502) {
            if (!model)
                throw new MOposException(101, "Not open");
            v = index == 1501 ? model->capStatus : model->capStatusMultiDrawerDetect;
        } else if (index == 1001) {
            validateEntry(2);
            v = DrawerOpened;
        } else {
            bad = true;
        }
    } catch (MException* e) {
        v = 0;
        processAPIException(M, e);
    } catch (...) {
        v = 0;
        processAPIException(M, nullptr);
    }
    try {
        if (mutil::MTrace* t = tracer.ptr())
            t->TraceF(M, L"*Index %d%ls, number %d", static_cast<int>(index), bad ? L" (Bad)" : L"",
                      static_cast<int>(v));
    } catch (...) {
    }
    if (value)
        *value = v;
    return 0;
}

long OposDrawer::SetPropertyNumber(long index, long value)
{
    static const wchar_t* const M = L"Drawer.SetPropertyNumber";
    if (mutil::MTrace* t = tracer.ptr())
        t->TraceA(M, L"+Index %d, number %d", static_cast<int>(index), static_cast<int>(value));
    long unused = 0;
    return runOperation(M, &unused, [&] {
        setRC(0L, 0L);
        validateEntry(0);
        if (setBasePropertyNumber(index, value))
            return;
        if (index == PIDX_DeviceEnabled)
            setDeviceEnabled(value != 0 ? 1 : 0);
        else
            throw new MOposException(106, "Invalid index, or property not supported");
    });
}

long OposDrawer::GetPropertyString(long index, wchar_t** text)
{
    static const wchar_t* const M = L"Drawer.GetPropertyString";
    std::wstring value;
    bool bad = false;
    try {
        if (!getBasePropertyString(index, value)) {
            value = L"[Error]";
            bad = true;
        }
        if (mutil::MTrace* t = tracer.ptr())
            t->TraceF(M, L"*Index %d%ls, string <%ls>", static_cast<int>(index), bad ? L" (Bad)" : L"",
                      value.c_str());
    } catch (MException* e) {
        delete e;
    } catch (...) {
    }
    if (text)
        *text = mallocCopy(value);
    return 0;
}

long OposDrawer::SetPropertyString(long index, wchar_t* text)
{
    static const wchar_t* const M = L"Drawer.SetPropertyString";
    try {
        if (mutil::MTrace* t = tracer.ptr())
            t->TraceF(M, L"*Index %d (Bad), string <%ls>", static_cast<int>(index), text ? text : L"");
    } catch (MException* e) {
        delete e;
    } catch (...) {
    }
    setRC(106, 0);
    return 0;
}

long OposDrawer::GetOpenResult(long* value)
{
    try {
        if (mutil::MTrace* t = tracer.ptr())
            t->TraceA(L"Drawer.GetOpenResult", L"*%d", OpenResult.load());
    } catch (MException* e) {
        delete e;
    } catch (...) {
    }
    if (value)
        *value = OpenResult;
    return 0;
}

// --- close and the unsupported operations ---------------------------------------

void OposDrawer::closeSteps(const wchar_t* operation)
{
    try {
        eventManager.Stop();
        if (Claimed) {
            long rc = 0;
            ReleaseDevice(&rc);
        }
        if (DeviceEnabled)
            setDeviceEnabled(0);
        CloseTracer();
    } catch (MException* e) {
        processAPIException(operation, e);
    } catch (std::exception& e) {
        processAPIException(operation, &e);
    } catch (...) {
        processAPIException(operation, nullptr);
    }
    opened = 0;
}

long OposDrawer::Close(long* result)
{
    static const wchar_t* const M = L"Drawer.Close";
    if (mutil::MTrace* t = tracer.ptr())
        t->TraceA(M, L"+");
    try {
        if (!opened)
            throw new MOposException(101, "Not open");
        closeSteps(M);
    } catch (MException* e) {
        processAPIException(M, e);
    } catch (...) {
        processAPIException(M, nullptr);
    }
    try {
        shutdown();
    } catch (MException* e) {
        delete e;
    } catch (...) {
    }
    // Close reports success in every case; failures show in the trace.
    setRC(0L, 0L);
    return leaveOperation(M, result);
}

long OposDrawer::DirectIO(long command, long*, wchar_t**, long* result)
{
    try {
        if (mutil::MTrace* t = tracer.ptr())
            t->TraceA(L"Drawer.DirectIO", L"*Command %d not supported", static_cast<int>(command));
    } catch (MException* e) {
        delete e;
    } catch (...) {
    }
    setRC(result, 106, 0);
    return 0;
}

long OposDrawer::UpdateFirmware(wchar_t*, long* result)
{
    notSupported(L"UpdateFirmware", result);
    return 0;
}

long OposDrawer::CompareFirmwareVersion(wchar_t*, long* comparison, long* result)
{
    notSupported(L"CompareFirmwareVersion", result);
    if (comparison)
        *comparison = 5;
    return 0;
}

long OposDrawer::UpdateStatistics(wchar_t*, long* result)
{
    notSupported(L"UpdateStatistics", result);
    return 0;
}

long OposDrawer::RetrieveStatistics(wchar_t** statistics, long* result)
{
    notSupported(L"RetrieveStatistics", result);
    if (statistics)
        *statistics = nullptr;
    return 0;
}

long OposDrawer::ResetStatistics(wchar_t*, long* result)
{
    notSupported(L"ResetStatistics", result);
    return 0;
}

long OposDrawer::COFreezeEvents(int freeze, long* result)
{
    try {
        if (mutil::MTrace* t = tracer.ptr())
            t->TraceF(L"Drawer.COFreezeEvents", L"*%ls", trueFalse(freeze));
        eventManager.UpdateEventState(mutil::MOposEventManager::condCOFrozen, freeze != 0);
    } catch (MException* e) {
        delete e;
    } catch (...) {
    }
    if (result)
        *result = 0;
    return 0;
}
