#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>

#include "MByteBuffer.h"
#include "MClassRef.h"
#include "MIO.h"
#include "MMutex.h"
#include "MMutexLocker.h"
#include "MThread.h"
#include "MTimer.h"
#include "MTrace.h"
#include "MStringCmpNoCase.h"
#include "RTSResult.h"

class ModelInfo;
class Model2ST;
class MDeviceService;

namespace mutil {
class MConfigData;
class MOposBaseSO;
}

// The one object per logical device name through which the printer and the
// drawer service reach a printer: it owns the transport, serialises every
// exchange, polls the status and hands every status word to both services.
//
// On the message reader thread (status processing started by an automatic
// status message) nothing waits for the device lock: write and writeRead
// return -2, doRTS WriteError and initializePrinter throws 113 when another
// thread holds it. A word refused there is taken up by the next good poll.
class MDevice : public MIOCallbacks {
public:
    typedef std::map<std::wstring, MDevice*, mutil::MStringCmpNoCase> DeviceMap;

    // Error bits of a status word; any of them makes the word offline.
    static const int ErrorMask = 0x3F9E3;
    static const int PollPeriodMs = 5000;
    static const int RtsTries = 3;
    static const int RtsRetryPauseMs = 200;
    static const int NoReplyLimitMs = 10000;
    static const int InputMessageGapMs = 100;
    static const int TallyChunkMin = 48;
    static const int TallyReplyLength = 400;
    static const int InitCheckTries = 3;
    static const int InitCheckPauseMs = 250;
    static const int PollerStopMs = 5000;

    // Process-wide table; safe to call from any number of threads.
    static void Initialize();
    static mutil::MMutex& getDevicesLock();
    // Caller holds the devices lock. Throws what MIO::createIO throws.
    static MDevice* createInstance(mutil::MOposBaseSO* owner, const std::wstring& logicalName,
                                   mutil::MConfigData* config, mutil::MTrace* tracer);
    // Caller holds the devices lock; null when no device has that name.
    static MDevice* findInstance(const std::wstring& logicalName);

    ~MDevice() override;

    // MIOCallbacks
    int inputData(MIO* io, mutil::MByteBuffer* msgInProg, mutil::MByteBuffer* newData,
                  long msSinceLast) override;
    int getIOReadInMsgTimeout() override;

    // Takes the service out of its slot, after waiting for a status word
    // being handed to it. The last service to leave takes the device out of
    // the table and disposes of it: its threads stop, its transport closes,
    // and the device must not be used afterwards. The caller does not hold
    // the devices lock: a stuck printer's threads can take seconds to stop,
    // and no other device waits for that.
    void detach(MDeviceService* service);

    void acquireDevice(int poll);
    void relinquishDevice(int poll);

    int write(int handshake, const mutil::MByteBuffer& data, int timeout);
    int write(int handshake, const mutil::MByteBuffer& data);
    int write(const mutil::MByteBuffer& data, int timeout);
    int write(const mutil::MByteBuffer& data);

    int writeRead(int handshake, const mutil::MByteBuffer& cmd, int writeTimeout,
                  mutil::MByteBuffer& reply, int expected, int readTimeout);
    int writeRead(int handshake, const mutil::MByteBuffer& cmd, mutil::MByteBuffer& reply, int expected);
    int writeRead(const mutil::MByteBuffer& cmd, int writeTimeout, mutil::MByteBuffer& reply,
                  int expected, int readTimeout);
    int writeRead(const mutil::MByteBuffer& cmd, mutil::MByteBuffer& reply, int expected);

    int read(mutil::MByteBuffer& buffer, int maxLength, int timeout);
    int beepSound(int frequency, int duration);
    mutil::MTrace* getTracer();

    // Status path.
    void processPrintStatus(int& status);
    const RTSResult& doRTS(int handshake, int& status);
    const RTSResult& doRTS(int& status);
    const RTSResult& doRTS();
    const RTSResult& doTally();
    unsigned long PollerRun(void* arg);
    void updateOffline(int& status, int offline);
    int isOffline(int& status);

    // Throws mutil::MOposException 113 or 111, or what the model raises.
    void initializePrinter(int kind);

    // A service takes its slot; callers hold the devices lock. Leaving it
    // goes through detach.
    void setPrinter(MDeviceService* service);
    void setDrawer(MDeviceService* service);

    ModelInfo* getModel() const { return model; }
    MIO* getIO() const { return io; }
    const std::wstring& getLogicalName() const { return logicalName; }
    mutil::MMutex& getDeviceLock() { return deviceLock; }
    const DevCond* getDevCond() const { return devCond.load(); }
    int getLastASBPrintStatus() const { return lastASBPrintStatus.load(); }
    int getCount();
    int getPollCount();
    bool isPollerRunning() { return poller.IsRunning(); }
    bool isParallel() const { return parallel; }

    // The services read these directly; they attach with setPrinter and
    // setDrawer rather than by storing into printer and drawer.
    ModelInfo* model;
    Model2ST* model2ST;
    std::wstring logicalName;
    MIO* io;
    std::atomic<int> clearBufferPending;
    int Count;
    int PollCount;
    mutil::MMutex deviceLock;
    mutil::MClassRef<mutil::MTrace> tracer;
    std::atomic<int> firstOpenPending;
    std::atomic<int> powerUpPending;
    int asbInProgress;
    mutil::MByteBuffer asbBuffer;
    std::atomic<int> lastASBPrintStatus;
    std::atomic<MDeviceService*> printer;
    std::atomic<MDeviceService*> drawer;
    std::atomic<const DevCond*> devCond;
    mutil::MTimer lastReplyTimer;

private:
    MDevice();
    MDevice(const MDevice&) = delete;
    MDevice& operator=(const MDevice&) = delete;

    // Stops the threads, closes the transport and frees the device, unless
    // a thread did not stop. The device has left the table; no devices lock
    // is held.
    void dispose();
    void processStatus(int& status, int storeWord);
    // writeRead; report marks the reply as a usage-counter report.
    int exchange(int handshake, const mutil::MByteBuffer& cmd, int writeTimeout, mutil::MByteBuffer& reply,
                 int expected, int readTimeout, bool report);
    // Queues the message as the awaited reply; awaitedWas is what the
    // reader found awaited, and only that expectation is consumed.
    void handOnReply(MIO* to, mutil::MByteBuffer* msgInProg, uint64_t awaitedWas);
    // Gives a usage-counter report whole to the model and queues it.
    void handOnReport(MIO* to, mutil::MByteBuffer* msgInProg, uint64_t awaitedWas);
    unsigned long lockWait() const;
    void openTransport();
    void keepAsbByte(mutil::MByteBuffer* msgInProg, unsigned char b);
    void dropAsbBytes(mutil::MByteBuffer* msgInProg);

    static DeviceMap* Devices;
    static mutil::MMutex* DevicesLock;

    // Serialises acquire and relinquish; taken before the device lock and
    // never by the poller, so stopping the poller under it cannot deadlock.
    std::mutex useLock;
    // Held while a status word is handed to the services, and by a detach,
    // so a service is never called after it has left.
    std::recursive_mutex serviceLock;
    // Services between leaving their slot and the check whether they were
    // the last; guarded by the devices lock. Until it is 0 the device stays.
    int leaving;
    bool parallel;
    // A word the services refused on the message reader because the device
    // lock was busy: the next good poll processes it instead of the older
    // accepted word. 0 when there is none.
    std::atomic<int> deferredWord;
    // Bytes of the status message in progress held at the end of the input
    // message; the message reader's alone.
    int asbInMsg;
    // The reply the exchange in progress awaits: its length (low 31 bits),
    // whether it is a usage-counter report (bit 31) and the exchange's
    // number (high half). 0 length: none. The message reader hands such a
    // reply on as soon as its last byte is in, instead of after the gap.
    std::atomic<uint64_t> awaited;
    // Numbers the exchanges; changed under the device lock only.
    uint32_t exchangeCount;

public:
    // Last, so it stops before the rest of the device goes.
    mutil::MThread<MDevice> poller;
};
