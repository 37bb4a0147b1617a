// The drawer's behaviour: following the drawer pin and the power state in
// each status word, the drawer-kick pulse, waiting for the drawer to close
// with a reminder tone, and the health check.
#include "OposDrawer.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>

#include "DevCond.h"
#include "MByteBuffer.h"
#include "MDevice.h"
#include "MOposSupport.h"
#include "MPaths.h"
#include "MTimer.h"
#include "MTrace.h"
#include "ModelInfo.h"
#include "RTSResult.h"

using mutil::MException;
using mutil::MOposException;

namespace {

// The console's tone request.
const unsigned long kToneRequest = 0x4B30;
// Input clock of the tone generator; divided by the wanted frequency it gives the divisor that
// toneArgument packs into the lower bits.
const long kToneClockHz = 1193180;
const int kOfflineBit = 0x8000;

long clampTo(long v, long lo, long hi)
{
    return v < lo ? lo : (v > hi ? hi : v);
}

} // namespace

// 100 ms at 1000 Hz gives 100 * 65536 + 1193 = 6554793. The divisor has to fit in 16 bits or it
// would spill into the duration; the lowest frequency WaitForDrawerClose passes, 50 Hz, gives
// 23863. A frequency of zero or less is replaced first, because it is the divisor of the division
// below.
unsigned long OposDrawer::toneArgument(long durationMs, long frequencyHz)
{
    if (frequencyHz <= 0)
        frequencyHz = MinBeepFrequency;
    return static_cast<unsigned long>(durationMs) * 65536UL + static_cast<unsigned long>(kToneClockHz / frequencyHz);
}

// processPrintStatus calls this with statusLock held, so events enter the queue in the order in
// which the states changed.
void OposDrawer::queueStatus(int value)
{
    eventManager.AddEvent(new mutil::MOposStatusEvent(value));
}

// Returns 0 only when initializing the printer threw; a word that is ignored, or that fails later
// on, still returns 1. No exception leaves this method, since its caller is the device and not a
// host operation.
int OposDrawer::processPrintStatus(int& status, int&)
{
    static const wchar_t* const M = L"Drawer.processPrintStatus";
    // While enabling is set, words are followed before DeviceEnabled is true. Otherwise a disabled
    // drawer ignores them and keeps its states untouched.
    if (!DeviceEnabled && !enabling)
        return 1;
    int result = 1;
    try {
        int offline = (status & kOfflineBit) ? 1 : 0;
        // Runs on the change to online (or on the first online word) when the device has no
        // printer yet.
        if (offline != lastOffline && !offline && !enabling && device && !device->printer.load()) {
            // Outside the status lock: this takes the device mutex, which
            // the poller holds while it calls in here.
            try {
                device->initializePrinter(0);
            } catch (MException* e) {
                delete e;
                // Keeping the old value hides the change to online, so the next online word finds
                // the same difference and tries the initialization again.
                offline = lastOffline;
                result = 0;
            } catch (...) {
                offline = lastOffline;
                result = 0;
            }
        }

        std::lock_guard<std::mutex> state(statusLock);
        mutil::MTrace* t = tracer.ptr();
        if (offline != lastOffline) {
            const int power = offline ? 2004 : 2001;
            // The three states are kept apart on purpose. Suppose 2001 was reported, the printer
            // then went offline while PowerNotify was not 1, and it comes back with PowerNotify at
            // 1: PowerState becomes 2001, but no event is queued because the last one already said
            // 2001.
            if (power != lastPowerState && PowerNotify == 1) {
                PowerState = power;
                if (power != lastReportedPowerState) {
                    if (t)
                        t->TraceF2(M, L"*%ls", getSUEString(power).c_str());
                    lastReportedPowerState = power;
                    queueStatus(power);
                }
            }
            // Updated even when nothing was reported, so setting PowerNotify to 1 later brings no
            // event until the power state changes again.
            lastPowerState = power;
            lastOffline = offline;
        }
        // The pin is read only while online. During an offline period DrawerOpened and both wait
        // events keep their last values.
        if (lastOffline == 0) {
            const bool pinHigh = (status & STS_DRAWER_PIN) != 0;
            // With OpenIfPinHigh at 0, a high pin means closed (0) and a low pin open (1); any
            // other value reverses this.
            const int open = (OpenIfPinHigh ? pinHigh : !pinHigh) ? 1 : 0;
            DrawerOpened = open;
            if (open) {
                // DrawerOpened is stored before an event is set, so a woken waiter reads the new
                // state. Both events are refreshed by each online word, not just on a change.
                closedEvent.ResetEvent();
                openedEvent.SetEvent();
            } else {
                openedEvent.ResetEvent();
                closedEvent.SetEvent();
            }
            if (open != lastDrawerState) {
                if (t)
                    t->TraceF2(M, L"*%ls", getSUEString(open).c_str());
                // After the initial -1 the first online word differs from either state, so it is
                // reported too.
                lastDrawerState = open;
                queueStatus(open);
            }
        }
    } catch (MException* e) {
        delete e;
    } catch (...) {
    }
    return result;
}

void OposDrawer::checkUsable()
{
    if (!opened)
        throw new MOposException(101, "Not open");
    if (!Claimed && isClaimable() == 0)
        throw new MOposException(102, "Not claimed; claimed by another");
}

// Sends a pulse only if the drawer is not already open; an open drawer succeeds at once. The
// checks go from service state to printer state, so a service that is not open fails with 101
// before the device is touched.
long OposDrawer::OpenDrawer(long* result)
{
    static const wchar_t* const M = L"Drawer.OpenDrawer";
    if (mutil::MTrace* t = tracer.ptr())
        t->TraceA(M, L"+");
    return runOperation(M, result, [&] {
        checkUsable();
        validateEntry(2);
        // Also refuses -1, the value held before any status word has settled the offline state.
        if (lastOffline != 0)
            throw new MOposException(107, "Printer is offline");
        if (device->getDevCond() == &DevCond::Busy)
            throw new MOposException(108, "Printer in busy condition");
        if (DrawerOpened == 0) {
            mutil::MByteBuffer pulse;
            int times[2] = {PulseOnTime, PulseOffTime};
            model->addPrintData(&pulse, PDO_DRAWER_PULSE, Drawer, times);
            if (device->write(pulse) != 0)
                throw new MOposException(111, "Failed write to device");
            // The outcome decides only the trace line. A pulse that shows no open drawer within
            // 1500 ms still ends with result 0.
            if (openedEvent.Wait(OpenWaitMs) == 2) {
                if (mutil::MTrace* t = tracer.ptr())
                    t->TraceA(M, L"Drawer is open");
            }
        }
        setRC(0L, 0L);
    });
}

void OposDrawer::soundTone(long durationMs, long frequencyHz)
{
    const std::string path = mutil::MPaths::get(mutil::MPaths::ToneDevice);
    // Never the caller's controlling terminal, never inherited, never a
    // blocking open; a console that cannot be opened plays no tone.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return;
    (void)::ioctl(fd, kToneRequest, toneArgument(durationMs, frequencyHz));
    ::close(fd);
}

// Waits silently for up to beepTimeout, then repeats tone and pause with no overall time limit. It
// ends when the drawer closes, or with 101, 105 or 107 when the service is closed, disabled or
// offline.
long OposDrawer::WaitForDrawerClose(long beepTimeout, long beepFrequency, long beepDuration, long beepDelay,
                                    long* result)
{
    static const wchar_t* const M = L"Drawer.waitForDrawerClose";
    if (mutil::MTrace* t = tracer.ptr())
        t->TraceA(M, L"+Timeout %d, Frequency %d, Duration %d, Delay %d", static_cast<int>(beepTimeout),
                  static_cast<int>(beepFrequency), static_cast<int>(beepDuration), static_cast<int>(beepDelay));
    return runOperation(M, result, [&] {
        // Values out of range are moved to the nearest limit, not refused: a delay of 0 becomes
        // 1500 and a frequency of 10 becomes 50.
        const long timeout = clampTo(beepTimeout, MinBeepTimeout, MaxBeepTimeout);
        const long frequency = clampTo(beepFrequency, MinBeepFrequency, MaxBeepFrequency);
        const long duration = clampTo(beepDuration, MinBeepDuration, MaxBeepDuration);
        const long delay = clampTo(beepDelay, MinBeepDelay, MaxBeepDelay);

        checkUsable();
        validateEntry(2);

        // A drawer disabled or closed from another thread no longer gets
        // status, so its state would never change: stop waiting then.
        auto stillFollowed = [this] {
            if (!opened)
                throw new MOposException(101, "Not open");
            if (!DeviceEnabled)
                throw new MOposException(105, "Not enabled");
        };
        auto offlineCheck = [this] {
            if (lastOffline == 1)
                throw new MOposException(107, "Breaking out due to printer offline");
        };

        mutil::MTimer timer;
        timer.Start();
        while (DrawerOpened == 1) {
            const unsigned long elapsed = timer.ElapsedTime();
            // A timeout of 0 leaves here at once, so beeping starts without a silent wait. The
            // test also keeps the unsigned subtraction below from wrapping.
            if (elapsed >= static_cast<unsigned long>(timeout))
                break;
            const unsigned long left = static_cast<unsigned long>(timeout) - elapsed;
            // A timeout of 1200 is waited as about 500, 500 and 200 ms, with the service state
            // checked after each slice.
            if (closedEvent.Wait(std::min<unsigned long>(CloseSliceMs, left)) != 0)
                break;
            stillFollowed();
            offlineCheck();
        }

        bool closed = DrawerOpened == 0;
        if (!closed) {
            if (mutil::MTrace* t = tracer.ptr())
                t->TraceA(M, L" Timed out waiting for drawer close; begin beeping");
        }
        while (!closed && DrawerOpened == 1) {
            soundTone(duration, frequency);
            // The beep delay in slices, so a disable ends it promptly.
            mutil::MTimer pause;
            pause.Start();
            for (;;) {
                const unsigned long left = pause.WaitTimeUntil(static_cast<unsigned long>(delay));
                if (left == 0)
                    break;
                if (closedEvent.Wait(std::min<unsigned long>(CloseSliceMs, left)) != 0) {
                    closed = true;
                    break;
                }
                stillFollowed();
            }
            if (closed)
                break;
            stillFollowed();
            // Offline is tested once per full pause here, whereas stillFollowed also runs after
            // each slice.
            offlineCheck();
        }

        if (DrawerOpened == 0) {
            if (mutil::MTrace* t = tracer.ptr())
                t->TraceA(M, L"Drawer is closed");
        }
        setRC(0L, 0L);
    });
}

// Levels 1 and 2 ask the printer for its real-time status, level 3 only validates the entry, and
// other levels give 106.
long OposDrawer::CheckHealth(long level, long* result)
{
    static const wchar_t* const M = L"Drawer.CheckHealth";
    if (mutil::MTrace* t = tracer.ptr())
        t->TraceA(M, L"+Level %d", static_cast<int>(level));
    std::wstring failureText;
    long rc = runOperation(M, result, [&] {
        setRC(0L, 0L);
        CheckHealthText.clear();
        keepingFailureText(failureText, [&] {
            validateEntry(2);
            if (level == 1 || level == 2) {
                // Compared by address: RTSResult::OK is one shared object standing for success.
                if (&device->doRTS() != &RTSResult::OK)
                    setRC(107);
            } else if (level != 3) {
                setRC(106);
            }
        });
    });
    settleCheckHealthText(failureText);
    // Stored again because ResultCode is read after the text has been settled. The pointer needs
    // its own null test, as this line runs even when runOperation refused it.
    if (result)
        *result = ResultCode;
    return rc;
}
