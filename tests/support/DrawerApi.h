#pragma once

#include <string>

#include "TestHost.h"

namespace upostest {

// The drawer's exported functions, found by name in a loaded library as the
// host glue finds them. The signatures are those of uposdevice.h.
struct DrawerApi {
    explicit DrawerApi(const TestHost& host)
#define UPOS_D(name) name(host.fn<decltype(name)>(#name))
        : UPOS_D(DOpen), UPOS_D(DGetOpenResult), UPOS_D(DReleaseResource), UPOS_D(DClaimDevice),
          UPOS_D(DReleaseDevice), UPOS_D(DClose), UPOS_D(DOpenDrawer), UPOS_D(DWaitForDrawerClose),
          UPOS_D(DCheckHealth), UPOS_D(DUpdateFirmware), UPOS_D(DCompareFirmwareVersion),
          UPOS_D(DUpdateStatistics), UPOS_D(DResetStatistics), UPOS_D(DRetrieveStatistics), UPOS_D(DDirectIO),
          UPOS_D(DGetClaimed), UPOS_D(DGetDeviceEnabled), UPOS_D(DGetFreezeEvents), UPOS_D(DGetResultCode),
          UPOS_D(DGetResultCodeExtended), UPOS_D(DGetServiceObjectVersion), UPOS_D(DGetState),
          UPOS_D(DGetBinaryConversion), UPOS_D(DGetPowerNotify), UPOS_D(DGetPowerState),
          UPOS_D(DGetCapPowerReporting), UPOS_D(DGetCapStatisticsReporting), UPOS_D(DGetCapUpdateStatistics),
          UPOS_D(DGetCapCompareFirmwareVersion), UPOS_D(DGetCapUpdateFirmware), UPOS_D(DGetDrawerOpened),
          UPOS_D(DGetCapStatus), UPOS_D(DGetCapStatusMultiDrawerDetect), UPOS_D(DSetDeviceEnabled),
          UPOS_D(DSetFreezeEvents), UPOS_D(DSetBinaryConversion), UPOS_D(DSetPowerNotify),
          UPOS_D(DGetCheckHealthText), UPOS_D(DGetDeviceDescription), UPOS_D(DGetDeviceName),
          UPOS_D(DGetServiceObjectDescription)
#undef UPOS_D
    {
    }

    // Opens with the pairs of config under the logical name.
    long open(const std::wstring& logicalName, HostConfig& config) const
    {
        std::wstring name = logicalName;
        return DOpen(&name[0], config.pairs(), config.count());
    }

    long (*DOpen)(wchar_t*, _XmlMap*, int);
    long (*DGetOpenResult)();
    void (*DReleaseResource)();
    long (*DClaimDevice)(long);
    long (*DReleaseDevice)();
    long (*DClose)();
    long (*DOpenDrawer)();
    long (*DWaitForDrawerClose)(long, long, long, long);
    long (*DCheckHealth)(long);
    long (*DUpdateFirmware)(wchar_t*);
    long (*DCompareFirmwareVersion)(wchar_t*, long*);
    long (*DUpdateStatistics)(wchar_t*);
    long (*DResetStatistics)(wchar_t*);
    long (*DRetrieveStatistics)(char*, long);
    long (*DDirectIO)(long, long*, char*);
    long (*DGetClaimed)();
    long (*DGetDeviceEnabled)();
    long (*DGetFreezeEvents)();
    long (*DGetResultCode)();
    long (*DGetResultCodeExtended)();
    long (*DGetServiceObjectVersion)();
    long (*DGetState)();
    long (*DGetBinaryConversion)();
    long (*DGetPowerNotify)();
    long (*DGetPowerState)();
    long (*DGetCapPowerReporting)();
    long (*DGetCapStatisticsReporting)();
    long (*DGetCapUpdateStatistics)();
    long (*DGetCapCompareFirmwareVersion)();
    long (*DGetCapUpdateFirmware)();
    long (*DGetDrawerOpened)();
    long (*DGetCapStatus)();
    long (*DGetCapStatusMultiDrawerDetect)();
    long (*DSetDeviceEnabled)(long);
    long (*DSetFreezeEvents)(long);
    long (*DSetBinaryConversion)(long);
    long (*DSetPowerNotify)(long);
    char* (*DGetCheckHealthText)();
    char* (*DGetDeviceDescription)();
    char* (*DGetDeviceName)();
    char* (*DGetServiceObjectDescription)();
};

} // namespace upostest
