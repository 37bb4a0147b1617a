#include "MIOUsb.h"

#include <cstdint>
#include <cstring>

#include "MMutexLocker.h"
#include "MOposException.h"
#include "MTrace.h"
#include "ModelInfo.h"

using mutil::MByteBuffer;
using mutil::MMutexLocker;
using mutil::MOposException;
using mutil::MTimer;

namespace {

bool sameBytes(const MByteBuffer& a, const unsigned char* b, int n)
{
    return a.length() == n && (n == 0 || std::memcmp(a.getConstBuffer(), b, static_cast<size_t>(n)) == 0);
}

} // namespace

MIOUsb::MIOUsb()
    : MIO(L"MIOUsb"),
      m_handle(nullptr),
      m_typeChar(0),
      m_deviceId(0),
      m_lastCond(&DevCond::OK)
{
}

MIOUsb::~MIOUsb()
{
    // Before the library access goes: it unloads the library.
    close();
    closePort();
}

void MIOUsb::init(mutil::MConfigData* config, mutil::MTrace* tracer, std::vector<std::wstring>*)
{
    initTraced(tracer, [&] {
        mutil::MConfigData empty;
        const mutil::MConfigData& c = config ? *config : empty;
        std::wstring typeName = c.data(L"UsbDevTypeName", L"");
        std::wstring typeNumber = c.data(L"UsbDevTypeNumber", L"");
        if (!typeName.empty() && !typeNumber.empty()) {
            m_typeName = narrow(typeName);
            std::string number = narrow(typeNumber);
            m_typeChar = number.empty() ? '\0' : number[0];
            m_description = L"USB(" + typeName + L"-" + std::wstring(1, typeNumber[0]) + L")";
        } else {
            m_deviceId = c.data(L"UsbDevID", 0, 2);
            m_description = L"USB(" + std::to_wstring(m_deviceId) + L")";
        }
    });
    if (config)
        m_config = *config;
}

// ---------------------------------------------------------------------------
// Open and close

int MIOUsb::openPort()
{
    const wchar_t* method = L"MIOUsb.openPort";
    MMutexLocker lock(m_portLock);
    traceN(method, L"+Opening port");
    usb_dev_handle* old = m_handle.exchange(nullptr);
    waitHandleUnused();
    if (old)
        m_usb.closeDevice_Linux(old);
    usb_dev_handle* handle = nullptr;
    // Selection by type name needs a routine this system does not have,
    // so such a device never opens.
    if (m_typeName.empty())
        handle = m_usb.openDeviceByInternalID_Linux(static_cast<unsigned long>(m_deviceId));
    if (!handle)
        return 2;
    m_handle.store(handle);
    markOnline();
    char version[32];
    m_usb.getDriverVersion_Linux(handle, version, sizeof version);
    const bool slow = m_model && m_model->use2ST != 0;
    m_usb.setUSBTimeouts_Linux(handle, MIOUsb_linux::kReadTimeoutMs / 100,
                               (slow ? MIOUsb_linux::kWriteTimeout2STMs : MIOUsb_linux::kWriteTimeoutMs) / 100);
    // Due at once: the first poll after an open reports the status afresh.
    m_statusTimer.Start(MTimer::CurrentTime() - kStatusPollMs);
    m_lastStatus.setLen(0);
    return 0;
}

int MIOUsb::closePort()
{
    MMutexLocker lock(m_portLock);
    int state = m_reopenState.load();
    if (state == ReopenReopening || state == ReopenOnline) {
        usb_dev_handle* h = m_handle.exchange(nullptr);
        waitHandleUnused();
        if (h)
            m_usb.closeDevice_Linux(h);
    }
    m_lastStatus.setLen(0);
    markClosed();
    return 0;
}

// ---------------------------------------------------------------------------
// Writing

int MIOUsb::WriteDataBlock(usb_dev_handle* handle, const char* data, int length, int blockSize)
{
    if (blockSize <= 0 || length <= 0 || !data)
        return 0;
    int done = 0;
    while (done < length) {
        int n = length - done < blockSize ? length - done : blockSize;
        int w = m_usb.uWrite_Linux(handle, 0, data + done, static_cast<unsigned int>(n));
        if (w != n)
            break;
        done += n;
    }
    return done;
}

int MIOUsb::writeBlocks(const MByteBuffer& data)
{
    const wchar_t* method = L"MIOUsb.writePort";
    int length = data.length();
    int written = WriteDataBlock(m_handle.load(), reinterpret_cast<const char*>(data.getConstBuffer()), length,
                                 kBlockSize);
    int r = 0;
    if (written < length) {
        dropForReopen();
        r = -1;
    }
    traceF2(method, L"-%ls", r == 0 ? L"Success" : L"Failed");
    return r;
}

int MIOUsb::writePort(int handshake, const MByteBuffer& data, int timeout)
{
    MMutexLocker lock(m_portLock);
    switch (reopenStep(kReopenWaitMs)) {
    case ReopenFirst:
        // This transport reopens without traces.
        return reopenAndWrite(handshake, data, timeout, nullptr);
    case Refuse:
        return -1;
    default:
        return writeBlocks(data);
    }
}

// ---------------------------------------------------------------------------
// Reading

usb_dev_handle* MIOUsb::useHandle()
{
    MMutexLocker lock(m_portLock);
    usb_dev_handle* h = m_handle.load();
    if (m_reopenState.load() != ReopenOnline || !h)
        return nullptr;
    std::lock_guard<std::mutex> g(m_useMutex);
    ++m_handleUsers;
    return h;
}

void MIOUsb::doneHandle()
{
    std::lock_guard<std::mutex> g(m_useMutex);
    if (--m_handleUsers == 0)
        m_useDone.notify_all();
}

void MIOUsb::waitHandleUnused()
{
    // Bounded by the reads' own time-out.
    std::unique_lock<std::mutex> g(m_useMutex);
    m_useDone.wait(g, [this] { return m_handleUsers == 0; });
}

int MIOUsb::readPort(MByteBuffer& buffer, int timeout)
{
    const wchar_t* method = L"MIOUsb.readPort";
    // This transport's reads trace only what they return.
    int start = beginPortRead(timeout, kNotOnlinePauseMs, nullptr);
    if (start <= 0)
        return start;
    unsigned char area[kReadArea];
    char* const raw = reinterpret_cast<char*>(area);
    while (!m_cancel.load()) {
        bool statusDue;
        {
            MMutexLocker lock(m_portLock);
            if (m_reopenState.load() != ReopenOnline)
                break;
            statusDue = static_cast<int32_t>(m_statusTimer.ElapsedTime()) >= kStatusPollMs;
        }
        if (statusDue) {
            usb_dev_handle* h = useHandle();
            if (!h)
                break;
            int r = 0;
            const bool ok = m_usb.getSpecStatus_Linux(h, raw, sizeof area, &r);
            doneHandle();
            MMutexLocker lock(m_portLock);
            if (m_reopenState.load() != ReopenOnline)
                break;
            // Only a status that changed is input.
            if (ok && r > 0 && !sameBytes(m_lastStatus, area, r)) {
                buffer.append(area, 0, r);
                m_lastStatus.setLen(0);
                m_lastStatus.append(area, 0, r);
            }
            m_statusTimer.Start();
            if (buffer.notEmpty())
                break;
        }
        // The data read itself is the wait: it returns as soon as the
        // printer sends, else after the library's read time-out. A full
        // read may have more behind it.
        usb_dev_handle* h = useHandle();
        if (!h)
            break;
        int n = m_usb.uRead_Linux(h, 1, raw, sizeof area);
        while (n > 0) {
            buffer.append(area, 0, n);
            if (n < static_cast<int>(sizeof area) || buffer.length() >= kDrainLimit)
                break;
            n = m_usb.uRead_Linux(h, 1, raw, sizeof area);
        }
        doneHandle();
        if (buffer.notEmpty())
            break;
    }
    return finishPortRead(method, buffer);
}

int MIOUsb::readPort(MByteBuffer& buffer, int count, int)
{
    MMutexLocker lock(m_portLock);
    usb_dev_handle* h = m_handle.load();
    if (!h)
        return -1;
    unsigned char area[kReadArea];
    int n = m_usb.uRead_Linux(h, 1, reinterpret_cast<char*>(area), sizeof area);
    if (n <= 0)
        return n;
    // A reply in several transfers is one reply: read on while it is short
    // and the printer keeps sending.
    while (n > 0) {
        buffer.append(area, 0, n);
        if (buffer.length() >= count)
            break;
        n = m_usb.uRead_Linux(h, 1, reinterpret_cast<char*>(area), sizeof area);
    }
    // Whatever came with the reply is input for the port reader.
    keepReply(buffer, count);
    return buffer.length();
}

int MIOUsb::readPortTally(MByteBuffer& buffer, int count, int timeout)
{
    MMutexLocker lock(m_portLock);
    usb_dev_handle* h = m_handle.load();
    if (!h)
        return -1;
    // The first read is bounded by what the caller waits, for this transfer
    // only; a report in several transfers is gathered until it stops.
    int bound = timeout > 0 ? timeout : kTallyReadTimeoutMs;
    unsigned char area[kReadArea];
    int n = m_usb.uRead_Linux(h, 1, reinterpret_cast<char*>(area), sizeof area, bound);
    while (n > 0) {
        buffer.append(area, 0, n);
        if (count > 0 && buffer.length() >= count)
            break;
        n = m_usb.uRead_Linux(h, 1, reinterpret_cast<char*>(area), sizeof area, kReportGapMs);
    }
    keepReply(buffer, count);
    return buffer.length();
}

// ---------------------------------------------------------------------------
// Condition

void MIOUsb::devCondChange(const DevCond* previous, const DevCond* current)
{
    MIO::devCondChange(previous, current);
    // Remembered for the status polls of the reads.
    if (current)
        m_lastCond.store(current);
}
