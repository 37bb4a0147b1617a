#pragma once

#include <exception>
#include <functional>
#include <string>

#include "MConfigData.h"
#include "MException.h"
#include "MForcedUnwind.h"
#include "MOposBaseSO.h"
#include "MOposException.h"

namespace mutil {

class MMutex;
class MSemg;

// The frame both device services run in: the ladders of open, claim,
// release and close with the service's own steps as hooks, the catch
// ladder that turns whatever a step throws into the result codes (the
// library throws its exceptions made with new), the exit of every method,
// the claim lock, the configuration the open reads, and the methods
// neither service supports. The shared device and the model catalogue are
// the services' business: the frame reaches them only through the hooks.
class MOposServiceFrame : public MOposBaseSO {
public:
    // kind names the service in the trace: "Printer" or "Drawer".
    explicit MOposServiceFrame(const wchar_t* kind);
    ~MOposServiceFrame() override;

    // Whether the claim lock is free; 0 before an open made it.
    int isClaimable() override;

    // Turns a caught failure into the result codes; deletes a library
    // exception, which its thrower made on the heap. e may be null.
    void processAPIException(const wchar_t* method, std::exception* e);
    // The result stored through the pointer (when there is one), the exit
    // trace with the result text; 0.
    long leaveMethod(const wchar_t* method, long* result);
    // The result text of the trace; a service names its own codes.
    virtual std::wstring getECString(int resultCode, int resultCodeExtended);
    // 106 and "Method not supported" in the trace.
    void notSupported(const wchar_t* method, long* result);

    long GetOpenResult(long* openResult);
    long UpdateFirmware(wchar_t* fileName, long* result);
    long CompareFirmwareVersion(wchar_t* fileName, long* comparisonResult, long* result);
    long UpdateStatistics(wchar_t* statistics, long* result);
    long RetrieveStatistics(wchar_t** statistics, long* result);
    long ResetStatistics(wchar_t* statistics, long* result);

    const MConfigData& configData() const { return m_config; }
    const std::wstring& modelName() const { return m_modelName; }
    // Owned; null before an open.
    MSemg* claimLock() const { return m_claimLock; }
    // The last claim gave up waiting for the claim lock.
    bool claimTimedOut() const { return m_claimTimedOut != 0; }

    // Leaves the shared device; the open's failure, the close and the
    // destruction run it.
    virtual void shutdown() = 0;

protected:
    MConfigData& configData() { return m_config; }

    // Runs body and turns its failure, however it was thrown, into the
    // result codes: false when it failed. A thread the host ends passes
    // through.
    template <class Body>
    UPOS_PASSES_FORCED_UNWIND bool reporting(const wchar_t* method, Body&& body);
    // Runs body and drops its failure.
    template <class Body>
    UPOS_PASSES_FORCED_UNWIND static void quietly(Body&& body);
    // A method: a null result pointer refused with 106, the body, its
    // failure as result codes, then the exit.
    template <class Body>
    long runOperation(const wchar_t* method, long* result, Body&& body);
    // A health check's body. The text of a failure that is no library
    // exception goes into failureText, for CheckHealthText; the failure
    // passes on.
    template <class Body>
    static void keepingFailureText(std::wstring& failureText, Body&& body);
    // CheckHealthText once a health check ran: the kept failure text when
    // there is one; else, unless the check wrote it, "Successful" or
    // "Failed: " with the result text.
    void settleCheckHealthText(const std::wstring& failureText);
    // Body between the entry trace the caller wrote and an exit trace: "-",
    // or "-" with the text of the library exception, which passes on.
    template <class Body>
    static void tracingExit(MTrace* t, const wchar_t* method, Body&& body);

    // The steps of an open a service supplies, in the order they run. The
    // model the configuration names; false when none is registered.
    virtual bool useModel(const std::wstring& name) = 0;
    // The service's options and properties, before it joins its device.
    virtual void configure() = 0;
    // Guards the table of shared devices while a service joins one.
    virtual MMutex& devicesLock() = 0;
    // Creates or joins the shared device of the logical device name;
    // ioType and ioPort name its transport for the claim lock. Throws when
    // the device already has a service of this kind.
    virtual void joinDevice(std::wstring& ioType, std::wstring& ioPort) = 0;
    // What the service reads once its events run.
    virtual void configureJoined() = 0;
    // The device a service joined becomes its own: its tracer is shared,
    // and ioType and ioPort name its transport. Device is the shared device
    // class, which the frame knows only by name.
    template <class Device>
    void adoptDevice(Device* joined, std::wstring& ioType, std::wstring& ioPort);

    // Open: the arguments checked, the configuration read (403 when there
    // is none or its model is unknown), the device joined, the claim lock
    // (named claimPrefix, the I/O type, '#' and the port) made and the
    // events started under the devices lock. An open service, or another
    // device class than serviceClass, is refused with 106 at once. A
    // failed open leaves nothing running.
    long openService(const wchar_t* method, const wchar_t* serviceClass, const wchar_t* claimPrefix,
                     wchar_t* deviceClass, wchar_t* logicalDeviceName, __EventStruct* events, long* result,
                     _XmlMap* pairs, int count);
    // Claim, inside a method: the time-out checked, nothing more when
    // already claimed (false), otherwise the claim lock taken within the
    // time-out (112) and acquire run, which gives the lock back when it
    // fails: true.
    bool claim(const wchar_t* method, long timeout, const std::function<void(long)>& acquire);
    // Claimed no more, the claim lock given back; result 0.
    void releaseClaim();
    // Close: entry trace, steps (their failure traced), the device left;
    // the result is 0 whatever happened.
    long closeService(const wchar_t* method, long* result, const std::function<void()>& steps);
    // The shared device left and forgotten; detach runs without a lock.
    void leaveDevice(const wchar_t* method, const std::function<void(MDevice*)>& detach);
    // Construction: initialise, then a tracer of the kind and folder; 0 or
    // 106.
    long construct(int traceKind, const wchar_t* traceFolder, const std::function<void()>& initialise);
    // Destruction: closing (the service's close of an open service), the
    // event delivery ended, the claim lock and the tracer let go.
    void finalRelease(const wchar_t* method, const std::function<void()>& closing);

private:
    const wchar_t* m_kind;
    MConfigData m_config;
    std::wstring m_modelName;
    MSemg* m_claimLock = nullptr;
    int m_claimTimedOut = 0;
};

template <class Body>
UPOS_PASSES_FORCED_UNWIND bool MOposServiceFrame::reporting(const wchar_t* method, Body&& body)
{
    try {
        body();
        return true;
    } catch (MException* e) {
        processAPIException(method, e);
    } catch (std::exception* e) {
        // A library exception is deleted by processAPIException.
        const bool library = dynamic_cast<MException*>(e) != nullptr;
        processAPIException(method, e);
        if (!library)
            delete e;
    } catch (std::exception& e) {
        processAPIException(method, &e);
    } catch (abi::__forced_unwind&) {
        throw;  // the host ends this thread
    } catch (...) {
        processAPIException(method, nullptr);
    }
    return false;
}

template <class Body>
UPOS_PASSES_FORCED_UNWIND void MOposServiceFrame::quietly(Body&& body)
{
    try {
        body();
    } catch (MException* e) {
        delete e;
    } catch (std::exception* e) {
        delete e;
    } catch (abi::__forced_unwind&) {
        throw;
    } catch (...) {
    }
}

template <class Body>
long MOposServiceFrame::runOperation(const wchar_t* method, long* result, Body&& body)
{
    reporting(method, [&] {
        if (!result)
            throw new MOposException(106, "App passed NULL pointer");
        body();
    });
    return leaveMethod(method, result);
}

template <class Body>
void MOposServiceFrame::keepingFailureText(std::wstring& failureText, Body&& body)
{
    try {
        body();
    } catch (MException*) {
        throw;
    } catch (std::exception& e) {
        const std::string what = e.what();
        failureText.assign(what.begin(), what.end());
        throw;
    }
}

template <class Body>
void MOposServiceFrame::tracingExit(MTrace* t, const wchar_t* method, Body&& body)
{
    try {
        body();
    } catch (MException* e) {
        if (t)
            t->TraceA(method, L"-%s", e->what());
        throw;
    }
    if (t)
        t->TraceA(method, L"-");
}

template <class Device>
void MOposServiceFrame::adoptDevice(Device* joined, std::wstring& ioType, std::wstring& ioPort)
{
    device = joined;
    if (MTrace* shared = joined->getTracer())
        tracer = shared;
    auto* io = joined->getIO();
    ioType = io ? io->getIOType() : std::wstring();
    ioPort = io ? io->getIOPort() : std::wstring();
}

} // namespace mutil
