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
const int kAcquireRetryMs = 200;
const int kClaimAcquireMinMs = 2000;

const wchar_t* trueFalse(int v)
{
    return v ? L"True" : L"False";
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

OposDrawer::OposDrawer() : mutil::MOposServiceFrame(L"Drawer")
{
    FinalConstruct();
}

OposDrawer::~OposDrawer()
{
    FinalRelease();
}

long OposDrawer::FinalConstruct()
{
    return construct(kDrawerTraceKind, kDrawerTraceFolder, [] {
        ModelInitialization();
        MDevice::Initialize();
    });
}

void OposDrawer::FinalRelease()
{
    finalRelease(L"Drawer.FinalRelease", [this] {
        if (opened)
            closeSteps(L"Drawer.FinalRelease");
        shutdown();
    });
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

// --- open -------------------------------------------------------------------

long OposDrawer::OpenService(wchar_t* deviceClassArg, wchar_t* logicalDeviceNameArg, __EventStruct* events,
                             long* result, _XmlMap* pairs, int count)
{
    return openService(L"Drawer.OpenService", L"CashDrawer", L"QALVJavaPOSSO_CDClaim_", deviceClassArg,
                       logicalDeviceNameArg, events, result, pairs, count);
}

bool OposDrawer::useModel(const std::wstring& name)
{
    ModelInfoMap::const_iterator found = g_Models.find(name);
    if (found == g_Models.end() || !found->second)
        return false;
    model = found->second;
    return true;
}

void OposDrawer::configure()
{
    CapPowerReporting = model->capPowerReporting;
    ServiceObjectDescription = L"QALV CashDrawer Service";
    ServiceObjectVersion = 1014001;
    DeviceDescription = model->drawerDescription;
    DeviceName = model->drawerName;
    DrawerOpened = 0;
    enabling = 0;
    acquireCount = 0;
}

mutil::MMutex& OposDrawer::devicesLock()
{
    return MDevice::getDevicesLock();
}

void OposDrawer::joinDevice(std::wstring& ioType, std::wstring& ioPort)
{
    MDevice* joined = MDevice::createInstance(this, logicalDeviceName, &configData(), tracer.ptr());
    if (joined->drawer.load())
        throw new MOposException(104, "Device name's drawer already in use");
    joined->setDrawer(this);
    adoptDevice(joined, ioType, ioPort);
}

void OposDrawer::configureJoined()
{
    readDrawerKeys();
}

void OposDrawer::readDrawerKeys()
{
    static const wchar_t* const M = L"Drawer.OpenService";
    mutil::MTrace* t = tracer.ptr();
    mutil::MRegistry registry;

    Drawer = readIntKey(configData(), registry, t, M, L"Drawer", 1, 1, 2);
    PulseOnTime = readIntKey(configData(), registry, t, M, L"PulseOnTime", 200, 1, 500);
    PulseOffTime = readIntKey(configData(), registry, t, M, L"PulseOffTime", 200, 1, 500);

    const std::wstring pin = configData().data(L"OpenIfPinHigh", L"False");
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
    leaveDevice(L"Drawer.shutDown", [this](MDevice* leaving) { leaving->detach(this); });
}

// --- claim, release, enable ---------------------------------------------------

long OposDrawer::ClaimDevice(long timeout, long* result)
{
    static const wchar_t* const M = L"Drawer.ClaimDevice";
    if (mutil::MTrace* t = tracer.ptr())
        t->TraceA(M, L"+Timeout %d", static_cast<int>(timeout));
    return runOperation(M, result, [&] {
        validateEntry(0);
        const bool newly = claim(M, timeout, [this](long wait) {
            acquireDevice(static_cast<int>(wait <= kClaimAcquireMinMs ? kClaimAcquireMinMs : wait), 0);
        });
        if (!newly)
            return;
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
    tracingExit(t, M, [&] {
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
            forgetReportedStates();
            eventManager.UpdateEventState(mutil::MOposEventManager::condNotAcquired, 0);
        }
    });
}

void OposDrawer::forgetReportedStates()
{
    std::lock_guard<std::mutex> state(statusLock);
    lastDrawerState = -1;
    lastPowerState = -1;
    lastReportedPowerState = -1;
    lastOffline = -1;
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
        releaseClaim();
    });
}

void OposDrawer::setDeviceEnabled(int enable)
{
    static const wchar_t* const M = L"Drawer.setDeviceEnabled";
    mutil::MTrace* t = tracer.ptr();
    if (t)
        t->TraceA(M, L"+Value %ls (was %ls)", trueFalse(enable), trueFalse(DeviceEnabled));
    tracingExit(t, M, [&] {
        if ((enable != 0) == (DeviceEnabled != 0)) {
            // nothing to do
        } else if (enable) {
            validateEntry(0);
            forgetReportedStates();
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
    });
}

// --- properties ---------------------------------------------------------------

long OposDrawer::GetPropertyNumber(long index, long* value)
{
    static const wchar_t* const M = L"Drawer.GetPropertyNumber";
    long v = 0;
    bool bad = false;
    const bool answered = reporting(M, [&] {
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
    });
    if (!answered)
        v = 0;
    quietly([&] {
        if (mutil::MTrace* t = tracer.ptr())
            t->TraceF(M, L"*Index %d%ls, number %d", static_cast<int>(index), bad ? L" (Bad)" : L"",
                      static_cast<int>(v));
    });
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
    quietly([&] {
        if (!getBasePropertyString(index, value)) {
            value = L"[Error]";
            bad = true;
        }
        if (mutil::MTrace* t = tracer.ptr())
            t->TraceF(M, L"*Index %d%ls, string <%ls>", static_cast<int>(index), bad ? L" (Bad)" : L"",
                      value.c_str());
    });
    if (text)
        *text = mallocCopy(value);
    return 0;
}

long OposDrawer::SetPropertyString(long index, wchar_t* text)
{
    static const wchar_t* const M = L"Drawer.SetPropertyString";
    quietly([&] {
        if (mutil::MTrace* t = tracer.ptr())
            t->TraceF(M, L"*Index %d (Bad), string <%ls>", static_cast<int>(index), text ? text : L"");
    });
    setRC(106, 0);
    return 0;
}

// --- close and the unsupported operations ---------------------------------------

void OposDrawer::closeSteps(const wchar_t* operation)
{
    reporting(operation, [this] {
        eventManager.Stop();
        if (Claimed) {
            long rc = 0;
            ReleaseDevice(&rc);
        }
        if (DeviceEnabled)
            setDeviceEnabled(0);
        CloseTracer();
    });
    opened = 0;
}

long OposDrawer::Close(long* result)
{
    static const wchar_t* const M = L"Drawer.Close";
    return closeService(M, result, [this] {
        if (!opened)
            throw new MOposException(101, "Not open");
        closeSteps(M);
    });
}

long OposDrawer::DirectIO(long command, long*, wchar_t**, long* result)
{
    quietly([&] {
        if (mutil::MTrace* t = tracer.ptr())
            t->TraceA(L"Drawer.DirectIO", L"*Command %d not supported", static_cast<int>(command));
    });
    setRC(result, 106, 0);
    return 0;
}

long OposDrawer::COFreezeEvents(int freeze, long* result)
{
    quietly([&] {
        if (mutil::MTrace* t = tracer.ptr())
            t->TraceF(L"Drawer.COFreezeEvents", L"*%ls", trueFalse(freeze));
        eventManager.UpdateEventState(mutil::MOposEventManager::condCOFrozen, freeze != 0);
    });
    if (result)
        *result = 0;
    return 0;
}
