/*
 * Builds a printer transport from configuration and runs the work that the transports have in
 * common: opening, queued input, held bytes, cancelling reads and reopening a dropped port.
 * Callers go through write, read and writeRead, which pass output to the virtual port operations
 * of the derived class and take replies from a queue filled by addInputMessage. The queue and the
 * reader pointer are guarded by m_inputLock, held bytes by m_heldLock, and the port by m_portLock,
 * while atomics carry the flags that are tested without a lock. A transport has to be opened
 * before it moves data, and its derived destructor has to close it, because the base destructor
 * can no longer call the port operations.
 */
#include "MIO.h"

#include <fcntl.h>
#include <linux/kd.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>

#include <cstdarg>
#include <cstdint>
#include <cwchar>
#include <cwctype>

#include "CWString.h"
#include "MConfigData.h"
#include "MDeviceSettingsSync.h"
#include "MException.h"
#include "MIOEthernet.h"
#include "MIOParallel.h"
#include "MIOReader.h"
#include "MIORS232.h"
#include "MIOUsb.h"
#include "MMutexLocker.h"
#include "MOposException.h"
#include "MPaths.h"
#include "MString.h"
#include "MTrace.h"
#include "ModelInfo.h"

using mutil::MByteBuffer;
using mutil::MBufClassRef;
using mutil::MMutexLocker;
using mutil::MOposException;

namespace {

// The largest unsigned long stands for a wait without limit.
const unsigned long kNoLimit = static_cast<unsigned long>(-1);

// A negative time-out becomes kNoLimit, other values pass unchanged: -1 waits without end, 250
// waits 250 ms.
unsigned long waitMs(int timeout)
{
    return timeout < 0 ? kNoLimit : static_cast<unsigned long>(timeout);
}

// Transports the factory knows by name, in the order they are matched.
enum IOKind { KindRS232 = 0, KindParallel = 1, KindUSB = 2, KindEthernet = 3, KindCount = 4 };
// The order must match IOKind, since createIO uses one index for the name, for the model's
// ioSupport entry and for newTransport.
const wchar_t* const kKindNames[KindCount] = {L"RS232", L"Parallel", L"USB", L"Ethernet"};

MIO* newTransport(int kind)
{
    switch (kind) {
    case KindRS232:
        return new MIORS232();
    case KindParallel:
        return new MIOParallel();
    case KindUSB:
        return new MIOUsb();
    case KindEthernet:
        return new MIOEthernet();
    default:
        return nullptr;
    }
}

// Lengths are compared first, so a prefix does not match: "usb" equals "USB", "USB1" does not.
bool equalNoCase(const std::wstring& a, const wchar_t* b)
{
    size_t n = std::wcslen(b);
    if (a.size() != n)
        return false;
    for (size_t i = 0; i < n; ++i)
        if (std::towlower(a[i]) != std::towlower(b[i]))
            return false;
    return true;
}

// vswprintf reports an overflow as a negative result instead of a cut text, so a text of more than
// 2000 characters comes out as "<Error>".
std::wstring vformat(const wchar_t* format, va_list args)
{
    wchar_t work[2001];
    int n = std::vswprintf(work, sizeof work / sizeof work[0], format, args);
    if (n < 0)
        return L"<Error>";
    return std::wstring(work, static_cast<size_t>(n));
}

// Composed here, so the tracer gets one finished text.
void traceAt(mutil::MTrace* t, const mutil::TLevel* level, const wchar_t* method, const wchar_t* format,
             va_list args)
{
    if (!t || !t->IsWriting())
        return;
    std::wstring text = vformat(format, args);
    // The finished text goes in as an argument of %ls, so percent signs inside it are not taken as
    // format directives.
    t->Trace(method, level, L"%ls", text.c_str());
}

} // namespace

// The wake descriptor is non-blocking so that draining it when no cancel is pending returns at
// once. If eventfd fails, m_wakeFd is negative and the waits poll the port descriptor alone.
MIO::MIO(const wchar_t* name)
    : m_ifaceFlags(0),
      m_portHandle(-1),
      m_reader(nullptr),
      m_callbacks(nullptr),
      m_inputCount(0),
      m_open(0),
      m_portNumber(-1),
      m_model(nullptr),
      m_creatorThread(pthread_self()),
      m_portOpen(0),
      m_cancel(0),
      m_leakedReaders(0),
      m_reopenState(ReopenClosed),
      m_expected(0),
      m_wakeFd(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)),
      m_heldCount(0),
      m_name(name)
{
}

MIO::~MIO()
{
    // Each transport closes itself in its own destructor, while its port
    // operations still exist; a reader cannot be stopped from here.
    for (auto& m : m_inputList)
        m.Release();
    m_inputList.clear();
    if (m_wakeFd >= 0)
        ::close(m_wakeFd);
}

bool MIO::onCreatorThread() const
{
    return pthread_equal(m_creatorThread, pthread_self()) != 0;
}

// ---------------------------------------------------------------------------
// Factory

MIO* MIO::createIO(mutil::MConfigData* config, const ModelInfo* model, mutil::MTrace* tracer,
                   std::vector<std::wstring>* messages)
{
    const wchar_t* method = L"MIO.createIO";
    MIO* io = nullptr;
    try {
        if (tracer)
            tracer->TraceN(method, L"+");
        if (!config)
            throw new MOposException(104, "Missing OPOS configuration entry: %s", "IOType");
        std::wstring ioType = config->data(L"IOType", L"~");
        std::wstring ioPort = config->data(L"IOPort", L"0");
        if (tracer)
            tracer->TraceN(method, L"*Creating IO class for type <%ls>, port <%ls>", ioType.c_str(),
                           ioPort.c_str());

        // steps tells the two failures apart: 0 means no name matched, 1 a known type the model
        // does not support, 2 a transport was built. For "usb" the loop matches at k = 2; if
        // ioSupport[2] is 0, steps stays 1 and the second exception is thrown. A null model counts
        // as no support.
        int steps = 0;
        for (int k = 0; k < KindCount && steps == 0; ++k) {
            if (!equalNoCase(ioType, kKindNames[k]))
                continue;
            steps = 1;
            int flags = model ? model->ioSupport[k] : 0;
            if (flags != 0) {
                io = newTransport(k);
                if (!io)
                    throw new MOposException(104, "IO class type <%ls> is not available", kKindNames[k]);
                io->m_ifaceFlags = flags;
                steps = 2;
            }
        }
        if (steps == 0)
            throw new MOposException(104, "Invalid IO class type");
        if (steps == 1)
            throw new MOposException(104, "Printer doesn't support IO class type");

        io->m_ioType = ioType;
        io->m_ioPort = ioPort;
        io->m_model = model;
        // The port number stays -1 when the IOPort text does not convert to a number; the text
        // itself is kept in m_ioPort.
        io->m_portNumber = -1;
        int port = 0;
        if (mutil::MConvert(ioPort, port, 2))
            io->m_portNumber = port;
        // init runs last, so the transport can already use its type, port, model and interface
        // flags while it reads its settings.
        io->init(config, tracer, messages);
        return io;
    } catch (MOposException*) {
        // Exceptions travel as pointers here. This one is passed on unchanged, with its own code,
        // and its ownership goes to the caller; io may still be null, which delete accepts.
        delete io;
        throw;
    } catch (mutil::MException* e) {
        delete io;
        // The wrapper is built from *e, so e can be deleted only afterwards.
        MOposException* wrapped = new MOposException(104, 0, *e, "Unable to create IO class");
        delete e;
        throw wrapped;
    } catch (...) {
        delete io;
        throw new MOposException(104, "Unable to create IO class");
    }
}

// ---------------------------------------------------------------------------
// Open and close

void MIO::open(MIOCallbacks* callbacks)
{
    const wchar_t* method = L"MIO.open";
    traceN(method, L"+open one");
    if (m_open.load()) {
        traceN(method, L"+already open");
        throw new MOposException(110, "I/O class already open");
    }
    int r = openPort();
    if (r != 0) {
        traceN(method, L"+fail error = %d", r);
        // These are the results of openPort. MIOEthernet returns 2 for a failed connection, for
        // example, which reaches the caller as code 107.
        switch (r) {
        case 1:
            throw new MOposException(109, "Invalid port");
        case 2:
            throw new MOposException(107, "Failed open - port in use or not available?");
        case 3:
            throw new MOposException(111, "Failed port setup");
        default:
            throw new MOposException(111, "General port open failure");
        }
    }
    traceN(method, L"+open success start IOReader");
    // The flag goes up before the two settings steps, because write and read refuse to work while
    // m_open is 0.
    m_open.store(1);
    // Bytes held from an earlier connection must not be handed on as input of this one.
    dropHeldInput();
    try {
        // Both steps come before the reader starts, since the counted reads are meant for the time
        // when no reader thread takes the input. The callbacks are stored before the reader
        // threads that deliver to them exist.
        setEEP();
        checkTallyInfo();
        m_callbacks.store(callbacks);
        if (callbacks)
            startIOReader();
    } catch (...) {
        // Left fully closed, so that the next open starts afresh.
        m_callbacks.store(nullptr);
        closePort();
        m_open.store(0);
        throw;
    }
}

void MIO::close()
{
    const wchar_t* method = L"MIO.close";
    int wasOpen = m_open.load();
    traceN(method, L"+WasOpen %d", wasOpen);
    // The reader is stopped while the callbacks and the port are still in place, and the port is
    // closed after that. A second close finds m_open at 0 and just traces.
    if (wasOpen) {
        stopIOReader();
        m_callbacks.store(nullptr);
        traceN(method, L"Stop IOReader");
        closePort();
        m_open.store(0);
    }
    traceN(method, L"-");
}

void MIO::setEEP()
{
    if (m_model)
        MDeviceSettingsSync::setEEP(*this, m_model);
}

void MIO::checkTallyInfo()
{
    if (m_model)
        MDeviceSettingsSync::checkTallyInfo(*this, m_model);
}

// ---------------------------------------------------------------------------
// Writing and reading

int MIO::write(const MByteBuffer& data, int timeout)
{
    return write(1, data, timeout);
}

// Any nonzero handshake reaches the port as 1, and any nonzero port result reaches the caller as
// -2.
int MIO::write(int handshake, const MByteBuffer& data, int timeout)
{
    if (!m_open.load())
        return -2;
    int r = writePort(handshake ? 1 : 0, data, timeout);
    traceF(L"MIO.write", L"-%ls (%d)", r ? L"Failed" : L"Success", r);
    return r ? -2 : 0;
}

int MIO::writeRead(const MByteBuffer& data, int writeTimeout, MByteBuffer& reply, int inCount, int readTimeout)
{
    return writeRead(1, data, writeTimeout, reply, inCount, readTimeout);
}

// A failed write returns before the expected count is touched and leaves reply as it was.
int MIO::writeRead(int handshake, const MByteBuffer& data, int writeTimeout, MByteBuffer& reply, int inCount,
                   int readTimeout)
{
    int r = write(handshake, data, writeTimeout);
    if (r != 0)
        return r;
    // The count stays raised for the length of the read and is lowered on the exception path too;
    // otherwise the port reader would go on seeing an exchange that is over.
    dataExpected(1);
    try {
        r = read(reply, inCount, readTimeout);
    } catch (...) {
        dataExpected(0);
        throw;
    }
    dataExpected(0);
    return r;
}

int MIO::read(MByteBuffer& inBuffer, int inCount, int timeout)
{
    const wchar_t* method = L"MIO.read";
    if (!m_open.load())
        return -1;
    traceF(method, L"-start: read data\n");
    // Result 2 is taken as the event being signalled; anything else counts as no data.
    if (m_inputEvent.Wait(waitMs(timeout)) != 2) {
        inBuffer.setLen(0);
        traceF(method, L"-Failed: No data");
        return -1;
    }
    MMutexLocker lock(m_inputLock);
    // The event can be signalled with nothing queued. It is reset under m_inputLock, which
    // addInputMessage also holds when it queues and signals, so a message cannot slip in between
    // the test and the reset.
    if (m_inputList.empty()) {
        m_inputEvent.ResetEvent();
        inBuffer.setLen(0);
        traceF(method, L"-Failed: No data");
        return -1;
    }
    MBufClassRef<MByteBuffer> message = m_inputList.front();
    m_inputList.pop_front();
    m_inputCount.fetch_sub(1);
    const MByteBuffer& m = message.ref();
    inBuffer.setLen(0);
    // A longer message is split and its tail goes back to the front, ahead of later messages. With
    // 10 bytes queued and inCount 4, the caller gets 4, the other 6 wait for the next read, and
    // m_inputCount ends where it began. A negative inCount takes the whole message.
    if (inCount >= 0 && m.length() > inCount) {
        inBuffer.set(0, m, 0, inCount);
        inBuffer.setLen(inCount);
        MByteBuffer* rest = new MByteBuffer();
        rest->set(0, m, inCount, m.length() - inCount);
        m_inputList.push_front(MBufClassRef<MByteBuffer>(rest));
        m_inputCount.fetch_add(1);
    } else {
        inBuffer.set(0, m, 0, m.length());
        inBuffer.setLen(m.length());
    }
    // m refers to the buffer held by message, so the release has to follow the copying.
    message.Release();
    traceDump(method, inBuffer, L"-Success; ");
    return inBuffer.length();
}

bool MIO::addInputMessage(const MByteBuffer* message)
{
    if (!message)
        return false;
    // The stale test and the queueing share one lock with resetInput, so a reset falls wholly
    // before or wholly after them. The lock also keeps m_reader from being cleared between its
    // test and its use.
    MMutexLocker lock(m_inputLock);
    // A message begun before the last resetInput belongs to an exchange
    // that is over; it must not be taken as the next reply.
    if (m_reader && m_reader->isStaleMessage()) {
        traceF(L"MIO.addInputMessage", L"*Dropped message begun before the last reset");
        return false;
    }
    // The queue gets its own copy; the caller keeps its message and may reuse it.
    m_inputList.push_back(MBufClassRef<MByteBuffer>(new MByteBuffer(*message)));
    m_inputCount.fetch_add(1);
    traceF2(L"MIO.addInputMessage", L"inputEvent.SetEvent()-----1");
    m_inputEvent.SetEvent();
    traceF2(L"MIO.addInputMessage", L"inputEvent.SetEvent()-----2");
    return true;
}

int MIO::takeHeldInput(MByteBuffer& buffer)
{
    // The atomic count spares the lock in the usual case of nothing held.
    if (m_heldCount.load() == 0)
        return 0;
    MMutexLocker lock(m_heldLock);
    int n = m_held.length();
    buffer.append(m_held);
    m_held.setLen(0);
    m_heldCount.store(0);
    return n;
}

// With count 8 and 11 bytes in buffer, the last 3 are appended to m_held, behind bytes held
// earlier, and buffer is cut to 8. A negative count or a reply that is not too long changes
// nothing.
void MIO::keepReply(MByteBuffer& buffer, int count)
{
    if (count < 0 || buffer.length() <= count)
        return;
    MMutexLocker lock(m_heldLock);
    m_held.append(buffer, count, buffer.length() - count);
    m_heldCount.store(m_held.length());
    buffer.setLen(count);
}

void MIO::dropHeldInput()
{
    MMutexLocker lock(m_heldLock);
    m_held.clear();
    m_heldCount.store(0);
}

void MIO::resetInput()
{
    if (!m_open.load())
        return;
    MMutexLocker lock(m_inputLock);
    // The reader is reset under the same lock that empties the queue, so that a message in
    // progress cannot be queued as fresh input once the queue is clear.
    int pending = m_reader ? m_reader->reset() : 0;
    traceF(L"MIO.resetInput", L"*Cleared %d messages, plus %d bytes", static_cast<int>(m_inputList.size()),
           pending);
    for (auto& m : m_inputList)
        m.Release();
    m_inputList.clear();
    m_inputCount.store(0);
    m_inputEvent.ResetEvent();
}

// ---------------------------------------------------------------------------
// Auto-reopen

MIO::ReopenStep MIO::reopenStep(int reopenWaitMs) const
{
    // The reopening state must let writes through: reopenAndWrite calls writePort again, and that
    // nested call has to send instead of starting another reopen.
    int state = m_reopenState.load();
    if (state == ReopenReopening || state == ReopenOnline)
        return WriteNow;
    // The creator thread never reopens: only the poller and the other
    // threads that write bring the port back.
    if (state == ReopenClosedForReopen && !onCreatorThread() &&
        static_cast<int32_t>(m_reopenTimer.ElapsedTime()) >= reopenWaitMs)
        return ReopenFirst;
    // Reached on a port in the plain closed state, on the creator thread, or before the wait is
    // over. With a wait of 5000 ms, a write 1200 ms after the drop is refused.
    return Refuse;
}

int MIO::reopenAndWrite(int handshake, const MByteBuffer& data, int timeout, const wchar_t* method)
{
    if (openPort() != 0) {
        if (method)
            traceN(method, L"*Auto reopen failed");
        // A failed openPort may have left the plain closed state, as MIOEthernet does through
        // closePort and markClosed, and reopenStep would then refuse later writes. Setting the
        // state here keeps further attempts possible, and the restarted timer spaces them.
        m_reopenState.store(ReopenClosedForReopen);
        m_reopenTimer.Start();
        return -1;
    }
    if (method)
        traceN(method, L"+Auto reopen: Trying write");
    // openPort may already have set the online state. Taking it back to reopening keeps reads that
    // require an online port away until the first write has gone through.
    m_reopenState.store(ReopenReopening);
    if (writePort(handshake, data, timeout) < 0) {
        if (method)
            traceN(method, L"-Auto reopen: Failed write; so autoclosed");
        // The state after a failure is left to writePort; MIOEthernet has by then dropped the port
        // for another reopen.
        return -1;
    }
    m_reopenState.store(ReopenOnline);
    if (method)
        traceN(method, L"-Auto reopen: Success");
    return 0;
}

void MIO::markOnline()
{
    m_reopenState.store(ReopenOnline);
    // A cancel meant for the previous connection must not end the first read of the new one.
    m_cancel.store(0);
}

void MIO::markClosed()
{
    m_reopenState.store(ReopenClosed);
    m_reopenTimer.Start();
}

void MIO::dropForReopen()
{
    closePort();
    // Set after closePort, because a closePort that calls markClosed would overwrite it with the
    // plain closed state.
    m_reopenState.store(ReopenClosedForReopen);
    MByteBuffer scratch;
    // The negative time-out wakes a reader blocked in poll, which closing the descriptor from
    // another thread does not do by itself on Linux.
    readPort(scratch, -1);
}

int MIO::beginPortRead(int timeout, int notOnlinePauseMs, const wchar_t* method)
{
    // The cancel request is handled before the online test, since dropForReopen sends it when the
    // port is already closed.
    if (timeout < 0) {
        if (method)
            traceF(method, L"*Cancelling read");
        wakePortRead();
        return 0;
    }
    if (m_reopenState.load() != ReopenOnline) {
        if (method)
            traceF2(method, L"*Not online");
        // The pause keeps a reader that calls in a loop from spinning while the port is away.
        mutil::MTimer::Sleep(static_cast<unsigned long>(notOnlinePauseMs));
        return -1;
    }
    return 1;
}

void MIO::wakePortRead()
{
    // The flag is raised before the descriptor becomes readable, so a wait woken by the descriptor
    // finds the flag set.
    m_cancel.store(1);
    m_portEvent.SetEvent();
    if (m_wakeFd >= 0) {
        uint64_t one = 1;
        ssize_t n = ::write(m_wakeFd, &one, sizeof one);
        (void)n;
    }
}

void MIO::endPortRead()
{
    clearPortWake();
    m_portEvent.ResetEvent();
}

void MIO::clearPortWake()
{
    m_cancel.store(0);
    // One read of an eventfd takes its whole count, so three cancels in a row are cleared
    // together. With none pending the read fails at once, and the result is ignored.
    if (m_wakeFd >= 0) {
        uint64_t v;
        ssize_t n = ::read(m_wakeFd, &v, sizeof v);
        (void)n;
    }
}

int MIO::finishPortRead(const wchar_t* method, const MByteBuffer& buffer)
{
    endPortRead();
    traceDump(method, buffer, L"-Returning ");
    // The result is the length of the whole buffer, including bytes it held before the read.
    return buffer.length();
}

int MIO::waitReadable(int fd, int timeoutMs)
{
    const uint32_t start = static_cast<uint32_t>(mutil::MTimer::CurrentTime());
    for (;;) {
        // Tested on each pass before polling, so a pending cancel wins over input that is ready.
        if (m_cancel.load())
            return 2;
        int wait = -1;
        if (timeoutMs >= 0) {
            // The remaining time is worked out afresh each pass. With a limit of 500 ms and a
            // signal after 200, the next poll gets 300. A time-out of 0 returns 0 without polling.
            wait = timeoutMs - mutil::MTimer::ElapsedSince(start);
            if (wait <= 0)
                return 0;
        }
        struct pollfd pf[2] = {{fd, POLLIN, 0}, {m_wakeFd, POLLIN, 0}};
        int r = poll(pf, m_wakeFd >= 0 ? 2 : 1, wait);
        if (r < 0) {
            if (errno == EINTR)
                continue;
            return 1; // the read that follows reports the failure
        }
        if (r == 0)
            return 0;
        // poll reports hang-ups and errors even though only POLLIN was asked for; they count as
        // ready so that the following read finds them.
        if (pf[0].revents != 0)
            return 1;
        // The wake descriptor: a cancel, or one left over from an earlier
        // one that no read has taken yet.
        if (m_cancel.load())
            return 2;
        // The leftover count must be drained, or poll would return at once on each pass and the
        // loop would spin.
        uint64_t v;
        ssize_t n = ::read(m_wakeFd, &v, sizeof v);
        (void)n;
    }
}

// ---------------------------------------------------------------------------
// Reader threads

void MIO::startIOReader()
{
    if (m_reader)
        return;
    traceN(L"MIO.startIOReader", L"*");
    traceN(L"MIO.startIOReader", L"start MIOReader");
    // The pointer is published before start, because the reader's threads may call addInputMessage
    // as soon as they run, and that method looks at m_reader.
    MIOReader* reader = new MIOReader(this);
    {
        MMutexLocker lock(m_inputLock);
        m_reader = reader;
    }
    try {
        reader->start();
    } catch (...) {
        {
            MMutexLocker lock(m_inputLock);
            m_reader = nullptr;
        }
        // The reader is freed only when its threads have ended; otherwise it is left to them and
        // counted.
        if (reader->threadsEnded())
            delete reader;
        else
            m_leakedReaders.fetch_add(1);
        throw;
    }
}

void MIO::stopIOReader()
{
    MIOReader* reader = m_reader;
    if (!reader)
        return;
    traceN(L"MIO.stopIOReader", L"*");
    traceN(L"MIO.stopIOReader", L"stop MIOReader");
    // Called without m_inputLock: a reader thread may be waiting for that lock in addInputMessage
    // and could not end while it was held here.
    reader->stop();
    {
        MMutexLocker lock(m_inputLock);
        m_reader = nullptr;
    }
    if (reader->threadsEnded()) {
        delete reader;
    } else {
        // Its threads still use it; freeing it would crash them later.
        m_leakedReaders.fetch_add(1);
        traceN(L"MIO.stopIOReader", L"*Reader threads did not stop; reader left to them");
    }
}

// ---------------------------------------------------------------------------
// Operations the transports share

void MIO::initTraced(mutil::MTrace* tracer, const std::function<void()>& readSettings)
{
    const std::wstring method = traceMethod(L"init");
    // The tracer is stored first, so that the traces around readSettings can be written.
    m_tracer = tracer;
    traceN(method.c_str(), L"+");
    try {
        readSettings();
    } catch (MOposException* e) {
        traceConfigError(method.c_str(), e);
        traceN(method.c_str(), L"-");
        throw;
    }
    traceN(method.c_str(), L"-");
}

std::wstring MIO::traceMethod(const wchar_t* operation) const
{
    return m_name + L"." + operation;
}

void MIO::devCondChange(const DevCond* previous, const DevCond* current)
{
    // Only the change to offline on an online port acts. A null previous condition counts as not
    // offline, so a first report of offline drops the port, while a repeated one does not.
    if (m_reopenState.load() != ReopenOnline || !current || !current->Equals(DevCond::Offline))
        return;
    if (previous && previous->Equals(DevCond::Offline))
        return;
    traceN(traceMethod(L"devCondChange").c_str(), L"*Transitioning to offline. Close port.");
    MMutexLocker lock(m_portLock);
    dropForReopen();
}

void MIO::dataExpected(int expecting)
{
    if (expecting) {
        // fetch_add returns the old value, so the event is signalled when the count goes from 0 to
        // 1 and not for further exchanges.
        if (m_expected.fetch_add(1) + 1 == 1)
            m_portEvent.SetEvent();
    } else {
        int v = m_expected.load();
        // The count stops at 0 even if it is lowered once too often. A failed exchange reloads v,
        // which is why the loop body is empty.
        while (v > 0 && !m_expected.compare_exchange_weak(v, v - 1)) {
        }
    }
}

int MIO::readPortTally(MByteBuffer& buffer, int count, int timeout)
{
    return readPort(buffer, count, timeout);
}

int MIO::beepSound(int frequency, int duration)
{
    return beepSoundPort(frequency, duration);
}

int MIO::beepSoundPort(int frequency, int duration)
{
    // A frequency of 0 has to be refused here because it is the divisor below.
    if (frequency <= 0 || duration < 0)
        return 1;
    std::string path = mutil::MPaths::get(mutil::MPaths::ToneDevice);
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return 1;
    // KDMKTONE takes the duration in the high 16 bits and the tone's period in clock ticks in the
    // low 16. For 1000 Hz and 200 ms that is 200 * 65536 + 1193 = 13108393.
    unsigned long arg = (static_cast<unsigned long>(duration) << 16) + 1193180UL / static_cast<unsigned long>(frequency);
    int r = ioctl(fd, KDMKTONE, arg);
    ::close(fd);
    return r < 0 ? 1 : 0;
}

// ---------------------------------------------------------------------------
// Trace helpers

void MIO::traceN(const wchar_t* method, const wchar_t* format, ...) const
{
    va_list args;
    va_start(args, format);
    traceAt(m_tracer, mutil::TLevel::NORMAL, method, format, args);
    va_end(args);
}

void MIO::traceF(const wchar_t* method, const wchar_t* format, ...) const
{
    va_list args;
    va_start(args, format);
    traceAt(m_tracer, mutil::TLevel::FINE, method, format, args);
    va_end(args);
}

void MIO::traceF2(const wchar_t* method, const wchar_t* format, ...) const
{
    va_list args;
    va_start(args, format);
    traceAt(m_tracer, mutil::TLevel::FINER, method, format, args);
    va_end(args);
}

void MIO::traceDump(const wchar_t* method, const MByteBuffer& buffer, const wchar_t* format, ...) const
{
    mutil::MTrace* t = m_tracer;
    // Tested before anything else, so that no text is composed and no buffer copied while tracing
    // is off.
    if (!t || !t->IsWriting())
        return;
    va_list args;
    va_start(args, format);
    std::wstring text = vformat(format, args);
    va_end(args);
    MByteBuffer copy(buffer);
    int n = copy.dumpLen(t, mutil::TLevel::FINEST, 32);
    t->TraceAndDump2(method, mutil::TLevel::FINER, copy, n, L"%ls", text.c_str());
}

std::string MIO::narrow(const std::wstring& text)
{
    _CW cw(text.c_str());
    const char* n = cw.GetStrNarrow();
    // A null conversion result becomes an empty string, and the returned string is independent of
    // cw, which ends with this call.
    return n ? std::string(n) : std::string();
}

void MIO::traceConfigError(const wchar_t* method, std::exception* e) const
{
    mutil::MTrace* t = m_tracer;
    if (t)
        t->Trace(method, mutil::TLevel::CONFIG, e, L"*Configuration error");
}
