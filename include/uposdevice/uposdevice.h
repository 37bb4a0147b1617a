#ifndef UPOSDEVICE_H
#define UPOSDEVICE_H

// The host interface of libuposdevice.so: flat C functions found by name.
// Valid C99 and C++. Wide text is wchar_t (32-bit); long is the platform's
// long.
//
// Order per device: register the three callbacks, open, use, close,
// release the resource. Callbacks are taken into the device's record at
// each open, and run on the device's event thread.

#include "uposdevice_types.h"

#ifdef __cplusplus
extern "C" {
#endif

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

// ---------------------------------------------------------------------------
// Printer lifecycle, properties and DirectIO. Without a printer object,
// methods return 101, getters 0 (strings: empty) and setters do nothing.

// Methods: each returns its result code.
UPOS_EXPORT long CClaimDevice(long timeout);
UPOS_EXPORT long CReleaseDevice();
// Reports 0 in every case; closes whole.
UPOS_EXPORT long CClose();
UPOS_EXPORT long CClearOutput();
// *data is the byte count of bytes; it is left as it is. The service sees
// the bytes in the nibble form and four times the count.
UPOS_EXPORT long CDirectIO(long command, long* data, char* bytes);

// Number properties; setters return 0, the outcome is in CGetResultCode.
UPOS_EXPORT long CGetClaimed();
UPOS_EXPORT long CGetDeviceEnabled();
UPOS_EXPORT long CGetFreezeEvents();
UPOS_EXPORT long CGetOutputID();
UPOS_EXPORT long CGetResultCode();
UPOS_EXPORT long CGetResultCodeExtended();
UPOS_EXPORT long CGetServiceObjectVersion();
UPOS_EXPORT long CGetState();
UPOS_EXPORT long CGetBinaryConversion();
UPOS_EXPORT long CGetPowerNotify();
UPOS_EXPORT long CGetPowerState();
UPOS_EXPORT long CGetCapPowerReporting();
UPOS_EXPORT long CGetCapStatisticsReporting();
UPOS_EXPORT long CGetCapUpdateStatistics();
UPOS_EXPORT long CGetCapCompareFirmwareVersion();
UPOS_EXPORT long CGetCapUpdateFirmware();
UPOS_EXPORT long CGetAsyncMode();
UPOS_EXPORT long CGetCharacterSet();
UPOS_EXPORT long CGetCoverOpen();
UPOS_EXPORT long CGetErrorStation();
UPOS_EXPORT long CGetFlagWhenIdle();
UPOS_EXPORT long CGetJrnEmpty();
UPOS_EXPORT long CGetJrnLetterQuality();
UPOS_EXPORT long CGetJrnLineChars();
UPOS_EXPORT long CGetJrnLineHeight();
UPOS_EXPORT long CGetJrnLineSpacing();
UPOS_EXPORT long CGetJrnLineWidth();
UPOS_EXPORT long CGetJrnNearEnd();
UPOS_EXPORT long CGetMapMode();
UPOS_EXPORT long CGetRecEmpty();
UPOS_EXPORT long CGetRecLetterQuality();
UPOS_EXPORT long CGetRecLineChars();
UPOS_EXPORT long CGetRecLineHeight();
UPOS_EXPORT long CGetRecLineSpacing();
UPOS_EXPORT long CGetRecLinesToPaperCut();
UPOS_EXPORT long CGetRecLineWidth();
UPOS_EXPORT long CGetRecNearEnd();
UPOS_EXPORT long CGetRecSidewaysMaxChars();
UPOS_EXPORT long CGetRecSidewaysMaxLines();
UPOS_EXPORT long CGetSlpEmpty();
UPOS_EXPORT long CGetSlpLetterQuality();
UPOS_EXPORT long CGetSlpLineChars();
UPOS_EXPORT long CGetSlpLineHeight();
UPOS_EXPORT long CGetSlpLinesNearEndToEnd();
UPOS_EXPORT long CGetSlpLineSpacing();
UPOS_EXPORT long CGetSlpLineWidth();
UPOS_EXPORT long CGetSlpMaxLines();
UPOS_EXPORT long CGetSlpNearEnd();
UPOS_EXPORT long CGetSlpSidewaysMaxChars();
UPOS_EXPORT long CGetSlpSidewaysMaxLines();
UPOS_EXPORT long CGetErrorLevel();
UPOS_EXPORT long CGetRotateSpecial();
UPOS_EXPORT long CGetCartridgeNotify();
UPOS_EXPORT long CGetJrnCartridgeState();
UPOS_EXPORT long CGetJrnCurrentCartridge();
UPOS_EXPORT long CGetRecCartridgeState();
UPOS_EXPORT long CGetRecCurrentCartridge();
UPOS_EXPORT long CGetSlpPrintSide();
UPOS_EXPORT long CGetSlpCartridgeState();
UPOS_EXPORT long CGetSlpCurrentCartridge();
UPOS_EXPORT long CGetMapCharacterSet();
UPOS_EXPORT long CGetPageModeDescriptor();
UPOS_EXPORT long CGetPageModeHorizontalPosition();
UPOS_EXPORT long CGetPageModePrintDirection();
UPOS_EXPORT long CGetPageModeStation();
UPOS_EXPORT long CGetPageModeVerticalPosition();
UPOS_EXPORT long CGetCapConcurrentJrnRec();
UPOS_EXPORT long CGetCapConcurrentJrnSlp();
UPOS_EXPORT long CGetCapConcurrentRecSlp();
UPOS_EXPORT long CGetCapCoverSensor();
UPOS_EXPORT long CGetCapJrn2Color();
UPOS_EXPORT long CGetCapJrnBold();
UPOS_EXPORT long CGetCapJrnDhigh();
UPOS_EXPORT long CGetCapJrnDwide();
UPOS_EXPORT long CGetCapJrnDwideDhigh();
UPOS_EXPORT long CGetCapJrnEmptySensor();
UPOS_EXPORT long CGetCapJrnItalic();
UPOS_EXPORT long CGetCapJrnNearEndSensor();
UPOS_EXPORT long CGetCapJrnPresent();
UPOS_EXPORT long CGetCapJrnUnderline();
UPOS_EXPORT long CGetCapRec2Color();
UPOS_EXPORT long CGetCapRecBarCode();
UPOS_EXPORT long CGetCapRecBitmap();
UPOS_EXPORT long CGetCapRecBold();
UPOS_EXPORT long CGetCapRecDhigh();
UPOS_EXPORT long CGetCapRecDwide();
UPOS_EXPORT long CGetCapRecDwideDhigh();
UPOS_EXPORT long CGetCapRecEmptySensor();
UPOS_EXPORT long CGetCapRecItalic();
UPOS_EXPORT long CGetCapRecLeft90();
UPOS_EXPORT long CGetCapRecNearEndSensor();
UPOS_EXPORT long CGetCapRecPapercut();
UPOS_EXPORT long CGetCapRecPresent();
UPOS_EXPORT long CGetCapRecRight90();
UPOS_EXPORT long CGetCapRecRotate180();
UPOS_EXPORT long CGetCapRecStamp();
UPOS_EXPORT long CGetCapRecUnderline();
UPOS_EXPORT long CGetCapSlp2Color();
UPOS_EXPORT long CGetCapSlpBarCode();
UPOS_EXPORT long CGetCapSlpBitmap();
UPOS_EXPORT long CGetCapSlpBold();
UPOS_EXPORT long CGetCapSlpDhigh();
UPOS_EXPORT long CGetCapSlpDwide();
UPOS_EXPORT long CGetCapSlpDwideDhigh();
UPOS_EXPORT long CGetCapSlpEmptySensor();
UPOS_EXPORT long CGetCapSlpFullslip();
UPOS_EXPORT long CGetCapSlpItalic();
UPOS_EXPORT long CGetCapSlpLeft90();
UPOS_EXPORT long CGetCapSlpNearEndSensor();
UPOS_EXPORT long CGetCapSlpPresent();
UPOS_EXPORT long CGetCapSlpRight90();
UPOS_EXPORT long CGetCapSlpRotate180();
UPOS_EXPORT long CGetCapSlpUnderline();
UPOS_EXPORT long CGetCapCharacterSet();
UPOS_EXPORT long CGetCapTransaction();
UPOS_EXPORT long CGetCapJrnCartridgeSensor();
UPOS_EXPORT long CGetCapJrnColor();
UPOS_EXPORT long CGetCapRecCartridgeSensor();
UPOS_EXPORT long CGetCapRecColor();
UPOS_EXPORT long CGetCapRecMarkFeed();
UPOS_EXPORT long CGetCapSlpBothSidesPrint();
UPOS_EXPORT long CGetCapSlpCartridgeSensor();
UPOS_EXPORT long CGetCapSlpColor();
UPOS_EXPORT long CGetCapMapCharacterSet();
UPOS_EXPORT long CGetCapConcurrentPageMode();
UPOS_EXPORT long CGetCapRecPageMode();
UPOS_EXPORT long CGetCapSlpPageMode();
UPOS_EXPORT long CGetCapRecRuledLine();
UPOS_EXPORT long CGetCapSlpRuledLine();
UPOS_EXPORT long CSetDeviceEnabled(long value);
UPOS_EXPORT long CSetFreezeEvents(long value);
UPOS_EXPORT long CSetBinaryConversion(long value);
UPOS_EXPORT long CSetPowerNotify(long value);
UPOS_EXPORT long CSetAsyncMode(long value);
UPOS_EXPORT long CSetCharacterSet(long value);
UPOS_EXPORT long CSetFlagWhenIdle(long value);
UPOS_EXPORT long CSetJrnLetterQuality(long value);
UPOS_EXPORT long CSetJrnLineChars(long value);
UPOS_EXPORT long CSetJrnLineHeight(long value);
UPOS_EXPORT long CSetJrnLineSpacing(long value);
UPOS_EXPORT long CSetMapMode(long value);
UPOS_EXPORT long CSetRecLetterQuality(long value);
UPOS_EXPORT long CSetRecLineChars(long value);
UPOS_EXPORT long CSetRecLineHeight(long value);
UPOS_EXPORT long CSetRecLineSpacing(long value);
UPOS_EXPORT long CSetSlpLetterQuality(long value);
UPOS_EXPORT long CSetSlpLineChars(long value);
UPOS_EXPORT long CSetSlpLineHeight(long value);
UPOS_EXPORT long CSetSlpLineSpacing(long value);
UPOS_EXPORT long CSetRotateSpecial(long value);
UPOS_EXPORT long CSetCartridgeNotify(long value);
UPOS_EXPORT long CSetJrnCurrentCartridge(long value);
UPOS_EXPORT long CSetRecCurrentCartridge(long value);
UPOS_EXPORT long CSetSlpCurrentCartridge(long value);
UPOS_EXPORT long CSetMapCharacterSet(long value);
UPOS_EXPORT long CSetPageModeHorizontalPosition(long value);
UPOS_EXPORT long CSetPageModePrintDirection(long value);
UPOS_EXPORT long CSetPageModeStation(long value);
UPOS_EXPORT long CSetPageModeVerticalPosition(long value);

// String properties: the shared text buffer of every string getter, which
// the next string getter of either device overwrites.
UPOS_EXPORT char* CGetCheckHealthText();
UPOS_EXPORT char* CGetDeviceDescription();
UPOS_EXPORT char* CGetDeviceName();
UPOS_EXPORT char* CGetServiceObjectDescription();
UPOS_EXPORT char* CGetCharacterSetList();
UPOS_EXPORT char* CGetJrnLineCharsList();
UPOS_EXPORT char* CGetRecLineCharsList();
UPOS_EXPORT char* CGetSlpLineCharsList();
UPOS_EXPORT char* CGetErrorString();
UPOS_EXPORT char* CGetFontTypefaceList();
UPOS_EXPORT char* CGetRecBarCodeRotationList();
UPOS_EXPORT char* CGetSlpBarCodeRotationList();
UPOS_EXPORT char* CGetRecBitmapRotationList();
UPOS_EXPORT char* CGetSlpBitmapRotationList();
UPOS_EXPORT char* CGetPageModeArea();
UPOS_EXPORT char* CGetPageModePrintArea();
// Not settable: ResultCode 106.
UPOS_EXPORT long CSetPageModePrintArea(wchar_t* text);

// ---------------------------------------------------------------------------
// Printing. station 2 (receipt); data is wide text of length characters
// (after BinaryConversion decoding) with UnifiedPOS escape sequences.
// With AsyncMode 1 PrintNormal queues the output and returns 0; the
// outcome arrives through the output-complete and error callbacks.
UPOS_EXPORT long CPrintNormal(long station, wchar_t* data, long length);
// Printed at once, also while asynchronous output is pending.
UPOS_EXPORT long CPrintImmediate(long station, wchar_t* data, long length);

// ---------------------------------------------------------------------------
// Logos: location 1 top, 2 bottom. The text (length characters after
// BinaryConversion decoding) is printed where print data holds ESC|tL or
// ESC|bL, converted to the character set in force at that time.
UPOS_EXPORT long CSetLogo(long location, wchar_t* data, long length);

// ---------------------------------------------------------------------------
// Health check: level 1 asks the printer for its status, 2 prints the
// service receipt (synchronously, whatever AsyncMode says), 3 does
// nothing. The outcome's text is in CGetCheckHealthText.
UPOS_EXPORT long CCheckHealth(long level);

// Methods the printer does not support: 106. PrintTwoNormal, PageModePrint,
// ClearPrintArea, ChangePrintSide and the insertion and removal methods
// answer 101, 103 or 105 instead on a closed, unclaimed or disabled printer.
UPOS_EXPORT long CPrintTwoNormal(long stations, wchar_t* data1, wchar_t* data2);
UPOS_EXPORT long CDrawRuledLine(long station, wchar_t* positionList, long lineDirection, long lineWidth,
                                long lineStyle, long lineColor);
UPOS_EXPORT long CPageModePrint(long control);
UPOS_EXPORT long CClearPrintArea();
UPOS_EXPORT long CChangePrintSide(long side);
UPOS_EXPORT long CBeginInsertion(long timeout);
UPOS_EXPORT long CEndInsertion();
UPOS_EXPORT long CBeginRemoval(long timeout);
UPOS_EXPORT long CEndRemoval();
UPOS_EXPORT long CUpdateFirmware(wchar_t* fileName);
// *result becomes 5 (firmware unknown) when result is not null.
UPOS_EXPORT long CCompareFirmwareVersion(wchar_t* fileName, long* result);
UPOS_EXPORT long CUpdateStatistics(wchar_t* statistics);
UPOS_EXPORT long CResetStatistics(wchar_t* statistics);
// Host bytes go to the service in the nibble form; nothing comes back.
// BinaryConversion is the host's again afterwards, and CGetResultCode
// tells how putting it back went.
UPOS_EXPORT long CRetrieveStatistics(char* bytes, long byteCount);

// Bitmaps, station 2. A picture is halftoned by libTarvash.so (106 without
// it) and printed in printer dots: width in MapMode units or -11 for one
// dot per pixel; alignment in MapMode units from the left, or -1 left,
// -2 centre, -3 right. fileName names a BMP file.
// Stores the picture as bitmap number 1..20 for ESC|#B in print data.
UPOS_EXPORT long CSetBitmap(long bitmapNumber, long station, wchar_t* fileName, long width, long alignment);
UPOS_EXPORT long CPrintBitmap(long station, wchar_t* fileName, long width, long alignment);
// byteCount bytes of a BMP file image (type 1). Returns 0 in every case:
// the outcome is in CGetResultCode and CGetResultCodeExtended.
UPOS_EXPORT long CPrintMemoryBitmap(long station, char* bytes, long type, long width, long alignment,
                                    long byteCount);

// ---------------------------------------------------------------------------
// Around the print text (receipt station 2). Each returns its result code.
//
// rotation: 1 normal, 0x101 right 90, 0x102 left 90, 0x103 upside down;
// 0x1000 added turns barcodes too. While turned by 90 degrees, printed text
// and barcodes are collected and print as one page when rotation 1 ends it.
UPOS_EXPORT long CRotatePrint(long station, long rotation);
// Parses data as a print (sideways data when turned by 90 degrees) and
// prints nothing: 0, 106 (coercible sequences) or 111 (illegal ones).
UPOS_EXPORT long CValidateData(long station, wchar_t* data, long length);
// data holds length characters; each gives the low eight bits of one byte.
// height and width in MapMode units; alignment -1 left, -2 centre, -3 right;
// textPosition -11 none, -12 above, -13 below. Follows RotateSpecial.
UPOS_EXPORT long CPrintBarCode(long station, wchar_t* data, long symbology, long height, long width,
                               long alignment, long textPosition, long length);
// 0 to 100 percent, as the configured cut format has it.
UPOS_EXPORT long CCutPaper(long percentage);
// Type 2 (to the cutter) on a printer configured with MarkFeed; sent at
// once, past queued output and any transaction.
UPOS_EXPORT long CMarkFeed(long type);
// control 11 begins collecting the output, 12 prints it as one request
// (asynchronously when AsyncMode is set).
UPOS_EXPORT long CTransactionPrint(long station, long control);

#ifdef __cplusplus
}
#endif

#endif // UPOSDEVICE_H
