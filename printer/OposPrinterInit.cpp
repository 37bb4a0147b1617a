// Property values at open, the line metrics in printer dots and the
// conversion between MapMode units and dots.
#include "OposPrinter.h"

#include <cstdint>

#include "ModelInfo.h"

using mutil::MBufClassRef;
using mutil::MByteBuffer;
using mutil::MException;

void OposPrinter::InitProperties()
{
    CapPowerReporting = model()->capPowerReporting;
    ServiceObjectDescription = model()->serviceDescription;
    DeviceDescription = model()->deviceDescription;
    DeviceName = model()->deviceName;
    ServiceObjectVersion = 1014001;

    CapCharacterSet = 998;
    CapCoverSensor = 1;
    CapMapCharacterSet = 1;
    CapTransaction = 1;
    CapRecPresent = 1;
    CapRecBarCode = 1;
    CapRecBitmap = 1;
    CapRecColor = 1;
    CapRecDhigh = 1;
    CapRecDwide = 1;
    CapRecDwideDhigh = 1;
    CapConcurrentJrnRec = 0;
    CapConcurrentJrnSlp = 0;
    CapConcurrentPageMode = 0;
    CapConcurrentRecSlp = 0;
    CapJrnPresent = 0;
    CapSlpPresent = 0;
    CapJrn2Color = 0;
    CapJrnBold = 0;
    CapJrnCartridgeSensor = 0;
    CapJrnColor = 0;
    CapJrnDhigh = 0;
    CapJrnDwide = 0;
    CapJrnDwideDhigh = 0;
    CapJrnEmptySensor = 0;
    CapJrnItalic = 0;
    CapJrnNearEndSensor = 0;
    CapJrnUnderline = 0;
    CapRecCartridgeSensor = 0;
    CapRecPageMode = 0;
    CapSlp2Color = 0;
    CapSlpBarCode = 0;
    CapSlpBitmap = 0;
    CapSlpBold = 0;
    CapSlpBothSidesPrint = 0;
    CapSlpCartridgeSensor = 0;
    CapSlpColor = 0;
    CapSlpDhigh = 0;
    CapSlpDwide = 0;
    CapSlpDwideDhigh = 0;
    CapSlpEmptySensor = 0;
    CapSlpFullslip = 0;
    CapSlpItalic = 0;
    CapSlpLeft90 = 0;
    CapSlpNearEndSensor = 0;
    CapSlpPageMode = 0;
    CapSlpRight90 = 0;
    CapSlpRotate180 = 0;
    CapSlpUnderline = 0;

    AsyncMode = 0;
    CartridgeNotify = 0;
    m_output.initProperties();
    MapCharacterSet = 0;
    MapMode = 1;
    RotateSpecial = 1;
    RecCartridgeState = 268435456;
    RecCurrentCartridge = 1;
    m_status.initProperties();

    try {
        doRecLineChars(model()->recLineChars);
        // MapMode is 1 here, so the configured dots are the units.
        RecLineSpacing = model()->recLineSpacing;
        mapModeConvert(0);
        doRecLineSpacingDots(m_printMode.lineSpacingDots());
    } catch (MException* e) {
        delete e;
    }

    CharacterSet = model()->defaultCharacterSet;
}

void OposPrinter::doRecLineChars(int lineChars)
{
    RecLineChars = lineChars;
    m_printMode.setFontLineChars(lineChars <= model()->fontACharsPerLine ? model()->fontACharsPerLine : model()->fontBCharsPerLine);
    m_printMode.basePrintModeCommand(*model());
    doRecLineHeightDots();
}

void OposPrinter::doRecLineHeightDots()
{
    m_printMode.setLineHeightDots((m_printMode.basePrintMode() & 1) ? model()->fontBHeight : model()->fontAHeight);
    doRecLineSpacingDots(model()->fontAHeight + model()->lineGapDots);
}

void OposPrinter::doRecLineSpacingDots(int spacingDots)
{
    int spacing = spacingDots < model()->maxLineSpacingDots ? spacingDots : model()->maxLineSpacingDots;
    m_printMode.setLineSpacingDots(spacing > m_printMode.lineHeightDots() ? spacing : m_printMode.lineHeightDots());
    mapModeConvert(1);
    m_printMode.setSettingsDirty(1);
    // A model without a cell height would leave no divisor.
    if (m_printMode.lineSpacingDots() <= 0)
        return;
    RecLinesToPaperCut = (model()->cutterDistanceDots + m_printMode.lineHeightDots()) / m_printMode.lineSpacingDots();
    const int length = static_cast<int>(model()->dotsPerLine * model()->pageWidthFactor);
    RecSidewaysMaxLines = length / m_printMode.lineSpacingDots();
}

void OposPrinter::mapModeConvert(int toUnits)
{
    if (toUnits) {
        RecLineHeight = mmConvert(m_printMode.lineHeightDots(), model()->dotsToUnitsV);
        RecLineSpacing = mmConvert(m_printMode.lineSpacingDots(), model()->dotsToUnitsV);
        m_printMode.setCharWidthDots(RecLineChars <= model()->fontACharsPerLine ? model()->fontAWidth : model()->fontBWidth);
        m_printMode.setLineWidthDots(RecLineChars * m_printMode.charWidthDots());
        RecLineWidth = mmConvert(m_printMode.lineWidthDots(), model()->dotsToUnitsH);
    } else {
        m_printMode.setLineHeightDots(mmConvert(RecLineHeight, model()->unitsToDotsV));
        m_printMode.setLineSpacingDots(mmConvert(RecLineSpacing, model()->unitsToDotsV));
    }
}

int OposPrinter::mmConvert(int value, const int* table)
{
    // The setter admits 1 to 4 only; anything else would index past the table.
    int row = MapMode - 1;
    if (row < 0 || row >= MAPMODE_ROWS)
        row = 0;
    const int64_t mult = table[3 * row];
    const int64_t add = table[3 * row + 1];
    const int64_t div = table[3 * row + 2];
    if (div == 0)
        return value;
    // Wide arithmetic: a large host value must not overflow on the way.
    return static_cast<int>((static_cast<int64_t>(value) * mult + add) / div);
}

MBufClassRef<MByteBuffer> OposPrinter::getBasePrintMode()
{
    return m_printMode.basePrintModeCommand(*model());
}
