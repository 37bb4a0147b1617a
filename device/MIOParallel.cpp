#include "MIOParallel.h"

#include <fcntl.h>
#include <linux/lp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "MConfigData.h"
#include "MMutexLocker.h"
#include "MOposException.h"
#include "MPaths.h"
#include "MTrace.h"

using mutil::MByteBuffer;
using mutil::MMutexLocker;
using mutil::MOposException;
using mutil::MTimer;

namespace {

int systemStatusRequest(int fd, unsigned long request, int* status)
{
    return ioctl(fd, request, status);
}

std::atomic<MIOParallel::StatusRequest> g_statusRequest{&systemStatusRequest};

} // namespace

MIOParallel::MIOParallel()
    : MIO(L"MIOParallel")
{
}

MIOParallel::~MIOParallel()
{
    close();
    closePort();
}

void MIOParallel::init(mutil::MConfigData*, mutil::MTrace* tracer, std::vector<std::wstring>*)
{
    initTraced(tracer, [&] {
        if (m_portNumber < 1 || m_portNumber > kMaxPort)
            throw new MOposException(104, "Invalid configData: ioPort <%s>; must be between 1 and %d",
                                     narrow(m_ioPort).c_str(), kMaxPort);
        traceN(L"MIOParallel.init", L" Initializing IO port: Port %d", m_portNumber);
        m_description = L"Parallel(" + std::to_wstring(m_portNumber) + L")";
    });
}

std::string MIOParallel::devicePath() const
{
    // The pattern's one "%d" takes the device number; it is never used as
    // a format.
    std::string path = mutil::MPaths::get(mutil::MPaths::ParallelDevice);
    size_t at = path.find("%d");
    if (at == std::string::npos)
        return path;
    return path.replace(at, 2, std::to_string(m_portNumber - 1));
}

int MIOParallel::getPortHandle()
{
    MMutexLocker lock(m_portLock);
    return m_portHandle;
}

// ---------------------------------------------------------------------------
// Open and close

int MIOParallel::openPort()
{
    const wchar_t* method = L"MIOParallel.openPort";
    MMutexLocker lock(m_portLock);
    traceN(method, L"+Opening port %d", m_portNumber);
    traceN(method, L"+Opening <%ls>", m_name.c_str());
    if (m_portHandle >= 0) {
        ::close(m_portHandle);
        m_portHandle = -1;
    }
    std::string path = devicePath();
    // Not inherited by children the host starts, and never the caller's
    // controlling terminal should the path lead to one.
    const int flags = O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    int fd = path.empty() ? -1 : ::open(path.c_str(), flags);
    if (fd < 0) {
        traceN(method, L"once portHandle == INVALID_HANDLE_VALUE lastError=%d", errno);
        MTimer::Sleep(kOpenRetryPauseMs);
        fd = path.empty() ? -1 : ::open(path.c_str(), flags);
        if (fd < 0) {
            traceN(method, L"twice portHandle == INVALID_HANDLE_VALUE lastError=%d", errno);
            return 3;
        }
    }
    m_portHandle = fd;
    traceN(method, L"portHandle 0x%X", static_cast<unsigned>(fd));
    markOnline();
    traceN(method, L"-Succeeded");
    return 0;
}

int MIOParallel::closePort()
{
    const wchar_t* method = L"MIOParallel.closePort";
    MMutexLocker lock(m_portLock);
    int state = m_reopenState.load();
    if ((state == ReopenReopening || state == ReopenOnline) && m_portHandle >= 0) {
        ::close(m_portHandle);
        m_portHandle = -1;
        traceN(method, L"*Port closed");
    } else {
        traceF(method, L"*Port not open");
    }
    markClosed();
    return 0;
}

bool MIOParallel::cycle(const wchar_t* method)
{
    closePort();
    m_reopenState.store(ReopenClosedForReopen);
    if (openPort() != 0) {
        traceN(method, L"*Auto reopen failed");
        m_reopenState.store(ReopenClosedForReopen);
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// Writing

MIOParallel::WriteOutcome MIOParallel::writeAll(const MByteBuffer& data, int timeout, int* written, int* err)
{
    const unsigned char* p = data.getConstBuffer();
    const int total = data.length();
    int done = 0;
    *err = 0;
    // A positive time-out bounds the whole write; none bounds the time
    // without progress, so a long job on a slow printer still goes out.
    const bool stallBound = timeout < 0;
    const int limit = stallBound ? kStallLimitMs : timeout;
    uint32_t since = static_cast<uint32_t>(MTimer::CurrentTime());
    bool pollReady = false;
    while (done < total) {
        int fd = m_portHandle;
        ssize_t n = fd >= 0 ? ::write(fd, p + done, static_cast<size_t>(total - done)) : -1;
        if (n > 0) {
            done += static_cast<int>(n);
            if (stallBound)
                since = static_cast<uint32_t>(MTimer::CurrentTime());
            pollReady = false;
            continue;
        }
        *err = n < 0 ? errno : 0;
        int left = limit - MTimer::ElapsedSince(since);
        if (left <= 0)
            break;
        if (*err == EINTR)
            continue;
        // Wait for room rather than spin. A device that reports itself
        // always writable (the lp driver has no poll) gets a short sleep.
        int slice = left < 10 ? left : 10;
        if (pollReady || fd < 0) {
            MTimer::Sleep(static_cast<unsigned long>(slice));
            pollReady = false;
        } else {
            struct pollfd pf = {fd, POLLOUT, 0};
            pollReady = poll(&pf, 1, slice) > 0;
        }
    }
    *written = done;
    if (done == total)
        return WroteAll;
    return done > 0 ? WroteSome : WroteNothing;
}

int MIOParallel::writePort(int handshake, const MByteBuffer& data, int timeout)
{
    const wchar_t* method = L"MIOParallel.writePort";
    traceF(method, L"*writePort");
    MMutexLocker lock(m_portLock);
    ReopenStep step = reopenStep(kReopenWaitMs);
    if (step == ReopenFirst) {
        traceN(method, L"*WaitTimeUntil GetCurrentThreadId WaitTimeUntil GetCurrentThreadId");
        return reopenAndWrite(handshake, data, timeout, method);
    }
    if (step == Refuse) {
        traceN(method, L"*Not open");
        return -1;
    }
    traceF2(method, L"write before locker");
    traceF2(method, L"write after locker");
    if (data.length() == 0)
        return 0;

    int written = 0;
    int err = 0;
    WriteOutcome outcome = writeAll(data, timeout, &written, &err);
    traceF2(method, L"after WriteFile portHandle 0x%x", static_cast<unsigned>(m_portHandle));
    if (outcome == WroteNothing) {
        // The device may have dropped the printer: a fresh descriptor
        // often takes the data where the old one did not.
        if (!cycle(method))
            return -1;
        traceN(method, L"-Auto reopen: Success");
        outcome = writeAll(data, timeout, &written, &err);
        if (outcome == WroteNothing) {
            traceN(method,
                   L"*Failed write twice,so autoclosing port:portHandle 0x%x,require length:%d,wrote length:%d,"
                   L"error:%d",
                   static_cast<unsigned>(m_portHandle), data.length(), written, err);
            dropForReopen();
            traceN(method, L"-%d - Error Code ", written);
            return -1;
        }
    }
    if (outcome == WroteSome) {
        // Part of a command stream is a corrupt print: never a success.
        traceN(method, L"*Incomplete write,portHandle 0x%x,require length:%d,wrote length:%d,error:%d",
               static_cast<unsigned>(m_portHandle), data.length(), written, err);
        traceN(method, L"-%d - Error Code ", written);
        return -1;
    }
    traceF(method, L"*Success write,portHandle 0x%x,require length:%d,wrote length:%d",
           static_cast<unsigned>(m_portHandle), data.length(), written);
    traceF(method, L"-%d - Error Code ", written);
    return 0;
}

// ---------------------------------------------------------------------------
// Reading

void MIOParallel::waitPass(const MTimer& pass, int ms)
{
    for (;;) {
        if (m_cancel.load())
            return;
        int left = ms - static_cast<int32_t>(pass.ElapsedTime());
        if (left <= 0)
            return;
        if (m_portEvent.Wait(static_cast<unsigned long>(left)) == 2)
            return;
    }
}

int MIOParallel::readPort(MByteBuffer& buffer, int timeout)
{
    const wchar_t* method = L"MIOParallel.readPort";
    int start = beginPortRead(timeout, kNotOnlinePauseMs, method);
    if (start <= 0)
        return start;
    traceF2(method, L"+Timeout %d", timeout);
    unsigned char area[kReadArea];
    for (;;) {
        MTimer pass;
        ssize_t n = 0;
        {
            traceF2(method, L"read before locker");
            MMutexLocker lock(m_portLock);
            traceF2(method, L"read after locker");
            if (m_reopenState.load() != ReopenOnline) {
                traceF(method, L"*Read cancelled because not online");
                break;
            }
            traceF2(method, L"*timer Start");
            pass.Start();
            std::memset(area, 0, sizeof area);
            n = ::read(m_portHandle, area, sizeof area);
            int err = n < 0 ? errno : 0;
            if (n > 0)
                traceF2(method, L"*ReadFile TRUE portHandle 0x%x", static_cast<unsigned>(m_portHandle));
            else
                traceF2(method, L"*ReadFile FALSE:0x%x portHandle 0x%x", static_cast<unsigned>(err),
                        static_cast<unsigned>(m_portHandle));
            // The device gives its status afresh only to a new descriptor.
            // The reopen must not swallow a cancel that came meanwhile.
            int cancelled = m_cancel.load();
            if (!cycle(method))
                return -1;
            if (cancelled)
                m_cancel.store(1);
            traceF2(method, L"*After SetCommTimeouts");
        }
        if (n <= 0) {
            traceF2(method, L"*less equal zero Added %d chars %x,%x,%x,%x", static_cast<int>(n), area[0], area[1],
                    area[2], area[3]);
            if (buffer.isEmpty()) {
                // Nothing came: pause before the next open and read. An
                // exchange that starts, or a cancel, ends the pause.
                if (m_expected.load() > 0) {
                    m_portEvent.ResetEvent();
                    waitPass(pass, kExpectingPassMs);
                } else {
                    waitPass(pass, kIdlePassMs);
                }
            }
            break;
        }
        // Everything the printer said goes on, in order: stale replies and
        // a status message may come in one read.
        buffer.append(area, 0, static_cast<int>(n));
        int expected = m_expected.load();
        traceF2(method, L"####%d", expected);
        if (expected == 0)
            break;
        traceF2(method, L"*not equal zero Added %d chars %x,%x,%x,%x", static_cast<int>(n), area[0], area[1],
                area[2], area[3]);
        waitPass(pass, kExpectingPassMs);
        if (m_cancel.load()) {
            traceF(method, L"*Read cancelled by request");
            break;
        }
        m_portEvent.ResetEvent();
    }
    endPortRead();
    traceF2(method, L"*After ResetEvent");
    traceDump(method, buffer, L"-Returning ");
    return buffer.length();
}

int MIOParallel::readPort(MByteBuffer& buffer, int count, int timeout)
{
    // One attempt: the settings check at open must not wait on a printer
    // without a reverse channel.
    const wchar_t* method = L"MIOParallel.readPort";
    int start = beginPortRead(timeout, kNotOnlinePauseMs, method);
    if (start <= 0)
        return start;
    unsigned char area[kReadArea];
    std::memset(area, 0, sizeof area);
    ssize_t n;
    {
        MMutexLocker lock(m_portLock);
        if (m_reopenState.load() != ReopenOnline)
            return -1;
        n = ::read(m_portHandle, area, sizeof area);
        if (!cycle(method))
            return -1;
    }
    if (n > 0) {
        buffer.append(area, 0, static_cast<int>(n));
        // Whatever came with the reply is input for the port reader.
        keepReply(buffer, count);
    }
    return finishPortRead(method, buffer);
}

// ---------------------------------------------------------------------------
// Status

void MIOParallel::setStatusRequest(StatusRequest request)
{
    g_statusRequest.store(request ? request : &systemStatusRequest);
}

int MIOParallel::queryStatus(int& status)
{
    MMutexLocker lock(m_portLock);
    int state = m_reopenState.load();
    if (m_portHandle < 0 || (state != ReopenOnline && state != ReopenReopening))
        return -1;
    // The driver writes a whole int.
    int value = 0;
    if (g_statusRequest.load()(m_portHandle, static_cast<unsigned long>(LPGETSTATUS), &value) < 0)
        return -1;
    status = value;
    return 0;
}
