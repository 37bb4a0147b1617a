// The drawer's exported functions. They only forward to the process's one
// drawer service object; no C++ exception may reach the host, and without a
// drawer object nothing is touched: methods report 101, getters 0, string
// getters an empty text.
#include "uposdevice.h"

#include <climits>
#include <cstdlib>
#include <new>

#include "JPOSSOFrame.h"
#include "MException.h"
#include "OposDrawer.h"

namespace {

const long kFailure = 104;
const long kClosed = 101;
// Keeps 4 x count characters within an int.
const long kMaxHostBytes = 0x1FFFFFFF;

// Destroys the drawer object; its destructor closes a service still open.
void releaseDrawer()
{
    OposDrawer* d = m_drawer;
    m_drawer = nullptr;
    delete d;
}

template <typename Call>
long method(Call call)
{
    try {
        if (!m_drawer)
            return kClosed;
        long result = 0;
        call(m_drawer, &result);
        return result;
    } catch (mutil::MException* e) {
        delete e;
    } catch (...) {
    }
    return kFailure;
}

long getNumber(long index)
{
    try {
        if (!m_drawer)
            return 0;
        long value = 0;
        m_drawer->GetPropertyNumber(index, &value);
        return value;
    } catch (mutil::MException* e) {
        delete e;
    } catch (...) {
    }
    return 0;
}

long setNumber(long index, long value)
{
    try {
        if (m_drawer)
            m_drawer->SetPropertyNumber(index, value);
    } catch (mutil::MException* e) {
        delete e;
    } catch (...) {
    }
    return 0;
}

char* getString(long index)
{
    try {
        wchar_t* text = nullptr;
        if (m_drawer)
            m_drawer->GetPropertyString(index, &text);
        return stringResult(text);
    } catch (mutil::MException* e) {
        delete e;
    } catch (...) {
    }
    return stringResult(nullptr);
}

long hostCount(long count, const void* bytes)
{
    if (!bytes || count < 0)
        return 0;
    return count > kMaxHostBytes ? kMaxHostBytes : count;
}

// Runs call with BinaryConversion forced to the nibble form, then puts the
// host's setting back.
template <typename Call>
long withNibbles(Call call)
{
    long saved = 0;
    m_drawer->GetPropertyNumber(mutil::MOposBaseSO::PIDX_BinaryConversion, &saved);
    if (saved != 1)
        m_drawer->SetPropertyNumber(mutil::MOposBaseSO::PIDX_BinaryConversion, 1);
    long result = 0;
    try {
        result = call();
    } catch (...) {
        m_drawer->SetPropertyNumber(mutil::MOposBaseSO::PIDX_BinaryConversion, saved);
        throw;
    }
    m_drawer->SetPropertyNumber(mutil::MOposBaseSO::PIDX_BinaryConversion, saved);
    return result;
}

} // namespace

// --- frame --------------------------------------------------------------------

UPOS_EXPORT long DOpen(wchar_t* logicalName, _XmlMap* pairs, int count)
{
    try {
        // A second open without a release: the earlier object would stay
        // attached to its device with its threads and claim lock.
        if (m_drawer)
            releaseDrawer();
        OposDrawer* d = new OposDrawer();
        m_drawer = d;
        eventStructDrawer.Sue = nSue;
        eventStructDrawer.Oce = nOce;
        eventStructDrawer.Ee = nEe;
        long result = 0;
        static wchar_t deviceClass[] = L"CashDrawer";
        d->OpenService(deviceClass, logicalName, &eventStructDrawer, &result, pairs, count);
        return result;
    } catch (mutil::MException* e) {
        delete e;
    } catch (...) {
    }
    return kFailure;
}

UPOS_EXPORT long DGetOpenResult()
{
    try {
        if (!m_drawer)
            return 0;
        long openResult = 0;
        m_drawer->GetOpenResult(&openResult);
        return openResult;
    } catch (mutil::MException* e) {
        delete e;
    } catch (...) {
    }
    return 0;
}

UPOS_EXPORT void DReleaseResource()
{
    try {
        releaseDrawer();
    } catch (mutil::MException* e) {
        delete e;
    } catch (...) {
    }
}

// --- methods ------------------------------------------------------------------

UPOS_EXPORT long DClaimDevice(long timeout)
{
    return method([&](OposDrawer* d, long* rc) { d->ClaimDevice(timeout, rc); });
}

UPOS_EXPORT long DReleaseDevice()
{
    return method([&](OposDrawer* d, long* rc) { d->ReleaseDevice(rc); });
}

UPOS_EXPORT long DClose()
{
    return method([&](OposDrawer* d, long* rc) { d->Close(rc); });
}

UPOS_EXPORT long DOpenDrawer()
{
    return method([&](OposDrawer* d, long* rc) { d->OpenDrawer(rc); });
}

UPOS_EXPORT long DWaitForDrawerClose(long beepTimeout, long beepFrequency, long beepDuration, long beepDelay)
{
    return method([&](OposDrawer* d, long* rc) {
        d->WaitForDrawerClose(beepTimeout, beepFrequency, beepDuration, beepDelay, rc);
    });
}

UPOS_EXPORT long DCheckHealth(long level)
{
    return method([&](OposDrawer* d, long* rc) { d->CheckHealth(level, rc); });
}

UPOS_EXPORT long DUpdateFirmware(wchar_t* file)
{
    return method([&](OposDrawer* d, long* rc) { d->UpdateFirmware(file, rc); });
}

UPOS_EXPORT long DCompareFirmwareVersion(wchar_t* file, long* comparison)
{
    return method([&](OposDrawer* d, long* rc) { d->CompareFirmwareVersion(file, comparison, rc); });
}

UPOS_EXPORT long DUpdateStatistics(wchar_t* statistics)
{
    return method([&](OposDrawer* d, long* rc) { d->UpdateStatistics(statistics, rc); });
}

UPOS_EXPORT long DResetStatistics(wchar_t* statistics)
{
    return method([&](OposDrawer* d, long* rc) { d->ResetStatistics(statistics, rc); });
}

// --- byte-data wrappers -----------------------------------------------------------

UPOS_EXPORT long DRetrieveStatistics(char* bytes, long byteCount)
{
    return method([&](OposDrawer* d, long* rc) {
        const long n = hostCount(byteCount, bytes);
        wchar_t* text = new (std::nothrow) wchar_t[2 * n + 1]();
        if (!text) {
            *rc = kFailure;
            return;
        }
        binaryConversion(bytes, static_cast<int>(n), text, static_cast<int>(2 * n + 1));
        try {
            // The service clears the pointer it is given, so it gets its own.
            wchar_t* handed = text;
            *rc = withNibbles([&] {
                long result = 0;
                d->RetrieveStatistics(&handed, &result);
                return result;
            });
        } catch (...) {
            delete[] text;
            throw;
        }
        delete[] text;
    });
}

UPOS_EXPORT long DDirectIO(long command, long* data, char* bytes)
{
    return method([&](OposDrawer* d, long* rc) {
        const long n = hostCount(data ? *data : 0, bytes);
        wchar_t* text = new (std::nothrow) wchar_t[4 * n + 1]();
        if (!text) {
            *rc = kFailure;
            return;
        }
        binaryConversion(bytes, static_cast<int>(n), text, static_cast<int>(4 * n + 1));
        try {
            long serviceData = 4 * n;
            wchar_t* handed = text;
            *rc = withNibbles([&] {
                long result = 0;
                d->DirectIO(command, &serviceData, &handed, &result);
                return result;
            });
        } catch (...) {
            delete[] text;
            throw;
        }
        delete[] text;
    });
}

// --- properties -----------------------------------------------------------------

UPOS_EXPORT long DGetClaimed() { return getNumber(1); }
UPOS_EXPORT long DGetDeviceEnabled() { return getNumber(3); }
UPOS_EXPORT long DGetFreezeEvents() { return getNumber(4); }
UPOS_EXPORT long DGetResultCode() { return getNumber(6); }
UPOS_EXPORT long DGetResultCodeExtended() { return getNumber(7); }
UPOS_EXPORT long DGetServiceObjectVersion() { return getNumber(8); }
UPOS_EXPORT long DGetState() { return getNumber(9); }
UPOS_EXPORT long DGetBinaryConversion() { return getNumber(11); }
UPOS_EXPORT long DGetPowerNotify() { return getNumber(13); }
UPOS_EXPORT long DGetPowerState() { return getNumber(14); }
UPOS_EXPORT long DGetCapPowerReporting() { return getNumber(501); }
UPOS_EXPORT long DGetCapStatisticsReporting() { return getNumber(502); }
UPOS_EXPORT long DGetCapUpdateStatistics() { return getNumber(503); }
UPOS_EXPORT long DGetCapCompareFirmwareVersion() { return getNumber(504); }
UPOS_EXPORT long DGetCapUpdateFirmware() { return getNumber(505); }
UPOS_EXPORT long DGetDrawerOpened() { return getNumber(1001); }
UPOS_EXPORT long DGetCapStatus() { return getNumber(1501); }
UPOS_EXPORT long DGetCapStatusMultiDrawerDetect() { return getNumber(1502); }

UPOS_EXPORT long DSetDeviceEnabled(long value) { return setNumber(3, value); }
UPOS_EXPORT long DSetFreezeEvents(long value) { return setNumber(4, value); }
UPOS_EXPORT long DSetBinaryConversion(long value) { return setNumber(11, value); }
UPOS_EXPORT long DSetPowerNotify(long value) { return setNumber(13, value); }

UPOS_EXPORT char* DGetCheckHealthText() { return getString(1000001); }
UPOS_EXPORT char* DGetDeviceDescription() { return getString(1000002); }
UPOS_EXPORT char* DGetDeviceName() { return getString(1000003); }
UPOS_EXPORT char* DGetServiceObjectDescription() { return getString(1000004); }
