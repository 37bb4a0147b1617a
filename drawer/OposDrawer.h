#pragma once

#include <atomic>
#include <exception>
#include <mutex>
#include <string>

#include "uposdevice_types.h"
#include "MDeviceService.h"
#include "MEvent.h"
#include "MOposServiceFrame.h"
#include "MOposException.h"

class ModelInfo;

// The CashDrawer service object. It has no port of its own: it joins the
// shared device of its logical device name, pulses the drawer through the
// printer and follows the drawer pin in every status word the device hands
// it. The exported interface makes one per process and deletes it as an
// OposDrawer.
//
// Every UnifiedPOS method runs in the service frame: entry trace, null
// result pointer refused, the body, every failure turned into ResultCode /
// ResultCodeExtended, the result stored through the pointer, exit trace,
// return 0.
class OposDrawer : public mutil::MOposServiceFrame, public MDeviceService {
public:
    OposDrawer();
    // Closes a service that is still open, so the shared device never
    // calls into a destroyed object.
    ~OposDrawer();

    long FinalConstruct();
    void FinalRelease();

    // MDeviceService
    int processPrintStatus(int& status, int& last) override;
    ModelInfo* getDeviceModel() override { return model; }

    // UnifiedPOS operations; each writes its result through the last
    // argument and returns 0.
    long OpenService(wchar_t* deviceClass, wchar_t* logicalDeviceName, __EventStruct* events, long* result,
                     _XmlMap* pairs, int count);
    long ClaimDevice(long timeout, long* result);
    long ReleaseDevice(long* result);
    long Close(long* result);
    long OpenDrawer(long* result);
    long WaitForDrawerClose(long beepTimeout, long beepFrequency, long beepDuration, long beepDelay,
                            long* result);
    long CheckHealth(long level, long* result);
    long DirectIO(long command, long* data, wchar_t** text, long* result);
    long COFreezeEvents(int freeze, long* result);

    long GetPropertyNumber(long index, long* value);
    long SetPropertyNumber(long index, long value);
    long GetPropertyString(long index, wchar_t** text);
    long SetPropertyString(long index, wchar_t* text);

    // Internal operations.
    void acquireDevice(int timeout, int poll);
    void relinquishDevice(int poll);
    void setDeviceEnabled(int enable);
    void shutdown() override;
    std::wstring getSUEString(int value);

    // The console tone request's argument: duration in ms in the upper 16
    // bits, the tone clock's divisor for the frequency in the lower ones.
    static unsigned long toneArgument(long durationMs, long frequencyHz);

    // UnifiedPOS property, written by status processing.
    std::atomic<int> DrawerOpened{0};

    ModelInfo* model = nullptr; // shared description, not owned

    // Written by status processing on the device's threads.
    std::atomic<int> lastDrawerState{-1};
    std::atomic<int> lastPowerState{-1};
    std::atomic<int> lastReportedPowerState{-1};
    std::atomic<int> lastOffline{-1};
    std::atomic<int> enabling{0};
    std::atomic<int> acquireCount{0};
    mutil::MEvent openedEvent;
    mutil::MEvent closedEvent;

    // Configuration.
    int Drawer = 1;
    int PulseOnTime = 200;
    int PulseOffTime = 200;
    int OpenIfPinHigh = 0;

    // Limits of WaitForDrawerClose's arguments.
    static const long MinBeepTimeout = 0, MaxBeepTimeout = 60000;
    static const long MinBeepFrequency = 50, MaxBeepFrequency = 20000;
    static const long MinBeepDuration = 0, MaxBeepDuration = 5000;
    static const long MinBeepDelay = 1500, MaxBeepDelay = 30000;
    static const int OpenWaitMs = 1500;
    static const int CloseSliceMs = 500;

private:
    // MOposServiceFrame
    bool useModel(const std::wstring& name) override;
    void configure() override;
    mutil::MMutex& devicesLock() override;
    void joinDevice(std::wstring& ioType, std::wstring& ioPort) override;
    void configureJoined() override;

    // Close's steps 2 to 4, shared with the destructor.
    void closeSteps(const wchar_t* operation);
    // 102 when another holder has the claim lock; runs only on an open
    // service, so a never-opened drawer reports 101 instead.
    void checkUsable();
    void readDrawerKeys();
    void soundTone(long durationMs, long frequencyHz);
    void queueStatus(int value);
    // The drawer, power and offline states last seen and reported as
    // unknown, so the next status word reports them afresh.
    void forgetReportedStates();

    // Holds this service has on the shared device; host threads only.
    std::mutex holdLock;
    // Status words come from the reader, the poller and host threads at
    // once; never held across a call into the device.
    std::mutex statusLock;
};
