#include "MDevice.h"

#include <chrono>
#include <thread>
#include <vector>

#include "MCriticalException.h"
#include "MDeviceService.h"
#include "MOposBaseSO.h"
#include "MOposException.h"
#include "MString.h"
#include "ModelInfo.h"

using mutil::MByteBuffer;
using mutil::MMutexLocker;

MDevice::DeviceMap* MDevice::Devices = nullptr;
mutil::MMutex* MDevice::DevicesLock = nullptr;

namespace {

// Marks a deferred word as present even when the word itself is 0.
const int DeferredMark = 0x40000000;

// Fields of MDevice::awaited.
const uint64_t AwaitedLengthMask = 0x7FFFFFFF;
const uint64_t AwaitedReport = 0x80000000;
const uint64_t AwaitedExchangeMask = 0xFFFFFFFF00000000ULL;

int awaitedLength(uint64_t a)
{
    return static_cast<int>(a & AwaitedLengthMask);
}

const unsigned long NoLimit = static_cast<unsigned long>(-1);

// Set while the message reader runs inputData: that thread must never wait
// for the device lock, or the reply another thread waits for under that lock
// would not be delivered.
thread_local int t_inputPath = 0;

struct InputPathScope {
    InputPathScope() { ++t_inputPath; }
    ~InputPathScope() { --t_inputPath; }
};

std::once_flag g_initOnce;

void sleepMs(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// The result of a status exchange: r as writeRead returned it; decodes is
// asked only once bytes came, and bytes beyond the reply make it bad data.
template <class Decodes>
const RTSResult* replyResult(int r, const MIO* io, mutil::MTrace* t, const wchar_t* method, Decodes decodes)
{
    if (r == -2)
        return &RTSResult::WriteError;
    if (r == -1) {
        if (t)
            t->TraceF2(method, L" Received no (or too little) RTS data");
        return &RTSResult::NoDataError;
    }
    if (!decodes()) {
        if (t)
            t->TraceF2(method, L" Received invalid RTS data");
        return &RTSResult::BadDataError;
    }
    if (io->isDataAvailable()) {
        if (t)
            t->TraceF2(method, L" Received excess data");
        return &RTSResult::BadDataError;
    }
    if (t)
        t->TraceF2(method, L" Received valid RTS data");
    return &RTSResult::OK;
}

} // namespace

void MDevice::Initialize()
{
    std::call_once(g_initOnce, [] {
        Devices = new DeviceMap();
        DevicesLock = new mutil::MMutex(nullptr, nullptr);
    });
}

mutil::MMutex& MDevice::getDevicesLock()
{
    Initialize();
    return *DevicesLock;
}

MDevice* MDevice::findInstance(const std::wstring& logicalName)
{
    Initialize();
    DeviceMap::iterator it = Devices->find(logicalName);
    return it == Devices->end() ? nullptr : it->second;
}

MDevice* MDevice::createInstance(mutil::MOposBaseSO* owner, const std::wstring& logicalName,
                                 mutil::MConfigData* config, mutil::MTrace* tracer)
{
    Initialize();
    static const wchar_t* M = L"MDevice.createInstance";
    if (tracer)
        tracer->TraceA(M, L"*");

    DeviceMap::iterator it = Devices->find(logicalName);
    if (it != Devices->end()) {
        MDevice* dev = it->second;
        if (tracer)
            tracer->TraceA(M, L"*Using existing device on %ls", dev->io->getDescription().c_str());
        return dev;
    }

    MDeviceService* service = dynamic_cast<MDeviceService*>(owner);
    ModelInfo* model = service ? service->getDeviceModel() : nullptr;
    if (!model)
        throw new mutil::MOposException(104, "Unable to create IO class");

    std::vector<std::wstring> messages;
    MIO* io = MIO::createIO(config, model, tracer, &messages);
    if (tracer)
        tracer->TraceA(M, L"*Creating new device on %ls", io->getDescription().c_str());

    MDevice* dev = nullptr;
    try {
        dev = new MDevice();
    } catch (...) {
        delete io;
        throw;
    }
    dev->model = model;
    dev->logicalName = logicalName;
    dev->io = io;
    dev->tracer = tracer;
    dev->parallel = mutil::EqualNoCase(io->getIOType(), L"Parallel");
    (*Devices)[logicalName] = dev;
    return dev;
}

MDevice::MDevice()
    : model(nullptr), model2ST(nullptr), io(nullptr), clearBufferPending(0), Count(0), PollCount(0),
      deviceLock(nullptr, nullptr), firstOpenPending(1), powerUpPending(1), asbInProgress(0),
      lastASBPrintStatus(0), printer(nullptr), drawer(nullptr), devCond(&DevCond::OK), leaving(0),
      parallel(false), deferredWord(0), asbInMsg(0), awaited(0), exchangeCount(0), poller(1)
{
}

MDevice::~MDevice()
{
    asbBuffer.clear();
}

int MDevice::getIOReadInMsgTimeout()
{
    return InputMessageGapMs;
}

mutil::MTrace* MDevice::getTracer()
{
    return tracer.ptr();
}

unsigned long MDevice::lockWait() const
{
    return t_inputPath > 0 ? 0 : NoLimit;
}

int MDevice::getCount()
{
    std::lock_guard<std::mutex> g(useLock);
    return Count;
}

int MDevice::getPollCount()
{
    std::lock_guard<std::mutex> g(useLock);
    return PollCount;
}

// Taking a slot waits for nothing: a status word on its way to the other
// service may take as long as a write to the printer.
void MDevice::setPrinter(MDeviceService* service)
{
    printer = service;
}

void MDevice::setDrawer(MDeviceService* service)
{
    drawer = service;
}

void MDevice::detach(MDeviceService* service)
{
    mutil::MMutex& devices = getDevicesLock();
    {
        MMutexLocker lock(devices, NoLimit);
        if (service && printer.load() == service)
            printer = nullptr;
        if (service && drawer.load() == service)
            drawer = nullptr;
        ++leaving;
    }
    {
        // A word being handed to the service is taken in before it goes.
        std::lock_guard<std::recursive_mutex> g(serviceLock);
    }
    bool last = false;
    {
        MMutexLocker lock(devices, NoLimit);
        --leaving;
        last = leaving == 0 && !printer.load() && !drawer.load();
        if (last) {
            // From here a new service of this name gets a device of its own.
            DeviceMap::iterator it = Devices->find(logicalName);
            if (it != Devices->end() && it->second == this)
                Devices->erase(it);
        }
    }
    if (last)
        dispose();
}

void MDevice::dispose()
{
    static const wchar_t* M = L"MDevice.dispose";
    mutil::MTrace* t = tracer.ptr();
    if (t)
        t->TraceA(M, L"+Disposing of device on %ls", io ? io->getDescription().c_str() : L"");

    // The poller uses the transport: it must be gone before the transport is.
    bool stopped = poller.Stop(PollerStopMs) != 0;
    if (!stopped) {
        // Freeing what a running thread still uses would crash the host; a
        // stuck poller keeps the device and its transport alive instead.
        if (t)
            t->TraceA(M, L"-Poller did not stop; device left in memory");
        if (io) {
            try {
                io->close();
            } catch (...) {
            }
        }
        return;
    }

    if (io) {
        try {
            io->close();
        } catch (mutil::MException* e) {
            delete e;
        } catch (...) {
        }
        if (io->getLeakedReaders() > 0) {
            // A reader thread that did not stop still calls into the
            // transport and into this device.
            if (t)
                t->TraceA(M, L"-Reader did not stop; device left in memory");
            return;
        }
        try {
            delete io;
        } catch (mutil::MException* e) {
            delete e;
        } catch (...) {
        }
        io = nullptr;
    }
    asbBuffer.clear();
    if (t)
        t->TraceA(M, L"-Deleting self");
    delete this;
}

void MDevice::openTransport()
{
    // A partial status message from the last time the port was open must not
    // be continued by the first bytes after the reopen.
    asbInProgress = 0;
    asbInMsg = 0;
    asbBuffer.clear();
    io->open(this);
    firstOpenPending = 1;
    powerUpPending = 1;
    MMutexLocker lock(deviceLock, NoLimit);
    lastReplyTimer.Start();
}

void MDevice::acquireDevice(int poll)
{
    static const wchar_t* M = L"MDevice.acquireDevice";
    std::lock_guard<std::mutex> g(useLock);
    mutil::MTrace* t = tracer.ptr();
    if (t)
        t->TraceA(M, L"+");
    bool opened = false;
    if (Count == 0) {
        if (t)
            t->TraceA(M, L"*Opening IO...");
        openTransport();
        opened = true;
    }
    if (poll != 0) {
        if (PollCount == 0) {
            if (t)
                t->TraceA(M, L"*Starting Poller...");
            if (!poller.Start(this, &MDevice::PollerRun, nullptr, 1)) {
                // Leave no open transport behind that no count accounts for,
                // or every later acquisition would fail with "already open".
                if (opened)
                    io->close();
                throw new mutil::MCriticalException("MDevice.acquireDevice", "Failed to start poller thread", 77);
            }
        }
        ++PollCount;
    }
    ++Count;
    if (t)
        t->TraceA(M, L"-Count is %d; PollCount is %d", Count, PollCount);
}

void MDevice::relinquishDevice(int poll)
{
    static const wchar_t* M = L"MDevice.relinquishDevice";
    std::lock_guard<std::mutex> g(useLock);
    mutil::MTrace* t = tracer.ptr();
    if (t)
        t->TraceA(M, L"+");
    if (poll != 0) {
        --PollCount;
        if (PollCount == 0) {
            if (t)
                t->TraceA(M, L"*Stopping Poller...");
            if (!poller.Stop(PollerStopMs) && t)
                t->TraceA(M, L"*Poller did not stop in time");
        }
    }
    --Count;
    if (Count == 0) {
        if (t)
            t->TraceA(M, L"*Closing IO...");
        io->close();
    }
    if (t)
        t->TraceA(M, L"-Count is %d; PollCount is %d", Count, PollCount);
}

int MDevice::write(int handshake, const MByteBuffer& data, int timeout)
{
    static const wchar_t* M = L"MDevice.write";
    mutil::MTrace* t = tracer.ptr();
    if (t)
        t->TraceA(M, L"+");
    int result = -2;
    MMutexLocker lock(deviceLock, lockWait());
    if (lock.IsLocked()) {
        if (!parallel && clearBufferPending) {
            if (t)
                t->TraceA(M, L"Get clear buffer command and try to send");
            MByteBuffer clearCmd;
            model->addPrintData(&clearCmd, PDO_CLEAR, 0, nullptr);
            int r = io->write(0, clearCmd, timeout);
            if (t)
                t->TraceA(M, L"Write clear buffer command result %d", r);
            clearCmd.clear();
            if (r != 0)
                return r;
            clearBufferPending = 0;
        }
        if (data.isEmpty())
            return 0;
        result = io->write(handshake, data, timeout);
    }
    if (t)
        t->TraceA(M, L"-status is %d", result);
    return result;
}

int MDevice::write(int handshake, const MByteBuffer& data)
{
    return write(handshake, data, -1);
}

int MDevice::write(const MByteBuffer& data, int timeout)
{
    return write(1, data, timeout);
}

int MDevice::write(const MByteBuffer& data)
{
    return write(1, data, -1);
}

int MDevice::writeRead(int handshake, const MByteBuffer& cmd, int writeTimeout, MByteBuffer& reply,
                       int expected, int readTimeout)
{
    return exchange(handshake, cmd, writeTimeout, reply, expected, readTimeout, false);
}

int MDevice::exchange(int handshake, const MByteBuffer& cmd, int writeTimeout, MByteBuffer& reply, int expected,
                      int readTimeout, bool report)
{
    static const wchar_t* M = L"MDevice.writeRead";
    mutil::MTrace* t = tracer.ptr();
    if (t)
        t->TraceF2(M, L"*");
    MMutexLocker lock(deviceLock, lockWait());
    if (!lock.IsLocked()) {
        if (t)
            t->TraceN(M, L"*Failed lock.");
        return -2;
    }
    // Only the answer to this command may be taken for the reply.
    io->resetInput();
    // From here on a reply of this length is complete with its last byte.
    // It stays awaited after a read that timed out: a caller may read on.
    uint64_t length = expected > 0 ? static_cast<uint64_t>(expected) & AwaitedLengthMask : 0;
    awaited.store((static_cast<uint64_t>(++exchangeCount) << 32) | (report ? AwaitedReport : 0) | length);
    return io->writeRead(handshake, cmd, writeTimeout, reply, expected, readTimeout);
}

int MDevice::writeRead(int handshake, const MByteBuffer& cmd, MByteBuffer& reply, int expected)
{
    return writeRead(handshake, cmd, -1, reply, expected, 500);
}

int MDevice::writeRead(const MByteBuffer& cmd, int writeTimeout, MByteBuffer& reply, int expected,
                       int readTimeout)
{
    return writeRead(1, cmd, writeTimeout, reply, expected, readTimeout);
}

int MDevice::writeRead(const MByteBuffer& cmd, MByteBuffer& reply, int expected)
{
    return writeRead(1, cmd, -1, reply, expected, 500);
}

int MDevice::read(MByteBuffer& buffer, int maxLength, int timeout)
{
    return io->read(buffer, maxLength, timeout);
}

int MDevice::beepSound(int frequency, int duration)
{
    return io->beepSound(frequency, duration);
}

// ---------------------------------------------------------------- status path

void MDevice::updateOffline(int& status, int offline)
{
    if (offline)
        status |= STS_OFFLINE;
    else
        status &= ~STS_OFFLINE;
}

int MDevice::isOffline(int& status)
{
    return (status & STS_OFFLINE) ? 1 : 0;
}

void MDevice::processPrintStatus(int& status)
{
    processStatus(status, -1);
}

// storeWord -1: the word as processed becomes the last accepted one;
// otherwise storeWord does.
void MDevice::processStatus(int& status, int storeWord)
{
    static const wchar_t* M = L"MDevice.processPrintStatus";
    mutil::MTrace* t = tracer.ptr();
    if (t)
        t->TraceF2(M, L"+Status 0x%X", status);
    const DevCond* previous = devCond.load();

    if (status & ErrorMask) {
        if (t)
            t->TraceF2(M, L"begin updateOffline 0x%X", status);
        status |= STS_OFFLINE;
        if (storeWord != -1)
            storeWord |= STS_OFFLINE;
        if (devCond.load() != &DevCond::ErrorOffline) {
            if (t)
                t->TraceF(M, L"*Going to ErrorOffline");
            devCond = &DevCond::ErrorOffline;
        }
    } else if (status & STS_BUSY) {
        if (t)
            t->TraceF2(M, L"printStatus is busy");
        const DevCond* c = devCond.load();
        if (c != &DevCond::Busy && c != &DevCond::Offline) {
            if (t)
                t->TraceF(M, L"*Going to Busy");
            devCond = &DevCond::Busy;
        }
    } else {
        if (t)
            t->TraceF2(M, L"printStatus is Other state");
        if (devCond.load() != &DevCond::OK) {
            if (t)
                t->TraceF(M, L"*Going to OK");
            devCond = &DevCond::OK;
        }
    }

    if (status & STS_OFFLINE) {
        if (t)
            t->TraceF2(M, L"set power-up isOffline");
        powerUpPending = 1;
    }

    int accepted = 1;
    {
        std::lock_guard<std::recursive_mutex> g(serviceLock);
        MDeviceService* p = printer.load();
        MDeviceService* d = drawer.load();
        // The services neither read nor change it; they get a copy.
        int last = lastASBPrintStatus.load();
        if (p) {
            if (t)
                t->TraceF(M, L"printer processPrintStatus printStatus = 0x%x , lastASBPrintStatus = 0x%x",
                          status, last);
            accepted = p->processPrintStatus(status, last);
        }
        if (d) {
            if (t)
                t->TraceF(M, L"drawer processPrintStatus printStatus = 0x%x , lastASBPrintStatus = 0x%x",
                          status, last);
            int r = d->processPrintStatus(status, last);
            if (!p)
                accepted = r;
        }
    }

    if (accepted != 0) {
        if (t)
            t->TraceF2(M, L"update LastStatus to currentStatus");
        lastASBPrintStatus = storeWord != -1 ? storeWord : status;
        // A word from the printer supersedes one that waits for the poller.
        // A poll took the waiting word when its reply came, or left it for
        // the next poll when none came: one waiting now is newer than what
        // the poll processed.
        if (t_inputPath > 0)
            deferredWord = 0;
    } else if (t_inputPath > 0) {
        // Refused on the reader, most likely because the re-initialisation
        // could not have the lock at once; the poller will retry it.
        deferredWord = status | DeferredMark;
    }

    const DevCond* now = devCond.load();
    if (now != previous) {
        if (t)
            t->TraceF2(M, L"device condition changed");
        io->devCondChange(previous, now);
    }
    if (t)
        t->TraceF2(M, L"-");
}

const RTSResult& MDevice::doRTS()
{
    int status = 0;
    return doRTS(0, status);
}

const RTSResult& MDevice::doRTS(int& status)
{
    return doRTS(0, status);
}

const RTSResult& MDevice::doRTS(int handshake, int& status)
{
    static const wchar_t* M = L"MDevice.doRTS";
    mutil::MTrace* t = tracer.ptr();
    if (t)
        t->TraceF2(M, L"+Handshake %d", handshake);
    MMutexLocker lock(deviceLock, lockWait());
    if (!lock.IsLocked())
        return RTSResult::WriteError;
    const RTSResult* result = &RTSResult::WriteError;
    if (parallel)
        return *result;

    MByteBuffer request;
    MByteBuffer reply;
    for (int attempt = 0; attempt < RtsTries; ++attempt) {
        request.clear();
        reply.clear();
        int n = 1;
        model->addPrintData(&request, PDO_REALTIME_STATUS, 0, &n);
        if (n < 1)
            n = 1;

        int r;
        if ((io->getIfaceInfo() & 2) == 0) {
            r = writeRead(handshake, request, reply, n);
        } else {
            // One slice per expected reply byte, each answered on its own.
            int sliceLen = request.length() / n;
            r = 1;
            for (int i = 0; i < n; ++i) {
                MByteBuffer slice;
                slice.set(0, request, i * sliceLen, sliceLen);
                MByteBuffer one;
                r = writeRead(handshake, slice, one, 1);
                if (r == 1)
                    reply.append(one);
                slice.clear();
                one.clear();
                if (r != 1 || io->isDataAvailable())
                    break;
            }
        }

        result = replyResult(r, io, t, M, [&] { return model->parseRTS(&reply, &status) != 0; });
        if (result == &RTSResult::WriteError)
            break;
        if (result == &RTSResult::OK) {
            lastReplyTimer.Start();
            break;
        }
        if (attempt + 1 < RtsTries)
            sleepMs(RtsRetryPauseMs);
    }
    request.clear();
    reply.clear();

    int storeWord = -1;
    if (result != &RTSResult::OK) {
        if (t)
            t->TraceF2(M, L" Did not receive valid RTS data - Response: %ls", result->getText());
        status = lastASBPrintStatus.load();
        if (devCond.load() != &DevCond::Offline && lastReplyTimer.ElapsedTime() > NoReplyLimitMs) {
            if (t)
                t->TraceF(M, L"*Forcing to offline: No status responses.");
            // The services see the pin cleared, but the last accepted word
            // keeps the pin as the printer last reported it, so the first
            // good reply does not report a drawer change that never was.
            storeWord = status | STS_OFFLINE;
            status &= ~STS_DRAWER_PIN;
        }
        status |= STS_OFFLINE;
    } else {
        int last = lastASBPrintStatus.load();
        int deferred = deferredWord.exchange(0);
        if (deferred != 0)
            status = deferred & ~DeferredMark;
        else if (last != 0)
            status = last;
        if (t)
            t->TraceF2(M, L" if RTS return success,then set printStatus = lastASBPrintStatus = 0x%x", status);
        status &= ~STS_OFFLINE;
        if (t)
            t->TraceF2(M, L" if RTS return success,then updateOffline printStatus = 0x%x", status);
    }
    if (t)
        t->TraceF(M, L"processPrintStatus printStatus = 0x%x", status);
    processStatus(status, storeWord);
    if (t)
        t->TraceF2(M, L"- 0x%X", status);
    return *result;
}

const RTSResult& MDevice::doTally()
{
    static const wchar_t* M = L"MDevice.doTally";
    mutil::MTrace* t = tracer.ptr();
    if (t)
        t->TraceF2(M, L"+Handshake %d", 0);
    MMutexLocker lock(deviceLock, lockWait());
    if (!lock.IsLocked())
        return RTSResult::WriteError;
    if (parallel)
        return RTSResult::WriteError;

    MByteBuffer request;
    int n = 0;
    if (model->addPrintData(&request, PDO_TALLY, 0, &n) == 0) {
        request.clear();
        return RTSResult::WriteError;
    }
    MByteBuffer reply;
    if (n <= 0)
        n = TallyReplyLength;
    int r = exchange(1, request, -1, reply, n, 3000, true);
    // A report that never came must not take later input for itself.
    uint64_t mine = awaited.load();
    if ((mine & AwaitedReport) && (mine >> 32) == exchangeCount)
        awaited.compare_exchange_strong(mine, mine & AwaitedExchangeMask);
    // Any usage report counts as decoded.
    const RTSResult* result = replyResult(r, io, t, M, [] { return true; });
    if (t) {
        if (result != &RTSResult::OK)
            t->TraceF2(M, L"Process Tally information Failed");
        t->TraceF2(M, L"Process Tally information");
        t->TraceF2(M, L"doTally finish");
    }
    request.clear();
    reply.clear();
    return *result;
}

unsigned long MDevice::PollerRun(void*)
{
    static const wchar_t* M = L"MDevice.Poller";
    mutil::MTrace* t = tracer.ptr();
    if (t)
        t->TraceA(M, L"*Thread starting");
    int hours = model->tallyIntervalHours;
    bool tallyOn = hours >= 1 && hours <= 24;
    long interval = static_cast<long>(hours) * 3600000L;
    mutil::MTimer tallyTimer;
    tallyTimer.Start();
    for (;;) {
        poller.WaitResume();
        poller.WaitEvent(PollPeriodMs);
        if (poller.IsStopping()) {
            if (t)
                t->TraceA(M, L"*Thread stopping");
            return 0;
        }
        poller.ResetEvent();
        if (t)
            t->TraceF2(M, L"*Status poll...");
        if (!parallel)
            doRTS();
        if (tallyOn) {
            unsigned long now = mutil::MTimer::CurrentTime();
            if (static_cast<long>(static_cast<int>(tallyTimer.ElapsedTime(now))) > interval) {
                doTally();
                tallyTimer.Start(now);
            }
        }
    }
}

int MDevice::inputData(MIO* from, MByteBuffer* msgInProg, MByteBuffer* newData, long msSinceLast)
{
    static const wchar_t* M = L"MDevice.inputData";
    InputPathScope inputPath;
    mutil::MTrace* t = tracer.ptr();
    MIO* to = from ? from : io;
    if (msSinceLast > InputMessageGapMs) {
        if (t)
            t->TraceF(M, L" timeElapsed = %ld > MAX_INMESSAGE_TIME = %d", msSinceLast, InputMessageGapMs);
        if (asbInProgress) {
            if (t && t->IsWriting())
                t->TraceA(M, L"*Discarding partial ASB -- last data %ld ms ago. %s", msSinceLast,
                          asbBuffer.dump().c_str());
            // A reply byte that looked like the start of a status message is
            // still the reply: its bytes stay in the input message.
            asbInProgress = 0;
            asbInMsg = 0;
            asbBuffer.setLen(0);
        }
        if (msgInProg && msgInProg->notEmpty()) {
            if (t && t->IsWriting())
                t->TraceF2(M, L"*Input message -- last data %ld ms ago. %s", msSinceLast,
                           msgInProg->dump().c_str());
            const uint64_t a = awaited.load();
            if ((a & AwaitedReport) && awaitedLength(a) > 0)
                handOnReport(to, msgInProg, a);
            else
                handOnReply(to, msgInProg, a);
        }
    }
    if (!newData || newData->isEmpty())
        return 1;

    const uint64_t a = awaited.load();
    const int length = awaitedLength(a);
    if ((a & AwaitedReport) && length > 0 && msgInProg) {
        // A usage-counter report is text: collected whole, never searched
        // for status messages. It ends with its length or with the gap.
        if (msgInProg->isEmpty()) {
            asbInProgress = 0;
            asbInMsg = 0;
        }
        msgInProg->append(*newData);
        if (msgInProg->length() >= length)
            handOnReport(to, msgInProg, a);
        return 1;
    }
    if (newData->length() > TallyChunkMin) {
        model->UpdateTallyInfo(newData);
        return 1;
    }
    if (t)
        t->TraceF2(M, L" Process the data...");
    const unsigned char* bytes = newData->getConstBuffer();
    const int count = newData->length();
    for (int i = 0; i < count; ++i) {
        unsigned char b = bytes[i];
        bool taken = false;
        if (asbInProgress) {
            asbBuffer.append(b);
            int kind = model->isASB(&asbBuffer);
            if (kind == 0) {
                asbInProgress = 0;
                dropAsbBytes(msgInProg);
            } else if (kind == 1) {
                taken = true;
                keepAsbByte(msgInProg, b);
            } else {
                taken = true;
                dropAsbBytes(msgInProg);
                int word = 0;
                if (model->parseASB(&asbBuffer, &word) != 0)
                    processPrintStatus(word);
                asbInProgress = 0;
            }
            if (!asbInProgress && t)
                t->TraceF(M, L" It is not asb = %d", asbInProgress);
        }
        if (!taken) {
            asbBuffer.setLen(0);
            asbBuffer.append(b);
            if (model->isASB(&asbBuffer) == 1) {
                asbInProgress = 1;
                asbInMsg = 0;
                keepAsbByte(msgInProg, b);
            } else if (msgInProg) {
                msgInProg->append(b);
            }
        }
    }

    // The awaited reply is complete with its last byte: it goes on now, not
    // after the gap, together with what came in the same read (more than
    // expected is excess, as before). Bytes that may still start a status
    // message are not part of it; they stay behind.
    const uint64_t now = awaited.load();
    const int want = awaitedLength(now);
    if (msgInProg && want > 0 && !(now & AwaitedReport)) {
        const int held = asbInMsg < msgInProg->length() ? asbInMsg : msgInProg->length();
        const int complete = msgInProg->length() - held;
        if (complete >= want) {
            MByteBuffer tail;
            if (held > 0)
                tail.append(*msgInProg, complete, held);
            msgInProg->setLen(complete);
            handOnReply(to, msgInProg, now);
            if (held > 0)
                msgInProg->append(tail);
            asbInMsg = held;
        }
    }
    return 1;
}

void MDevice::handOnReply(MIO* to, MByteBuffer* msgInProg, uint64_t awaitedWas)
{
    if (to->addInputMessage(msgInProg) && awaitedLength(awaitedWas) > 0) {
        // Consumed, unless a new exchange has begun meanwhile.
        awaited.compare_exchange_strong(awaitedWas, awaitedWas & AwaitedExchangeMask);
    }
    msgInProg->setLen(0);
}

void MDevice::handOnReport(MIO* to, MByteBuffer* msgInProg, uint64_t awaitedWas)
{
    // The model empties what it parsed; the reply keeps its own copy.
    MByteBuffer report(*msgInProg);
    model->UpdateTallyInfo(&report);
    report.clear();
    handOnReply(to, msgInProg, awaitedWas);
}

// The bytes of a status message in progress also stand at the end of the
// input message, so that the reader keeps ending it after the message gap.
// They leave it again once the status message completes or breaks off. A
// reset of the input message meanwhile leaves fewer of them there.
void MDevice::keepAsbByte(MByteBuffer* msgInProg, unsigned char b)
{
    if (!msgInProg)
        return;
    msgInProg->append(b);
    ++asbInMsg;
}

void MDevice::dropAsbBytes(MByteBuffer* msgInProg)
{
    if (msgInProg) {
        int n = asbInMsg < msgInProg->length() ? asbInMsg : msgInProg->length();
        msgInProg->setLen(msgInProg->length() - n);
    }
    asbInMsg = 0;
}

// ------------------------------------------------------------ initialisation

void MDevice::initializePrinter(int kind)
{
    static const wchar_t* M = L"MDevice.initializePrinter";
    mutil::MTrace* t = tracer.ptr();
    if (t)
        t->TraceN(M, L"+");
    // A parallel port answers no status request, so an enable there can only
    // be checked the way a return from offline is.
    if (kind == 1 && parallel)
        kind = 0;
    bool send = (kind == 1 && firstOpenPending) || (kind == 0 && powerUpPending);
    mutil::MOposException* failure = nullptr;
    MMutexLocker lock(deviceLock, lockWait());
    if (!lock.IsLocked()) {
        failure = new mutil::MOposException(113);
    } else {
        if (send) {
            MByteBuffer cmd;
            try {
                model->addPrintData(&cmd, PDO_INITIALIZE, kind, nullptr);
                if (write(1, cmd, -1) != 0)
                    failure = new mutil::MOposException(111, "Failed I/O write.");
                else
                    powerUpPending = 0;
            } catch (mutil::MOposException* e) {
                failure = e;
            }
            cmd.clear();
        }
        if (!failure && kind == 1) {
            bool ok = false;
            for (int i = 0; i < InitCheckTries && !ok; ++i) {
                if (i > 0)
                    sleepMs(InitCheckPauseMs);
                ok = &doRTS() == &RTSResult::OK;
            }
            if (ok)
                firstOpenPending = 0;
            else
                failure = new mutil::MOposException(111, "Failed status get.");
        }
    }
    if (t)
        t->Trace(M, mutil::TLevel::API, failure, L"-");
    if (failure)
        throw failure;
}
