/*
 * Carries printer data over one TCP connection, with limits on connecting, stalled sends and
 * reads. Opening connects the socket and marks the port online; a failed send or a hang-up by the
 * printer closes it and leaves it waiting for a reopen, which a later writePort carries out. The
 * socket number is atomic, so that reads can wait on it without m_portLock, while connecting,
 * sending, receiving and closing hold that lock. Methods call one another with the lock already
 * held, so it must be one that the same thread can take again.
 */
#include "MIOEthernet.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <cwctype>

#include "MConfigData.h"
#include "MException.h"
#include "MMutexLocker.h"
#include "MOposException.h"
#include "MTrace.h"

using mutil::MByteBuffer;
using mutil::MMutexLocker;
using mutil::MOposException;
using mutil::MTimer;

namespace {

// Size of the stack area that one recv fills; longer input is appended piece by piece.
const int kRecvArea = 4096;
const int kNotOnlinePauseMs = 100;
// One read hands on at most this much, so that a printer that floods the
// line still has its input passed on in steady chunks.
const int kDrainLimit = 65536;
// Gap after a reply's last byte that ends a counted read short of its count.
const int kReplyGapMs = 100;

// "a.b.c.d" with four decimal numbers of at most 255; text after the fourth
// number is ignored (a ":port" suffix, for example).
bool parseAddress(const std::wstring& text, unsigned char out[4])
{
    // Leading white space is skipped; white space between the numbers makes the address invalid.
    size_t i = 0;
    while (i < text.size() && std::iswspace(text[i]))
        ++i;
    for (int part = 0; part < 4; ++part) {
        if (part > 0) {
            if (i >= text.size() || text[i] != L'.')
                return false;
            ++i;
        }
        if (i >= text.size() || text[i] < L'0' || text[i] > L'9')
            return false;
        unsigned value = 0;
        while (i < text.size() && text[i] >= L'0' && text[i] <= L'9') {
            value = value * 10 + static_cast<unsigned>(text[i] - L'0');
            // Checked after each digit, so value cannot overflow on a long run of digits: 256
            // fails at its third digit, when 25 * 10 + 6 passes 255.
            if (value > 255)
                return false;
            ++i;
        }
        // Numbers are stored as they are read, so out may be partly filled when a later one fails.
        out[part] = static_cast<unsigned char>(value);
    }
    return true;
}

} // namespace

MIOEthernet::MIOEthernet()
    : MIO(L"MIOEthernet"), m_address{0, 0, 0, 0}, m_printSocket(-1)
{
}

MIOEthernet::~MIOEthernet()
{
    // Stops the reader threads while the port operations of this class still exist. The closePort
    // that follows covers a socket held while m_open is 0; without a socket it only traces.
    close();
    closePort();
}

void MIOEthernet::init(mutil::MConfigData* config, mutil::MTrace* tracer, std::vector<std::wstring>*)
{
    // The lambda captures by reference, which is sound because initTraced runs it before
    // returning.
    initTraced(tracer, [&] {
        if (!config)
            throw new MOposException(104, "Missing OPOS configuration entry: %s", "EthIPAddr");
        // The fallback text holds no digit, so parseAddress rejects it and the missing entry ends
        // in the exception below.
        m_addressText = config->data(L"EthIPAddr", L"~");
        if (!parseAddress(m_addressText, m_address))
            throw new MOposException(104, "Invalid ethIpAddr <%s>", narrow(m_addressText).c_str());
        m_description = L"Ethernet(" + std::to_wstring(m_address[0]) + L"." + std::to_wstring(m_address[1]) + L"." +
                        std::to_wstring(m_address[2]) + L"." + std::to_wstring(m_address[3]) + L")";
    });
}

// ---------------------------------------------------------------------------
// Connection

void MIOEthernet::doConnect(int sock, sockaddr_in address, int timeoutMs)
{
    int flags = fcntl(sock, F_GETFL, 0);
    // Non-blocking mode makes connect return at once with EINPROGRESS, so that poll can apply
    // timeoutMs in place of the system's own, often much longer, limit.
    if (flags < 0 || fcntl(sock, F_SETFL, flags | O_NONBLOCK) != 0)
        throw new mutil::MException("MIOEthernet.doConnect", "Connect: Failed connect call", __LINE__);
    int r = connect(sock, reinterpret_cast<sockaddr*>(&address), sizeof address);
    bool ok = r == 0;
    if (!ok && errno == EINPROGRESS) {
        uint32_t start = static_cast<uint32_t>(MTimer::CurrentTime());
        for (;;) {
            // Taken afresh after a signal interrupts poll, so interruptions do not stretch the
            // limit.
            int left = timeoutMs - MTimer::ElapsedSince(start);
            if (left <= 0)
                break;
            struct pollfd pf = {sock, POLLOUT, 0};
            int pr = poll(&pf, 1, left);
            if (pr < 0 && errno == EINTR)
                continue;
            if (pr > 0) {
                int err = 0;
                socklen_t len = sizeof err;
                // A writable socket only says that the attempt has ended; SO_ERROR tells whether
                // it succeeded.
                ok = getsockopt(sock, SOL_SOCKET, SO_ERROR, &err, &len) == 0 && err == 0;
            }
            break;
        }
    }
    // The original flags are restored once connected. On a throw the socket stays open here, and
    // the handler in openPort closes it.
    if (!ok || fcntl(sock, F_SETFL, flags) != 0)
        throw new mutil::MException("MIOEthernet.doConnect", "Connect: Failed connect call", __LINE__);
    int size = kSendBufferBytes;
    // The results of both setsockopt calls are ignored, since the connection works without these
    // settings.
    setsockopt(sock, SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
    // Commands are short and each waits for the last: none may sit in the
    // stack waiting for the acknowledgement of the one before.
    int one = 1;
    setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

int MIOEthernet::openPort()
{
    const wchar_t* method = L"MIOEthernet.openPort";
    MMutexLocker lock(m_portLock);
    try {
        int sock = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (sock < 0)
            throw new mutil::MException("MIOEthernet.openPort", "Failed creation of a socket", __LINE__);
        // Stored before connecting, so that closePort in the handler below finds the socket and
        // closes it.
        m_printSocket.store(sock);
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_port = htons(kPrinterPort);
        // The four bytes are already in network order, first number first, so they are copied
        // without conversion.
        std::memcpy(&address.sin_addr.s_addr, m_address, 4);
        doConnect(sock, address, kConnectTimeoutMs);
    } catch (mutil::MException* e) {
        delete e;
        // Also sets the plain closed state and restarts the reopen timer; reopenAndWrite puts its
        // own state back afterwards.
        closePort();
        traceN(method, L"-Failed");
        return 2;
    }
    markOnline();
    traceN(method, L"-Succeeded");
    return 0;
}

int MIOEthernet::closePort()
{
    const wchar_t* method = L"MIOEthernet.closePort";
    MMutexLocker lock(m_portLock);
    int sock = m_printSocket.load();
    // Closing twice is harmless, and the second call leaves the reopen state and its timer as they
    // are.
    if (sock < 0) {
        traceN(method, L"*Sockets already closed");
        return 0;
    }
    traceN(method, L"+Closing sockets");
    ::close(sock);
    m_printSocket.store(-1);
    traceN(method, L" Print socket");
    markClosed();
    traceN(method, L"-");
    return 0;
}

// ---------------------------------------------------------------------------
// Writing

int MIOEthernet::writePort(int handshake, const MByteBuffer& data, int timeout)
{
    // Held through the whole send, so that data from two threads cannot mix on the line. A reopen
    // passes through openPort and a nested writePort under this same lock.
    MMutexLocker lock(m_portLock);
    switch (reopenStep(kReopenWaitMs)) {
    case ReopenFirst:
        return reopenAndWrite(handshake, data, timeout, L"MIOEthernet.writePort");
    case Refuse:
        return -1;
    default:
        return sendAll(data);
    }
}

int MIOEthernet::sendAll(const MByteBuffer& data)
{
    const wchar_t* method = L"MIOEthernet.writePort";
    traceF2(method, L"+");
    int sock = m_printSocket.load();
    const unsigned char* p = data.getConstBuffer();
    int left = data.length();
    // The stall limit counts from the last bytes accepted, not from the start, so a slow printer
    // that keeps taking data is not cut off however long the whole send lasts. The caller's
    // time-out plays no part here.
    uint32_t lastProgress = static_cast<uint32_t>(MTimer::CurrentTime());
    while (left > 0 && sock >= 0) {
        // Never blocking and never raising SIGPIPE: a vanished printer must
        // give a failed write, not a hung or killed host.
        ssize_t n = send(sock, p, static_cast<size_t>(left), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            p += n;
            left -= static_cast<int>(n);
            lastProgress = static_cast<uint32_t>(MTimer::CurrentTime());
            if (left > 0)
                traceF2(method, L"  Partial write - %d", static_cast<int>(n));
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            int rest = kStallLimitMs - MTimer::ElapsedSince(lastProgress);
            if (rest <= 0)
                break;
            struct pollfd pf = {sock, POLLOUT, 0};
            // The result is not needed: the next send shows whether there is room, and the stall
            // limit is tested again if there is none.
            poll(&pf, 1, rest);
            continue;
        }
        break;
    }
    // Empty data gets here without a send and counts as success.
    if (left == 0)
        return 0;
    // Part of the data may have gone out. Dropping the connection keeps the next write from
    // continuing in the middle of a broken command.
    dropForReopen();
    return -1;
}

// ---------------------------------------------------------------------------
// Reading

int MIOEthernet::receive(MByteBuffer& buffer, int most, const wchar_t* method)
{
    // Keeps another thread from closing the socket, and its number from being reused, between the
    // test and recv.
    MMutexLocker lock(m_portLock);
    int sock = m_printSocket.load();
    if (m_reopenState.load() != ReopenOnline || sock < 0) {
        traceF(method, L"*Read cancelled because not online");
        return -1;
    }
    unsigned char area[kRecvArea];
    int got = 0;
    while (got < most) {
        // The last piece is cut to what is still allowed: with most 65536 and 65000 received, 536
        // bytes are asked for.
        int want = most - got < kRecvArea ? most - got : kRecvArea;
        ssize_t n = recv(sock, area, static_cast<size_t>(want), MSG_DONTWAIT);
        if (n > 0) {
            buffer.append(area, 0, static_cast<int>(n));
            got += static_cast<int>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        // Nothing more is waiting, so what has been gathered is returned, possibly 0 bytes. A recv
        // result of 0 is no error but the end of the stream, and goes on to the hang-up below.
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            break;
        // The printer hung up: drop the connection now, so the next write
        // reconnects instead of sending into a dead socket.
        traceN(method, L"*Connection closed by the printer");
        closePort();
        // Set after closePort, whose markClosed would otherwise leave the plain closed state, from
        // which no write reopens.
        m_reopenState.store(ReopenClosedForReopen);
        // Bytes that came before the hang-up are still delivered; the next read reports that the
        // port is not online.
        return got > 0 ? got : -1;
    }
    return got;
}

int MIOEthernet::readPort(MByteBuffer& buffer, int timeout)
{
    const wchar_t* method = L"MIOEthernet.readPort";
    int start = beginPortRead(timeout, kNotOnlinePauseMs, method);
    // A cancelling call returns here without endPortRead, so its flag and wake descriptor stay
    // raised for the blocked read they are meant to end.
    if (start <= 0)
        return start;
    traceF2(method, L"+Timeout %d", timeout);
    const uint32_t callStart = static_cast<uint32_t>(MTimer::CurrentTime());
    for (;;) {
        // Read again on each pass, because a writer may have dropped the connection during the
        // wait.
        const int sock = m_printSocket.load();
        if (m_reopenState.load() != ReopenOnline || sock < 0) {
            traceF(method, L"*Read cancelled because not online");
            break;
        }
        // One limit covers the whole call, so a wake-up that brings no bytes waits on with what is
        // left of it. A time-out of 0 ends here at once.
        const int left = timeout - MTimer::ElapsedSince(callStart);
        if (left <= 0)
            break;
        // Waits without m_portLock, so that writes can go out while the reader sits idle.
        const int w = waitReadable(sock, left);
        if (w == 2) {
            traceF(method, L"*Read cancelled by request");
            break;
        }
        if (w == 0)
            break;
        // Everything there is goes on at once; the device assembles it.
        if (receive(buffer, kDrainLimit, method) != 0)
            break;
    }
    return finishPortRead(method, buffer);
}

int MIOEthernet::readPort(MByteBuffer& buffer, int count, int timeout)
{
    // Used before the reader threads run: the reply ends with its count, or
    // a moment after its last byte when it is shorter.
    const wchar_t* method = L"MIOEthernet.readPort";
    int start = beginPortRead(timeout, kNotOnlinePauseMs, method);
    if (start <= 0)
        return start;
    // A count of 0 or less is treated as 1, so the read ends with the first bytes to arrive.
    const int want = count > 0 ? count : 1;
    const uint32_t callStart = static_cast<uint32_t>(MTimer::CurrentTime());
    uint32_t lastByte = callStart;
    while (buffer.length() < want) {
        const int sock = m_printSocket.load();
        if (m_reopenState.load() != ReopenOnline || sock < 0)
            break;
        int left = timeout - MTimer::ElapsedSince(callStart);
        // Once something has arrived, the shorter of the two limits holds. With a time-out of 1000
        // ms and 5 of 8 bytes in after 40 ms, 960 ms remain but the gap allows 100, so the read
        // ends at about 140 ms with 5 bytes.
        if (buffer.notEmpty()) {
            int gap = kReplyGapMs - MTimer::ElapsedSince(lastByte);
            if (gap < left)
                left = gap;
        }
        if (left <= 0)
            break;
        const int w = waitReadable(sock, left);
        if (w == 2)
            break;
        if (w == 0)
            continue; // the limits are checked at the top
        // Asks for no more than is missing, so bytes beyond the reply stay in the socket for the
        // next read.
        int n = receive(buffer, want - buffer.length(), method);
        if (n < 0)
            break;
        // The gap restarts only when bytes really came, not on a wake-up without data.
        if (n > 0)
            lastByte = static_cast<uint32_t>(MTimer::CurrentTime());
    }
    return finishPortRead(method, buffer);
}
