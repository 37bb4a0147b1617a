// The printer's exported property getters and setters. Each forwards to
// the service's index-dispatched property operations; without a printer
// object a getter answers 0 (strings: empty) and a setter does nothing.
#include "uposdevice.h"

#include "JPOSSOForward.h"
#include "OposPrinter.h"

// The printer's exported properties: name and index in the UnifiedPOS
// numbering. Each X(name, index) becomes CGet<name> or CSet<name>.

// Number getters.
#define UPOS_PTR_NUMBER_GETTERS(X) \
    X(Claimed, 1) \
    X(DeviceEnabled, 3) \
    X(FreezeEvents, 4) \
    X(OutputID, 5) \
    X(ResultCode, 6) \
    X(ResultCodeExtended, 7) \
    X(ServiceObjectVersion, 8) \
    X(State, 9) \
    X(BinaryConversion, 11) \
    X(PowerNotify, 13) \
    X(PowerState, 14) \
    X(CapPowerReporting, 501) \
    X(CapStatisticsReporting, 502) \
    X(CapUpdateStatistics, 503) \
    X(CapCompareFirmwareVersion, 504) \
    X(CapUpdateFirmware, 505) \
    X(AsyncMode, 8001) \
    X(CharacterSet, 8002) \
    X(CoverOpen, 8003) \
    X(ErrorStation, 8004) \
    X(FlagWhenIdle, 8005) \
    X(JrnEmpty, 8006) \
    X(JrnLetterQuality, 8007) \
    X(JrnLineChars, 8008) \
    X(JrnLineHeight, 8009) \
    X(JrnLineSpacing, 8010) \
    X(JrnLineWidth, 8011) \
    X(JrnNearEnd, 8012) \
    X(MapMode, 8013) \
    X(RecEmpty, 8014) \
    X(RecLetterQuality, 8015) \
    X(RecLineChars, 8016) \
    X(RecLineHeight, 8017) \
    X(RecLineSpacing, 8018) \
    X(RecLinesToPaperCut, 8019) \
    X(RecLineWidth, 8020) \
    X(RecNearEnd, 8021) \
    X(RecSidewaysMaxChars, 8022) \
    X(RecSidewaysMaxLines, 8023) \
    X(SlpEmpty, 8024) \
    X(SlpLetterQuality, 8025) \
    X(SlpLineChars, 8026) \
    X(SlpLineHeight, 8027) \
    X(SlpLinesNearEndToEnd, 8028) \
    X(SlpLineSpacing, 8029) \
    X(SlpLineWidth, 8030) \
    X(SlpMaxLines, 8031) \
    X(SlpNearEnd, 8032) \
    X(SlpSidewaysMaxChars, 8033) \
    X(SlpSidewaysMaxLines, 8034) \
    X(ErrorLevel, 8035) \
    X(RotateSpecial, 8036) \
    X(CartridgeNotify, 8037) \
    X(JrnCartridgeState, 8038) \
    X(JrnCurrentCartridge, 8039) \
    X(RecCartridgeState, 8040) \
    X(RecCurrentCartridge, 8041) \
    X(SlpPrintSide, 8042) \
    X(SlpCartridgeState, 8043) \
    X(SlpCurrentCartridge, 8044) \
    X(MapCharacterSet, 8045) \
    X(PageModeDescriptor, 8046) \
    X(PageModeHorizontalPosition, 8047) \
    X(PageModePrintDirection, 8048) \
    X(PageModeStation, 8049) \
    X(PageModeVerticalPosition, 8050) \
    X(CapConcurrentJrnRec, 8501) \
    X(CapConcurrentJrnSlp, 8502) \
    X(CapConcurrentRecSlp, 8503) \
    X(CapCoverSensor, 8504) \
    X(CapJrn2Color, 8505) \
    X(CapJrnBold, 8506) \
    X(CapJrnDhigh, 8507) \
    X(CapJrnDwide, 8508) \
    X(CapJrnDwideDhigh, 8509) \
    X(CapJrnEmptySensor, 8510) \
    X(CapJrnItalic, 8511) \
    X(CapJrnNearEndSensor, 8512) \
    X(CapJrnPresent, 8513) \
    X(CapJrnUnderline, 8514) \
    X(CapRec2Color, 8515) \
    X(CapRecBarCode, 8516) \
    X(CapRecBitmap, 8517) \
    X(CapRecBold, 8518) \
    X(CapRecDhigh, 8519) \
    X(CapRecDwide, 8520) \
    X(CapRecDwideDhigh, 8521) \
    X(CapRecEmptySensor, 8522) \
    X(CapRecItalic, 8523) \
    X(CapRecLeft90, 8524) \
    X(CapRecNearEndSensor, 8525) \
    X(CapRecPapercut, 8526) \
    X(CapRecPresent, 8527) \
    X(CapRecRight90, 8528) \
    X(CapRecRotate180, 8529) \
    X(CapRecStamp, 8530) \
    X(CapRecUnderline, 8531) \
    X(CapSlp2Color, 8532) \
    X(CapSlpBarCode, 8533) \
    X(CapSlpBitmap, 8534) \
    X(CapSlpBold, 8535) \
    X(CapSlpDhigh, 8536) \
    X(CapSlpDwide, 8537) \
    X(CapSlpDwideDhigh, 8538) \
    X(CapSlpEmptySensor, 8539) \
    X(CapSlpFullslip, 8540) \
    X(CapSlpItalic, 8541) \
    X(CapSlpLeft90, 8542) \
    X(CapSlpNearEndSensor, 8543) \
    X(CapSlpPresent, 8544) \
    X(CapSlpRight90, 8545) \
    X(CapSlpRotate180, 8546) \
    X(CapSlpUnderline, 8547) \
    X(CapCharacterSet, 8548) \
    X(CapTransaction, 8549) \
    X(CapJrnCartridgeSensor, 8550) \
    X(CapJrnColor, 8551) \
    X(CapRecCartridgeSensor, 8552) \
    X(CapRecColor, 8553) \
    X(CapRecMarkFeed, 8554) \
    X(CapSlpBothSidesPrint, 8555) \
    X(CapSlpCartridgeSensor, 8556) \
    X(CapSlpColor, 8557) \
    X(CapMapCharacterSet, 8558) \
    X(CapConcurrentPageMode, 8559) \
    X(CapRecPageMode, 8560) \
    X(CapSlpPageMode, 8561) \
    X(CapRecRuledLine, 8562) \
    X(CapSlpRuledLine, 8563)

// Number setters.
#define UPOS_PTR_NUMBER_SETTERS(X) \
    X(DeviceEnabled, 3) \
    X(FreezeEvents, 4) \
    X(BinaryConversion, 11) \
    X(PowerNotify, 13) \
    X(AsyncMode, 8001) \
    X(CharacterSet, 8002) \
    X(FlagWhenIdle, 8005) \
    X(JrnLetterQuality, 8007) \
    X(JrnLineChars, 8008) \
    X(JrnLineHeight, 8009) \
    X(JrnLineSpacing, 8010) \
    X(MapMode, 8013) \
    X(RecLetterQuality, 8015) \
    X(RecLineChars, 8016) \
    X(RecLineHeight, 8017) \
    X(RecLineSpacing, 8018) \
    X(SlpLetterQuality, 8025) \
    X(SlpLineChars, 8026) \
    X(SlpLineHeight, 8027) \
    X(SlpLineSpacing, 8029) \
    X(RotateSpecial, 8036) \
    X(CartridgeNotify, 8037) \
    X(JrnCurrentCartridge, 8039) \
    X(RecCurrentCartridge, 8041) \
    X(SlpCurrentCartridge, 8044) \
    X(MapCharacterSet, 8045) \
    X(PageModeHorizontalPosition, 8047) \
    X(PageModePrintDirection, 8048) \
    X(PageModeStation, 8049) \
    X(PageModeVerticalPosition, 8050)

// String getters.
#define UPOS_PTR_STRING_GETTERS(X) \
    X(CheckHealthText, 1000001) \
    X(DeviceDescription, 1000002) \
    X(DeviceName, 1000003) \
    X(ServiceObjectDescription, 1000004) \
    X(CharacterSetList, 1008001) \
    X(JrnLineCharsList, 1008002) \
    X(RecLineCharsList, 1008003) \
    X(SlpLineCharsList, 1008004) \
    X(ErrorString, 1008005) \
    X(FontTypefaceList, 1008006) \
    X(RecBarCodeRotationList, 1008007) \
    X(SlpBarCodeRotationList, 1008008) \
    X(RecBitmapRotationList, 1008009) \
    X(SlpBitmapRotationList, 1008010) \
    X(PageModeArea, 1008011) \
    X(PageModePrintArea, 1008012)

#define UPOS_NUMBER_GETTER(name, index)                                                                                \
    UPOS_EXPORT long CGet##name() { return frame::getNumber(m_printer, index); }
#define UPOS_NUMBER_SETTER(name, index)                                                                                \
    UPOS_EXPORT long CSet##name(long value) { return frame::setNumber(m_printer, index, value); }
#define UPOS_STRING_GETTER(name, index)                                                                                \
    UPOS_EXPORT char* CGet##name() { return frame::getString(m_printer, index); }

UPOS_PTR_NUMBER_GETTERS(UPOS_NUMBER_GETTER)
UPOS_PTR_NUMBER_SETTERS(UPOS_NUMBER_SETTER)
UPOS_PTR_STRING_GETTERS(UPOS_STRING_GETTER)

UPOS_EXPORT long CSetPageModePrintArea(wchar_t* text)
{
    return frame::setString(m_printer, 1008012, text);
}
