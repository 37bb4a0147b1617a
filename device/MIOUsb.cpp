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
    : m_handle(nullptr),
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
    const wchar_t* method = L"MIOUsb.init";
    m_tracer = tracer;
    traceN(method, L"+");
    try {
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
    } catch (MOposException* e) {
        traceConfigError(method, e);
        traceN(method, L"-");
        throw;
    }
    traceN(method, L"-");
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

int MIOUsb::readPort(MByteBuffer& buffer, int timeout)
{
    const wchar_t* method = L"MIOUsb.readPort";
    // This transport's reads trace only what they return.
    int start = beginPortRead(timeout, kNotOnlinePauseMs, nullptr);
    if (start <= 0)
        return start;
    unsigned char area[kReadArea];
    MTimer local;
    local.Start();
    for (;;) {
        const bool conditionOK = m_lastCond.load()->Equals(DevCond::OK);
        int statusLeft;
        {
            MMutexLocker lock(m_portLock);
            if (m_reopenState.load() != ReopenOnline)
                break;
            if (static_cast<int32_t>(m_statusTimer.ElapsedTime()) >= kStatusPollMs) {
                int r = 0;
                if (m_usb.getSpecStatus_Linux(m_handle.load(), reinterpret_cast<char*>(area), sizeof area, &r) &&
                    r > 0 && !sameBytes(m_lastStatus, area, r)) {
                    buffer.append(area, 0, r);
                    m_lastStatus.setLen(0);
                    m_lastStatus.append(area, 0, r);
                }
                m_statusTimer.Start();
                if (buffer.notEmpty())
                    break;
            }
            statusLeft = kStatusPollMs - static_cast<int32_t>(m_statusTimer.ElapsedTime());
        }
        int interval = m_expected.load() > 0 ? kExpectingPollMs : kDataPollMs;
        if (static_cast<int32_t>(local.ElapsedTime()) >= interval) {
            int n;
            {
                MMutexLocker lock(m_portLock);
                if (m_reopenState.load() != ReopenOnline)
                    break;
                local.Start();
                n = m_usb.uRead_Linux(m_handle.load(), 1, reinterpret_cast<char*>(area), sizeof area);
            }
            if (n > 0) {
                buffer.append(area, 0, n);
                if (m_expected.load() == 0)
                    break;
            } else if (buffer.notEmpty()) {
                break;
            }
        }
        int wait = interval - static_cast<int32_t>(local.ElapsedTime());
        if (conditionOK && statusLeft < wait)
            wait = statusLeft;
        if (wait > 0 && !m_cancel.load())
            m_portEvent.Wait(static_cast<unsigned long>(wait));
        if (m_cancel.load())
            break;
        m_portEvent.ResetEvent();
    }
    m_cancel.store(0);
    m_portEvent.ResetEvent();
    traceDump(method, buffer, L"-Returning ");
    return buffer.length();
}

int MIOUsb::readPort(MByteBuffer& buffer, int, int)
{
    MMutexLocker lock(m_portLock);
    usb_dev_handle* h = m_handle.load();
    if (!h)
        return -1;
    unsigned char area[kReadArea];
    int n = m_usb.uRead_Linux(h, 1, reinterpret_cast<char*>(area), sizeof area);
    if (n > 0)
        buffer.append(area, 0, n);
    return n;
}

int MIOUsb::readPortTally(MByteBuffer& buffer, int, int timeout)
{
    MMutexLocker lock(m_portLock);
    usb_dev_handle* h = m_handle.load();
    if (!h)
        return -1;
    // One read bounded by what the caller waits, for this transfer only.
    int bound = timeout > 0 ? timeout : kTallyReadTimeoutMs;
    unsigned char area[kReadArea];
    int n = m_usb.uRead_Linux(h, 1, reinterpret_cast<char*>(area), sizeof area, bound);
    if (n <= 0)
        return 0;
    buffer.append(area, 0, n);
    return n;
}

// ---------------------------------------------------------------------------
// Condition and expectations

void MIOUsb::devCondChange(const DevCond* previous, const DevCond* current)
{
    dropWhenOffline(previous, current, L"MIOUsb.devCondChange");
    // Remembered for the status polls of the reads.
    if (current)
        m_lastCond.store(current);
}

void MIOUsb::dataExpected(int expecting)
{
    countExpected(expecting);
}
