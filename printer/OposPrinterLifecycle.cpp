// Claim, release, enable and disable, clearing the output, and close.
#include "OposPrinter.h"

#include "MDevice.h"
#include "MIO.h"
#include "MMutexLocker.h"
#include "MString.h"
#include "MTrace.h"
#include "Model2ST.h"
#include "ModelInfo.h"
#include "StrTrueFalse.h"

using mutil::MException;
using mutil::MOposEventManager;
using mutil::MOposException;

namespace {

const unsigned long kOutputThreadStopMs = 5000;

} // namespace

long OposPrinter::ClaimDevice(long timeout, long* result)
{
    static const wchar_t* const M = L"Printer.ClaimDevice";
    if (mutil::MTrace* t = tracer.ptr())
        t->TraceA(M, L"+Timeout %d", static_cast<int>(timeout));
    return runMethod(M, result, 0, 0, false, [&] {
        if (!claim(M, timeout, [this](long) { device->acquireDevice(0); }))
            return;
        m_properties.useWholeLine();
        m_status.resetLastReported(true);
        Claimed = 1;
        eventManager.UpdateEventState(MOposEventManager::condNotAcquired, 0);
    });
}

long OposPrinter::ReleaseDevice(long* result)
{
    static const wchar_t* const M = L"Printer.ReleaseDevice";
    if (mutil::MTrace* t = tracer.ptr())
        t->TraceA(M, L"+");
    return runMethod(M, result, 1, 0, false, [&] {
        if (claimTimedOut())
            throw new MOposException(106, "claim by other app");
        eventManager.UpdateEventState(MOposEventManager::condNotAcquired, 1);

        long clearResult = 0;
        ClearOutput(&clearResult);
        quietly([this] { setDeviceEnabled(0); });

        mutil::MTrace* t = tracer.ptr();
        if (t)
            t->TraceN(M, L" Stopping async printer class...");
        m_output.stopThread(kOutputThreadStopMs);

        if (t)
            t->TraceN(M, L" Relinquishing device");
        device->relinquishDevice(0);
        releaseClaim();
    });
}

void OposPrinter::setDeviceEnabled(int enable)
{
    static const wchar_t* const M = L"Printer.setDeviceEnabled";
    mutil::MTrace* t = tracer.ptr();
    if (t)
        t->TraceA(M, L"+Value %ls (was %ls)", StrTrueFalse(enable), StrTrueFalse(DeviceEnabled));
    tracingExit(t, M, [&] {
        validateEntry(1, 0);
        if ((enable != 0) == (DeviceEnabled != 0)) {
            // already so
        } else if (enable) {
            m_status.resetLastReported(false);
            device->acquireDevice(1);
            m_status.setEnabling(1);
            MIO* port = device->getIO();
            try {
                const bool parallel =
                    port && mutil::EqualNoCase(port->getIOType(), L"Parallel");
                device->initializePrinter(parallel ? 0 : 1);
                // The printer may have forgotten its code page and spacing.
                m_printMode.setSettingsDirty(1);
                if (model()->use2ST)
                    m_printMode.kioskCommands().clear();
            } catch (...) {
                try {
                    device->relinquishDevice(1);
                } catch (MException* inner) {
                    delete inner;
                } catch (...) {
                }
                m_status.setEnabling(0);
                throw;
            }
            if (m_config.markFeedEnabled()) {
                mutil::MByteBuffer setup;
                model()->addPrintData(&setup, PDO_MARK_FEED, 0, nullptr);
                if (device->write(setup) != 0 && t)
                    t->TraceA(M, L"*Failed to initialize mark feed");
            }
            // Enabled before the enabling mark drops, so that no status
            // word falls between the two.
            DeviceEnabled = 1;
            m_status.setEnabling(0);
        } else {
            validateEntry(3, 0);
            DeviceEnabled = 0;
            PowerState = 2000;
            if (device->model2ST)
                device->model2ST->imageNumber = -1;
            device->relinquishDevice(1);
            if (model()->use2ST)
                m_printMode.kioskCommands().clear();
        }
    });
}

long OposPrinter::ClearOutput(long* result)
{
    static const wchar_t* const M = L"Printer.ClearOutput";
    if (mutil::MTrace* t = tracer.ptr())
        t->TraceA(M, L"+");
    return runMethod(M, result, 1, 0, false, [&] { clearOutputBody(); });
}

void OposPrinter::clearOutputBody()
{
    static const wchar_t* const M = L"Printer.ClearOutput";
    m_output.clear(M, [this] { m_printMode.setSettingsDirty(1); });
    // Written only once the queue lock is free.
    m_writer.dropPrinterBuffer();

    eventManager.ClearOutputEvents();

    if (m_output.isOutputThread())
        m_rotationResetPending = 1;
    else
        resetRotationAndTransaction();
}

void OposPrinter::resetRotationAndTransaction()
{
    m_printMode.setUpsideDown(0);
    m_printMode.setSideways(0);
    m_printMode.setRotateBarcodes(0);
    m_sideways.clear();
    m_transaction.reset();
}

long OposPrinter::COFreezeEvents(int freeze, long* result)
{
    if (mutil::MTrace* t = tracer.ptr())
        t->TraceA(L"Printer.COFreezeEvents", L"*%ls", StrTrueFalse(freeze));
    if (freeze)
        eventManager.UpdateEventState(MOposEventManager::condCOFrozen, 1);
    else if (eventManager.GetCOFECount() != 0)
        eventManager.UpdateEventState(MOposEventManager::condCOFrozen, 0);
    if (result)
        *result = 0;
    return 0;
}

long OposPrinter::Close(long* result)
{
    // Without a result pointer the close still runs whole: a half-closed
    // service would stay claimed on a device it no longer holds. Its
    // failures are not traced.
    return closeService(L"Printer.Close", result, [&] {
        quietly([&] {
            validateEntry(0, 0);
            eventManager.Stop();
            // Without its device a service has nothing to give back.
            if (Claimed && device) {
                long own = 0;
                ReleaseDevice(result ? result : &own);
            }
            CloseTracer();
            opened = 0;
        });
    });
}
