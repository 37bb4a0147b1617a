#include "MOposServiceFrame.h"

#include "MLocale.h"
#include "MMutex.h"
#include "MMutexLocker.h"
#include "MOposSupport.h"
#include "MRegistry.h"
#include "MSemg.h"
#include "MString.h"
#include "MTrace.h"
#include "TLevel.h"

namespace mutil {

namespace {

const wchar_t* const kRequired = L"~";

std::string narrowText(const std::wstring& text)
{
    std::string out;
    if (!MLocale::narrow(text.c_str(), static_cast<long>(text.size()), out))
        out.clear();
    return out;
}

} // namespace

MOposServiceFrame::MOposServiceFrame(const wchar_t* kind) : m_kind(kind) {}

MOposServiceFrame::~MOposServiceFrame()
{
    delete m_claimLock;
}

int MOposServiceFrame::isClaimable()
{
    if (!m_claimLock)
        return 0;
    if (m_claimLock->Lock(0) == 2) {
        m_claimLock->Unlock();
        return 1;
    }
    return 0;
}

void MOposServiceFrame::processAPIException(const wchar_t* method, std::exception* e)
{
    try {
        setRC(104, 0);
        MTrace* t = tracer.ptr();
        if (MException* me = dynamic_cast<MException*>(e)) {
            if (t)
                t->Trace(method, TLevel::WARNING, L"*MException: %s", me->what());
            if (MOposException* oe = dynamic_cast<MOposException*>(me))
                setRC(oe->GetErrorCode(), oe->GetErrorCodeExt());
            delete me;
        } else if (e) {
            if (t)
                t->Trace(method, TLevel::WARNING, L"*Exception: %s", e->what());
        } else if (t) {
            t->Trace(method, TLevel::WARNING, L"*Unknown exception");
        }
    } catch (MException* inner) {
        delete inner;
    } catch (...) {
    }
}

long MOposServiceFrame::leaveMethod(const wchar_t* method, long* result)
{
    if (result)
        *result = ResultCode;
    quietly([&] {
        if (MTrace* t = tracer.ptr())
            t->TraceA(method, L"-%ls", getECString(ResultCode, ResultCodeExtended).c_str());
    });
    return 0;
}

std::wstring MOposServiceFrame::getECString(int resultCode, int resultCodeExtended)
{
    return MOposSupport::getECString(nullptr, resultCode, resultCodeExtended);
}

void MOposServiceFrame::settleCheckHealthText(const std::wstring& failureText)
{
    if (!failureText.empty())
        CheckHealthText = failureText;
    if (CheckHealthText.empty()) {
        if (ResultCode == 0)
            CheckHealthText = L"Successful";
        else
            CheckHealthText = L"Failed: " + getECString(ResultCode, ResultCodeExtended);
    }
}

void MOposServiceFrame::notSupported(const wchar_t* method, long* result)
{
    setRC(result, 106, 0);
    quietly([&] {
        std::wstring name = m_kind;
        name += L'.';
        name += method;
        if (MTrace* t = tracer.ptr())
            t->TraceA(name.c_str(), L"*Method not supported");
    });
}

long MOposServiceFrame::GetOpenResult(long* openResult)
{
    quietly([&] {
        std::wstring name = m_kind;
        name += L".GetOpenResult";
        if (MTrace* t = tracer.ptr())
            t->TraceA(name.c_str(), L"*%d", OpenResult.load());
    });
    if (openResult)
        *openResult = OpenResult;
    return 0;
}

long MOposServiceFrame::UpdateFirmware(wchar_t*, long* result)
{
    notSupported(L"UpdateFirmware", result);
    return 0;
}

long MOposServiceFrame::CompareFirmwareVersion(wchar_t*, long* comparisonResult, long* result)
{
    notSupported(L"CompareFirmwareVersion", result);
    if (comparisonResult)
        *comparisonResult = 5;
    return 0;
}

long MOposServiceFrame::UpdateStatistics(wchar_t*, long* result)
{
    notSupported(L"UpdateStatistics", result);
    return 0;
}

long MOposServiceFrame::RetrieveStatistics(wchar_t** statistics, long* result)
{
    notSupported(L"RetrieveStatistics", result);
    if (statistics)
        *statistics = nullptr;
    return 0;
}

long MOposServiceFrame::ResetStatistics(wchar_t*, long* result)
{
    notSupported(L"ResetStatistics", result);
    return 0;
}

long MOposServiceFrame::openService(const wchar_t* method, const wchar_t* serviceClass, const wchar_t* claimPrefix,
                                    wchar_t* deviceClassArg, wchar_t* logicalDeviceNameArg, __EventStruct* events,
                                    long* result, _XmlMap* pairs, int count)
{
    OpenResult = 306;
    bool eventsStarted = false;
    bool refused = false;

    reporting(method, [&] {
        if (!deviceClassArg || !logicalDeviceNameArg || !events || !result)
            throw new MOposException(106, "App passed NULL pointer");

        // Checked before anything is copied, so an open service keeps its
        // names.
        if (opened) {
            setRC(result, 106);
            refused = true;
            return;
        }
        deviceClass = deviceClassArg;
        logicalDeviceName = logicalDeviceNameArg;
        if (deviceClass != serviceClass) {
            setRC(result, 106);
            refused = true;
            return;
        }

        MRegistry registry;
        registry.setDeviceName(logicalDeviceNameArg);
        if (!m_config.read(&registry, pairs, count)) {
            OpenResult = 403;
            throw new MOposException(104, "Xml access error");
        }

        std::wstring traceName;
        ReadTraceConfig(m_config, traceName);

        m_modelName = m_config.data(L"Model", kRequired);
        if (MTrace* t = tracer.ptr())
            t->TraceN(method, L" Model <%ls>", m_modelName.c_str());
        if (!useModel(m_modelName)) {
            OpenResult = 403;
            throw new MOposException(104, "Model <%s> is invalid", narrowText(m_modelName).c_str());
        }
        configure();
        eventStruct = events;

        MMutexLocker devices(devicesLock());
        std::wstring ioType;
        std::wstring ioPort;
        joinDevice(ioType, ioPort);

        delete m_claimLock;
        m_claimLock = nullptr;
        std::wstring lockName;
        MFormat(lockName, L"%ls%ls#%ls", claimPrefix, ioType.c_str(), ioPort.c_str());
        m_claimLock = new MSemg(lockName.c_str());

        eventManager.Start(this);
        eventsStarted = true;

        configureJoined();

        opened = 1;
        OpenResult = 0;
        State = 2;
        ResultCode = 0;
        ResultCodeExtended = 0;
    });
    if (refused)
        return 0;

    if (!opened) {
        quietly([&] {
            // A failed open leaves nothing running.
            if (eventsStarted)
                eventManager.Stop();
            shutdown();
        });
    }
    return leaveMethod(method, result);
}

bool MOposServiceFrame::claim(const wchar_t* method, long timeout, const std::function<void(long)>& acquire)
{
    if (timeout < 0 && timeout != -1)
        throw new MOposException(106, "Illegal timeout");
    m_claimTimedOut = 0;
    MTrace* t = tracer.ptr();
    if (Claimed) {
        if (t)
            t->TraceN(method, L" Already claimed");
        return false;
    }
    if (!m_claimLock || m_claimLock->Lock(static_cast<unsigned long>(timeout)) != 2) {
        m_claimTimedOut = 1;
        throw new MOposException(112, "Failed with timeout");
    }
    if (t)
        t->TraceN(method, L" Newly claimed");
    try {
        acquire(timeout);
    } catch (...) {
        m_claimLock->Unlock();
        throw;
    }
    return true;
}

void MOposServiceFrame::releaseClaim()
{
    Claimed = 0;
    if (m_claimLock)
        m_claimLock->Unlock();
    setRC(0);
}

long MOposServiceFrame::closeService(const wchar_t* method, long* result, const std::function<void()>& steps)
{
    if (MTrace* t = tracer.ptr())
        t->TraceA(method, L"+");
    reporting(method, steps);
    quietly([this] { shutdown(); });
    // Close reports success in every case; failures show in the trace.
    setRC(result, 0);
    return leaveMethod(method, result);
}

void MOposServiceFrame::leaveDevice(const wchar_t* method, const std::function<void(MDevice*)>& detach)
{
    MTrace* t = tracer.ptr();
    if (t)
        t->TraceN(method, L"+");
    if (device) {
        // The last service to leave disposes of the device, which can take
        // seconds against a printer gone quiet; no devices lock is held.
        MDevice* leaving = device;
        device = nullptr;
        if (t)
            t->TraceF(method, L"Detaching from device instance");
        detach(leaving);
    }
    if (t)
        t->TraceN(method, L"-");
}

long MOposServiceFrame::construct(int traceKind, const wchar_t* traceFolder, const std::function<void()>& initialise)
{
    long rc = 106;
    quietly([&] {
        initialise();
        tracer = new MTrace(traceKind, traceFolder);
        rc = 0;
    });
    return rc;
}

void MOposServiceFrame::finalRelease(const wchar_t* method, const std::function<void()>& closing)
{
    quietly([&] {
        if (MTrace* t = tracer.ptr())
            t->TraceA(method, L"*Shutting down QALV Service Object");
        closing();
        // Delivered events refer to this object: no delivery past here. A
        // close from inside a callback only asked the delivery thread to end.
        if (!eventManager.GetEventState(MOposEventManager::condStopping))
            eventManager.Stop();
        else
            eventManager.JoinThread();
        delete m_claimLock;
        m_claimLock = nullptr;
        tracer.Release();
    });
}

} // namespace mutil
