// The drawer's exported functions. They only forward to the process's one
// drawer service object; no C++ exception may reach the host, and without a
// drawer object nothing is touched: methods report 101, getters 0, string
// getters an empty text.
#include "uposdevice.h"

#include <climits>
#include <cstdlib>

#include "JPOSSOForward.h"
#include "NibbleForm.h"
#include "OposDrawer.h"

namespace {

// Keeps 4 x count characters within an int.
const long kMaxHostBytes = 0x1FFFFFFF;

long hostCount(long count, const void* bytes)
{
    if (!bytes || count < 0)
        return 0;
    return count > kMaxHostBytes ? kMaxHostBytes : count;
}

} // namespace

// --- frame --------------------------------------------------------------------

UPOS_EXPORT long DOpen(wchar_t* logicalName, _XmlMap* pairs, int count)
{
    return frame::shielded(frame::kFailed, [&] {
        // The earlier object goes first: it would stay attached to its
        // device with its threads and claim lock.
        m_drawer.releaseForOpen();
        drawerCallbacks.take(nSue, nOce, nEe);
        static wchar_t deviceClass[] = L"CashDrawer";
        long result = 0;
        m_drawer.install(new OposDrawer(), [&](OposDrawer* d) {
            d->OpenService(deviceClass, logicalName, &eventStructDrawer, &result, pairs, count);
        });
        return result;
    });
}

UPOS_EXPORT long DGetOpenResult()
{
    return frame::forward(m_drawer, 0L, 0L, [](OposDrawer* d) {
        long openResult = 0;
        d->GetOpenResult(&openResult);
        return openResult;
    });
}

UPOS_EXPORT void DReleaseResource()
{
    frame::shielded(0, [] {
        m_drawer.release();
        return 0;
    });
}

// --- methods ------------------------------------------------------------------

UPOS_EXPORT long DClaimDevice(long timeout)
{
    return frame::method(m_drawer, [&](OposDrawer* d, long* rc) { d->ClaimDevice(timeout, rc); });
}

UPOS_EXPORT long DReleaseDevice()
{
    return frame::method(m_drawer, [&](OposDrawer* d, long* rc) { d->ReleaseDevice(rc); });
}

UPOS_EXPORT long DClose()
{
    return frame::method(m_drawer, [&](OposDrawer* d, long* rc) { d->Close(rc); }, SlotAccess::Exclusive);
}

UPOS_EXPORT long DOpenDrawer()
{
    return frame::method(m_drawer, [&](OposDrawer* d, long* rc) { d->OpenDrawer(rc); });
}

UPOS_EXPORT long DWaitForDrawerClose(long beepTimeout, long beepFrequency, long beepDuration, long beepDelay)
{
    // Ended by a close or a disable from another thread.
    return frame::method(
        m_drawer,
        [&](OposDrawer* d, long* rc) {
            d->WaitForDrawerClose(beepTimeout, beepFrequency, beepDuration, beepDelay, rc);
        },
        SlotAccess::Observe);
}

UPOS_EXPORT long DCheckHealth(long level)
{
    return frame::method(m_drawer, [&](OposDrawer* d, long* rc) { d->CheckHealth(level, rc); });
}

UPOS_EXPORT long DUpdateFirmware(wchar_t* file)
{
    return frame::method(m_drawer, [&](OposDrawer* d, long* rc) { d->UpdateFirmware(file, rc); });
}

UPOS_EXPORT long DCompareFirmwareVersion(wchar_t* file, long* comparison)
{
    return frame::method(m_drawer, [&](OposDrawer* d, long* rc) { d->CompareFirmwareVersion(file, comparison, rc); });
}

UPOS_EXPORT long DUpdateStatistics(wchar_t* statistics)
{
    return frame::method(m_drawer, [&](OposDrawer* d, long* rc) { d->UpdateStatistics(statistics, rc); });
}

UPOS_EXPORT long DResetStatistics(wchar_t* statistics)
{
    return frame::method(m_drawer, [&](OposDrawer* d, long* rc) { d->ResetStatistics(statistics, rc); });
}

// --- byte-data wrappers -----------------------------------------------------------

UPOS_EXPORT long DRetrieveStatistics(char* bytes, long byteCount)
{
    return frame::method(m_drawer, [&](OposDrawer* d, long* rc) {
        // Without memory for the text the call fails with 104.
        std::vector<wchar_t> text = nibbleText(bytes, hostCount(byteCount, bytes), 2);
        // The service clears the pointer it is given, so it gets its own.
        wchar_t* handed = text.data();
        NibbleForm<OposDrawer> nibbles(d);
        d->RetrieveStatistics(&handed, rc);
    });
}

UPOS_EXPORT long DDirectIO(long command, long* data, char* bytes)
{
    return frame::method(m_drawer, [&](OposDrawer* d, long* rc) {
        const long n = hostCount(data ? *data : 0, bytes);
        std::vector<wchar_t> text = nibbleText(bytes, n, 4);
        long serviceData = 4 * n;
        wchar_t* handed = text.data();
        NibbleForm<OposDrawer> nibbles(d);
        d->DirectIO(command, &serviceData, &handed, rc);
    });
}

// --- properties -----------------------------------------------------------------

UPOS_EXPORT long DGetClaimed() { return frame::getNumber(m_drawer, 1); }
UPOS_EXPORT long DGetDeviceEnabled() { return frame::getNumber(m_drawer, 3); }
UPOS_EXPORT long DGetFreezeEvents() { return frame::getNumber(m_drawer, 4); }
UPOS_EXPORT long DGetResultCode() { return frame::getNumber(m_drawer, 6); }
UPOS_EXPORT long DGetResultCodeExtended() { return frame::getNumber(m_drawer, 7); }
UPOS_EXPORT long DGetServiceObjectVersion() { return frame::getNumber(m_drawer, 8); }
UPOS_EXPORT long DGetState() { return frame::getNumber(m_drawer, 9); }
UPOS_EXPORT long DGetBinaryConversion() { return frame::getNumber(m_drawer, 11); }
UPOS_EXPORT long DGetPowerNotify() { return frame::getNumber(m_drawer, 13); }
UPOS_EXPORT long DGetPowerState() { return frame::getNumber(m_drawer, 14); }
UPOS_EXPORT long DGetCapPowerReporting() { return frame::getNumber(m_drawer, 501); }
UPOS_EXPORT long DGetCapStatisticsReporting() { return frame::getNumber(m_drawer, 502); }
UPOS_EXPORT long DGetCapUpdateStatistics() { return frame::getNumber(m_drawer, 503); }
UPOS_EXPORT long DGetCapCompareFirmwareVersion() { return frame::getNumber(m_drawer, 504); }
UPOS_EXPORT long DGetCapUpdateFirmware() { return frame::getNumber(m_drawer, 505); }
UPOS_EXPORT long DGetDrawerOpened() { return frame::getNumber(m_drawer, 1001); }
UPOS_EXPORT long DGetCapStatus() { return frame::getNumber(m_drawer, 1501); }
UPOS_EXPORT long DGetCapStatusMultiDrawerDetect() { return frame::getNumber(m_drawer, 1502); }

UPOS_EXPORT long DSetDeviceEnabled(long value) { return frame::setNumber(m_drawer, 3, value); }
UPOS_EXPORT long DSetFreezeEvents(long value) { return frame::setNumber(m_drawer, 4, value); }
UPOS_EXPORT long DSetBinaryConversion(long value) { return frame::setNumber(m_drawer, 11, value); }
UPOS_EXPORT long DSetPowerNotify(long value) { return frame::setNumber(m_drawer, 13, value); }

UPOS_EXPORT char* DGetCheckHealthText() { return frame::getString(m_drawer, 1000001); }
UPOS_EXPORT char* DGetDeviceDescription() { return frame::getString(m_drawer, 1000002); }
UPOS_EXPORT char* DGetDeviceName() { return frame::getString(m_drawer, 1000003); }
UPOS_EXPORT char* DGetServiceObjectDescription() { return frame::getString(m_drawer, 1000004); }
