#pragma once

// The host interface of libuposdevice.so: flat C functions found by name.
// Wide text is wchar_t (32-bit); long is the platform's long.
//
// Order per device: register the three callbacks, open, use, close,
// release the resource. Callbacks are taken into the device's record at
// each open, and run on the device's event thread.

#include "MExport.h"
#include "_XmlMap.h"
#include "api/EventStruct.h"

// Printer callbacks.
UPOS_EXPORT void CSueWithCallback(SueCallback callback);
UPOS_EXPORT void COceWithCallback(OceCallback callback);
UPOS_EXPORT void CEeWithCallback(EeCallback callback);

// Drawer callbacks.
UPOS_EXPORT void DSueWithCallback(SueCallback callback);
UPOS_EXPORT void DOceWithCallback(OceCallback callback);
UPOS_EXPORT void DEeWithCallback(EeCallback callback);

// Makes the printer service object and opens it with the configuration
// pairs; returns the open's result code. The object stays, whatever the
// result, until CReleaseResource; an earlier object is released first.
UPOS_EXPORT long COpen(wchar_t* logicalName, _XmlMap* pairs, int count);
// OpenResult of the last open; 0 without a printer object.
UPOS_EXPORT long CGetOpenResult();
// Destroys the printer service object (closing it when still open).
UPOS_EXPORT void CReleaseResource();

// ---------------------------------------------------------------------------
// Cash drawer. Every function but the callback registrations, DOpen and
// DReleaseResource needs the drawer object: without one, methods return 101,
// getters 0 (strings: empty) and setters do nothing.

// Makes the drawer service object and opens it; returns the open's result
// code. The object stays, whatever the result, until DReleaseResource; an
// earlier object is released first.
UPOS_EXPORT long DOpen(wchar_t* logicalName, _XmlMap* pairs, int count);
// OpenResult of the last open: 0, 306, or 403 for a configuration or model
// failure; 0 without a drawer object.
UPOS_EXPORT long DGetOpenResult();
// Destroys the drawer service object (closing it when still open).
UPOS_EXPORT void DReleaseResource();

// Methods: each returns its result code.
UPOS_EXPORT long DClaimDevice(long timeout);
UPOS_EXPORT long DReleaseDevice();
UPOS_EXPORT long DClose();
UPOS_EXPORT long DOpenDrawer();
// Returns once the drawer reports closed; beeps on the console after
// beepTimeout ms. Also ends (105, 101, 107) when the drawer is disabled or
// closed meanwhile, or the printer goes offline.
UPOS_EXPORT long DWaitForDrawerClose(long beepTimeout, long beepFrequency, long beepDuration, long beepDelay);
UPOS_EXPORT long DCheckHealth(long level);
UPOS_EXPORT long DUpdateFirmware(wchar_t* file);
UPOS_EXPORT long DCompareFirmwareVersion(wchar_t* file, long* comparison);
UPOS_EXPORT long DUpdateStatistics(wchar_t* statistics);
UPOS_EXPORT long DResetStatistics(wchar_t* statistics);
// Host bytes go to the service in the nibble form; nothing comes back.
UPOS_EXPORT long DRetrieveStatistics(char* bytes, long byteCount);
// *data is the byte count of bytes; it is left as it is.
UPOS_EXPORT long DDirectIO(long command, long* data, char* bytes);

// Number properties; setters return 0, the outcome is in DGetResultCode.
UPOS_EXPORT long DGetClaimed();
UPOS_EXPORT long DGetDeviceEnabled();
UPOS_EXPORT long DGetFreezeEvents();
UPOS_EXPORT long DGetResultCode();
UPOS_EXPORT long DGetResultCodeExtended();
UPOS_EXPORT long DGetServiceObjectVersion();
UPOS_EXPORT long DGetState();
UPOS_EXPORT long DGetBinaryConversion();
UPOS_EXPORT long DGetPowerNotify();
UPOS_EXPORT long DGetPowerState();
UPOS_EXPORT long DGetCapPowerReporting();
UPOS_EXPORT long DGetCapStatisticsReporting();
UPOS_EXPORT long DGetCapUpdateStatistics();
UPOS_EXPORT long DGetCapCompareFirmwareVersion();
UPOS_EXPORT long DGetCapUpdateFirmware();
UPOS_EXPORT long DGetDrawerOpened();
UPOS_EXPORT long DGetCapStatus();
UPOS_EXPORT long DGetCapStatusMultiDrawerDetect();
UPOS_EXPORT long DSetDeviceEnabled(long value);
UPOS_EXPORT long DSetFreezeEvents(long value);
UPOS_EXPORT long DSetBinaryConversion(long value);
UPOS_EXPORT long DSetPowerNotify(long value);

// String properties: the shared text buffer of every string getter, which
// the next string getter of either device overwrites.
UPOS_EXPORT char* DGetCheckHealthText();
UPOS_EXPORT char* DGetDeviceDescription();
UPOS_EXPORT char* DGetDeviceName();
UPOS_EXPORT char* DGetServiceObjectDescription();
