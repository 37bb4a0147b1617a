#include "MIORS232.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cwctype>
#include <string>

#include "MConfigData.h"
#include "MMutexLocker.h"
#include "MOposException.h"
#include "MPaths.h"
#include "MTimer.h"
#include "MTrace.h"

using mutil::MByteBuffer;
using mutil::MMutexLocker;
using mutil::MOposException;
using mutil::MTimer;

namespace {

const int kMaxPort = 40;
const int kBlockSize = 4096;
const int kReadArea = 4096;
// One read hands on at most this much (see the Ethernet transport).
const int kDrainLimit = 65536;
// Gap after the first reply byte that ends a counted read.
const int kReplyGapMs = 100;
// Pause after a failed read or write call, so a broken line never spins.
const int kFailPauseMs = 10;
// Pause of the port reader after a read that failed.
const int kFailedLinePauseMs = 100;
const unsigned long kNoLimit = static_cast<unsigned long>(-1);

const int name_arr[18] = {115200, 57600, 38400, 19200, 9600, 4800, 2400, 1200, 300,
                          115200, 57600, 38400, 19200, 9600, 4800, 2400, 1200, 300};
const speed_t speed_arr[18] = {B115200, B57600, B38400, B19200, B9600, B4800, B2400, B1200, B300,
                               B115200, B57600, B38400, B19200, B9600, B4800, B2400, B1200, B300};

// Remaining milliseconds until deadline, never negative.
int remainingMs(uint32_t start, int total)
{
    int left = total - MTimer::ElapsedSince(start);
    return left > 0 ? left : 0;
}

std::string devicePath(int port)
{
    // The pattern is fixed by the path table; only its number is filled.
    std::string pattern = mutil::MPaths::get(mutil::MPaths::SerialDevice);
    std::string number = std::to_string(port - 1);
    size_t at = pattern.find("%d");
    if (at == std::string::npos)
        return pattern + number;
    return pattern.substr(0, at) + number + pattern.substr(at + 2);
}

} // namespace

// ---------------------------------------------------------------------------

int opencom(int port, int baudRate, int dataBits, int stopBitsCode, int parityCode, int flowCode)
{
    std::string path = devicePath(port);
    int fd = ::open(path.c_str(), O_RDWR | O_EXCL | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return -1;
    // O_EXCL means nothing to a terminal; this keeps a second opener out.
    ioctl(fd, TIOCEXCL);

    auto fail = [fd]() {
        ::close(fd);
        return -1;
    };

    tcflush(fd, TCIOFLUSH);
    struct termios opt;
    if (tcgetattr(fd, &opt) != 0)
        return fail();
    opt.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHOE | ISIG | IEXTEN);
    opt.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    // Replies are binary: no byte may be translated or stripped on input.
    opt.c_iflag &= ~static_cast<tcflag_t>(INLCR | IGNCR | ICRNL | ISTRIP | PARMRK);

    int i = 0;
    for (; i < 18; ++i)
        if (name_arr[i] == baudRate)
            break;
    if (i == 18)
        return fail();
    tcflush(fd, TCIOFLUSH);
    cfsetispeed(&opt, speed_arr[i]);
    cfsetospeed(&opt, speed_arr[i]);
    opt.c_cflag |= CLOCAL | CREAD;
    if (tcsetattr(fd, TCSANOW, &opt) != 0)
        return fail();
    tcflush(fd, TCIOFLUSH);

    opt.c_cflag &= ~static_cast<tcflag_t>(CSIZE);
    if (dataBits == 7)
        opt.c_cflag |= CS7;
    else if (dataBits == 8)
        opt.c_cflag |= CS8;
    else
        return fail();
    opt.c_cflag &= ~static_cast<tcflag_t>(PARENB);

    switch (parityCode) {
    case 0:
        opt.c_cflag &= ~static_cast<tcflag_t>(PARENB);
        opt.c_iflag &= ~static_cast<tcflag_t>(INPCK);
        break;
    case 1:
        opt.c_cflag |= PARENB | PARODD;
        opt.c_iflag |= INPCK;
        break;
    case 2:
        opt.c_cflag |= PARENB;
        opt.c_cflag &= ~static_cast<tcflag_t>(PARODD);
        opt.c_iflag |= INPCK;
        break;
    default:
        return fail();
    }

    if (stopBitsCode == 0)
        opt.c_cflag &= ~static_cast<tcflag_t>(CSTOPB);
    else if (stopBitsCode == 1)
        opt.c_cflag |= CSTOPB;
    else
        return fail();

    if (flowCode == 1 || flowCode == 2) {
        opt.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
        opt.c_cflag |= CRTSCTS;
    } else if (flowCode == 3) {
        opt.c_cflag &= ~static_cast<tcflag_t>(CRTSCTS);
        opt.c_iflag |= IXON | IXOFF | IXANY;
    } else {
        return fail();
    }

    opt.c_cc[VTIME] = 100;
    opt.c_cc[VMIN] = 0;
    tcflush(fd, TCIFLUSH);
    if (tcsetattr(fd, TCSANOW, &opt) != 0)
        return fail();
    return fd;
}

// ---------------------------------------------------------------------------

MIORS232::MIORS232()
    : MIO(L"MIORS232"),
      m_baudRate(0),
      m_dataBits(0),
      m_parity(0),
      m_stopBits(0),
      m_charTime(0),
      m_fd(-1),
      m_stopBitsConfigured(1)
{
    m_portOpen = 0;
}

MIORS232::~MIORS232()
{
    close();
    closePort();
}

void MIORS232::init(mutil::MConfigData* config, mutil::MTrace* tracer, std::vector<std::wstring>*)
{
    initTraced(tracer, [&] {
        if (m_portNumber < 1 || m_portNumber > kMaxPort)
            throw new MOposException(104, "Invalid ioPort <%s>: Must be between 1 and %d", narrow(m_ioPort).c_str(),
                                     kMaxPort);
        if (!config)
            throw new MOposException(104, "Missing OPOS configuration entry: %s", "BaudRate");

        m_baudRate = config->data(L"BaudRate", 9600, 2);
        if (m_baudRate < 9600)
            throw new MOposException(104, "Invalid baudRate %d: Must be at least 9600", m_baudRate);

        m_dataBits = config->data(L"DataBits", 8, 2);
        if (m_dataBits != 7 && m_dataBits != 8)
            throw new MOposException(104, "Invalid dataBits %d: Must be 7 or 8", m_dataBits);

        std::wstring parity = config->data(L"Parity", L"None");
        wchar_t first = parity.empty() ? L'\0' : static_cast<wchar_t>(std::towupper(parity[0]));
        if (first == L'N')
            m_parity = 0;
        else if (first == L'O')
            m_parity = 1;
        else if (first == L'E')
            m_parity = 2;
        else
            throw new MOposException(104, "Invalid parity <%s>: Must begin with N, E, or O", narrow(parity).c_str());

        m_stopBitsConfigured = config->data(L"StopBits", 1, 2);
        if (m_stopBitsConfigured == 1)
            m_stopBits = 0;
        else if (m_stopBitsConfigured == 2)
            m_stopBits = 1;
        else
            throw new MOposException(104, "Invalid stopBits %d: Must be 1 or 2", m_stopBitsConfigured);

        long long bits = m_dataBits + 1 + (m_parity ? 1 : 0) + m_stopBitsConfigured;
        m_charTime = static_cast<int>(bits * 1000000LL / m_baudRate);

        traceN(L"MIORS232.init", L" Initializing IO port: Port %d, BaudRate %d, DataBits %d, Parity %ls, StopBits %d",
               m_portNumber, m_baudRate, m_dataBits, parity.c_str(), m_stopBitsConfigured);
        m_description = L"RS232(" + std::to_wstring(m_portNumber) + L")";
    });
}

int MIORS232::blockTimeout(int length) const
{
    long long ms = static_cast<long long>(length) * 5 * m_charTime / 1000 + 2000;
    return ms > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(ms);
}

int MIORS232::openPort()
{
    const wchar_t* method = L"MIORS232.openPort";
    traceN(method, L"+Opening <\\\\.\\COM%d>", m_portNumber);
    int fd = opencom(m_portNumber, m_baudRate, m_dataBits, m_stopBits, m_parity, 1);
    if (fd < 0) {
        traceN(method, L"-Failed");
        return 1;
    }
    m_fd = fd;
    m_portOpen = 1;
    clearPortWake();
    traceN(method, L"-Succeeded");
    return 0;
}

int MIORS232::closePort()
{
    const wchar_t* method = L"MIORS232.closePort";
    MMutexLocker lock(m_portLock);
    if (m_portOpen) {
        traceN(method, L"*Port closed");
        ioctl(m_fd, TIOCNXCL);
        ::close(m_fd);
        m_fd = -1;
        m_portOpen = 0;
    } else {
        traceN(method, L"*Port not open");
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Cancelling reads

bool MIORS232::cancelled()
{
    return m_cancel.load() != 0;
}

// ---------------------------------------------------------------------------
// Writing

bool MIORS232::dsrLow() const
{
    int lines = 0;
    if (ioctl(m_fd, TIOCMGET, &lines) != 0)
        return false; // no modem lines to read: counts as high
    return (lines & TIOCM_DSR) == 0;
}

int MIORS232::writePort(int handshake, const MByteBuffer& data, int timeout)
{
    const wchar_t* method = L"MIORS232.writePort";
    traceF(method, L"+Handshake %ls, Timeout %d; ", StrTrueFalse(handshake), timeout);
    int total = data.length();
    int loops = (total + kBlockSize - 1) / kBlockSize;
    for (int i = 0; i < loops; ++i) {
        int start = i * kBlockSize;
        int n = total - start < kBlockSize ? total - start : kBlockSize;
        MByteBuffer block(data.getConstBuffer() + start, n);
        traceDump(method, block, L"+looptimes %d, i %d; outDataEx data ", loops, i);
        int r = writePortEx(handshake, block, timeout);
        if (r != 0) {
            traceF(method, L"+looptimes %d, i %d; bStatus %d", loops, i, r);
            block.clear();
            return -1;
        }
        block.clear();
    }
    traceF(method, L"+looptimes %d, bStatus end %d", loops, 0);
    return 0;
}

int MIORS232::writePortEx(int handshake, const MByteBuffer& data, int timeout)
{
    const wchar_t* method = L"MIORS232.writePortEx";
    if (!m_portOpen) {
        traceN(method, L"*Not open");
        return -1;
    }
    int effective = timeout == -1 ? blockTimeout(data.length()) : timeout;
    if (effective < 0)
        effective = 0;
    uint32_t start = static_cast<uint32_t>(MTimer::CurrentTime());
    traceF(method, L"+Handshake %ls, Timeout %d(%d); ", StrTrueFalse(handshake), effective, timeout);

    if (handshake) {
        while (dsrLow()) {
            int32_t elapsed = MTimer::ElapsedSince(start);
            if (elapsed >= effective) {
                traceN(method, L"-%ls - Timed out with DSR low:ElapsedTime= %d >= outTimeout = %d", L"Failed",
                       static_cast<int>(elapsed), effective);
                return -1;
            }
            MTimer::Sleep(250);
        }
    }

    MMutexLocker lock(m_portLock);
    if (!m_portOpen)
        return -1;
    const unsigned char* p = data.getConstBuffer();
    int left = data.length();
    int last = 0;
    while (left > 0) {
        ssize_t n = ::write(m_fd, p, static_cast<size_t>(left));
        if (n > 0) {
            p += n;
            left -= static_cast<int>(n);
            last = static_cast<int>(n);
            continue;
        }
        int err = n < 0 ? errno : EAGAIN;
        int rest = remainingMs(start, effective);
        if (rest <= 0)
            return -1;
        // Wait for room instead of retrying at once; a line that reports an
        // error is tried again after a short pause until the deadline.
        struct pollfd pf = {m_fd, POLLOUT, 0};
        if (err == EAGAIN || err == EWOULDBLOCK || err == EINTR)
            poll(&pf, 1, rest);
        else
            poll(nullptr, 0, rest < kFailPauseMs ? rest : kFailPauseMs);
    }
    m_portEvent.SetEvent();
    bool ok = true;
    if (handshake && dsrLow()) {
        traceN(method, L" DSR low detected after write");
        ok = false;
    }
    traceF(method, L"-%ls - Wrote %d", StrSuccessFailed(ok), last);
    return ok ? 0 : -1;
}

// ---------------------------------------------------------------------------
// Reading

int MIORS232::beginRead(MByteBuffer& buffer, int timeout)
{
    const wchar_t* method = L"MIORS232.readPort";
    if (!m_portOpen) {
        traceN(method, L"*Not open");
        return -1;
    }
    if (timeout < 0) {
        traceN(method, L"*Cancelling read");
        wakePortRead();
        return 0;
    }
    traceF2(method, L"+Timeout %d", timeout);
    buffer.setLen(0);
    return 1;
}

int MIORS232::readPort(MByteBuffer& buffer, int timeout)
{
    const wchar_t* method = L"MIORS232.readPort";
    int ready = beginRead(buffer, timeout);
    if (ready <= 0)
        return ready;
    setTimeouts(timeout);

    // Nothing is read before the port's first write (or a cancel).
    m_portEvent.Wait(kNoLimit);

    // Waits for the first byte, then hands on everything there is: the
    // device assembles messages, so no gap is waited for here.
    int result = 0;
    const uint32_t start = static_cast<uint32_t>(MTimer::CurrentTime());
    unsigned char area[kReadArea];
    while (buffer.length() < kDrainLimit) {
        if (cancelled()) {
            MMutexLocker lock(m_portLock);
            traceF(method, L"*Read cancelled %ls", L"by reqeust");
            break;
        }
        if (buffer.isEmpty()) {
            int w = waitReadable(m_fd, remainingMs(start, timeout));
            if (w == 0)
                break; // no byte within the time-out
            if (w == 2)
                continue; // the cancel is handled at the top
        }
        ssize_t n = ::read(m_fd, area, sizeof area);
        if (n > 0) {
            buffer.append(area, 0, static_cast<int>(n));
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (buffer.notEmpty())
                break; // drained
            continue;
        }
        if (buffer.notEmpty())
            break; // the failure shows on the next read
        // The line failed (or hung up): pause so the reader does not spin.
        waitReadable(-1, timeout < kFailedLinePauseMs ? timeout : kFailedLinePauseMs);
        result = -1;
        break;
    }
    clearPortWake();
    if (result < 0)
        return -1;
    traceDump(method, buffer, L"-Returning ");
    return buffer.length();
}

int MIORS232::readPort(MByteBuffer& buffer, int count, int timeout)
{
    const wchar_t* method = L"MIORS232.readPort";
    int ready = beginRead(buffer, timeout);
    if (ready <= 0)
        return ready;
    int size = count > 8 ? count : 2;
    if (size > kReadArea)
        size = kReadArea;

    // A reply may arrive in pieces: gather until the count is reached or
    // the line stays quiet for a moment after the first byte.
    uint32_t start = static_cast<uint32_t>(MTimer::CurrentTime());
    uint32_t lastByte = start;
    unsigned char area[kReadArea];
    while (buffer.length() < size) {
        int rest = remainingMs(start, timeout);
        if (buffer.length() > 0) {
            int gap = remainingMs(lastByte, kReplyGapMs);
            if (gap < rest)
                rest = gap;
        }
        if (rest <= 0)
            break;
        int w = waitReadable(m_fd, rest);
        if (w == 2)
            break;
        if (w == 0)
            continue; // the limits are checked at the top
        ssize_t n = ::read(m_fd, area, static_cast<size_t>(size - buffer.length()));
        if (n > 0) {
            buffer.append(area, 0, static_cast<int>(n));
            lastByte = static_cast<uint32_t>(MTimer::CurrentTime());
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
            continue;
        return -1;
    }
    if (buffer.length() == 0)
        return 0;
    traceDump(method, buffer, L"-Returning ");
    return buffer.length();
}

void MIORS232::dataExpected(int)
{
}
