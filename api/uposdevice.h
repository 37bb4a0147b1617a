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
