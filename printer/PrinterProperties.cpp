/*
 * Answers number and string properties by numeric index, checks and stores the ones a host sets,
 * and derives the receipt line metrics from the model. A read goes from direct cases to a table of
 * fixed capabilities, then to the station names that raise 106, and last to the bad flag. The
 * metrics exist twice, as dots in the print-mode state and as MapMode units in the members here. A
 * change of RecLineChars runs down through height and spacing to mapModeConvert, which brings both
 * sides into step. The model comes from the shared configuration and has to be set before init or
 * any of the metric methods runs.
 */
#include "PrinterProperties.h"

#include <cstdint>
#include <string>

#include "MException.h"
#include "MOposBaseSO.h"
#include "MOposException.h"
#include "MTrace.h"
#include "ModelInfo.h"
#include "PrintModeState.h"
#include "PrinterConfig.h"

using mutil::MException;
using mutil::MOposException;

namespace {

struct NamedIndex {
    long index;
    const char* name;
};

// Journal and slip properties: the printer has neither station.
const NamedIndex kNoStation[] = {
    {8006, "JrnEmpty"},        {8007, "JrnLetterQuality"},     {8008, "JrnLineChars"},
    {8009, "JrnLineHeight"},   {8010, "JrnLineSpacing"},       {8011, "JrnLineWidth"},
    {8012, "JrnNearEnd"},      {8024, "SlpEmpty"},             {8025, "SlpLetterQuality"},
    {8026, "SlpLineChars"},    {8027, "SlpLineHeight"},        {8028, "SlpLinesNearEndToEnd"},
    {8029, "SlpLineSpacing"},  {8030, "SlpLineWidth"},         {8031, "SlpMaxLines"},
    {8032, "SlpNearEnd"},      {8033, "SlpSidewaysMaxChars"},  {8034, "SlpSidewaysMaxLines"},
    {8038, "JrnCartridgeState"}, {8039, "JrnCurrentCartridge"}, {8042, "SlpPrintSide"},
    {8043, "SlpCartridgeState"}, {8044, "SlpCurrentCartridge"},
};

// Null means the index belongs to neither missing station. getNumber relies on that to tell a
// property it must refuse with 106 from an index it does not know.
const char* noStationName(long index)
{
    for (const NamedIndex& n : kNoStation)
        if (n.index == index)
            return n.name;
    return nullptr;
}

// Whether ",item," occurs in ",list,".
bool inList(const std::wstring& list, const std::wstring& item)
{
    // The commas added at both ends make first and last entries match like the others and keep a
    // part of an entry from matching: 437 is found in "437,852" but not in "1437,852". Blanks in
    // the list count as part of an entry, so "437, 852" does not hold 852.
    return (L"," + list + L",").find(L"," + item + L",") != std::wstring::npos;
}

// The names are spelled as the model's rotation lists spell them, because setNumber looks the
// result up there with inList. Null marks a value that is no rotation at all, such as 0 or 0x100.
const wchar_t* rotationName(long value)
{
    switch (value) {
    case 1: return L"0";
    case 0x101: return L"R90";
    case 0x102: return L"L90";
    case 0x103: return L"180";
    default: return nullptr;
    }
}

struct Capability {
    long index;
    int value;
};

// The capabilities every model reports alike, once the open set them.
const Capability kFixedCapabilities[] = {
    {8501, 0},   // CapConcurrentJrnRec
    {8502, 0},   // CapConcurrentJrnSlp
    {8503, 0},   // CapConcurrentRecSlp
    {8504, 1},   // CapCoverSensor
    {8505, 0},   // CapJrn2Color
    {8506, 0},   // CapJrnBold
    {8507, 0},   // CapJrnDhigh
    {8508, 0},   // CapJrnDwide
    {8509, 0},   // CapJrnDwideDhigh
    {8510, 0},   // CapJrnEmptySensor
    {8511, 0},   // CapJrnItalic
    {8512, 0},   // CapJrnNearEndSensor
    {8513, 0},   // CapJrnPresent
    {8514, 0},   // CapJrnUnderline
    {8516, 1},   // CapRecBarCode
    {8517, 1},   // CapRecBitmap
    {8519, 1},   // CapRecDhigh
    {8520, 1},   // CapRecDwide
    {8521, 1},   // CapRecDwideDhigh
    {8527, 1},   // CapRecPresent
    {8532, 0},   // CapSlp2Color
    {8533, 0},   // CapSlpBarCode
    {8534, 0},   // CapSlpBitmap
    {8535, 0},   // CapSlpBold
    {8536, 0},   // CapSlpDhigh
    {8537, 0},   // CapSlpDwide
    {8538, 0},   // CapSlpDwideDhigh
    {8539, 0},   // CapSlpEmptySensor
    {8540, 0},   // CapSlpFullslip
    {8541, 0},   // CapSlpItalic
    {8542, 0},   // CapSlpLeft90
    {8543, 0},   // CapSlpNearEndSensor
    {8544, 0},   // CapSlpPresent
    {8545, 0},   // CapSlpRight90
    {8546, 0},   // CapSlpRotate180
    {8547, 0},   // CapSlpUnderline
    {8548, 998}, // CapCharacterSet
    {8549, 1},   // CapTransaction
    {8550, 0},   // CapJrnCartridgeSensor
    {8551, 0},   // CapJrnColor
    {8552, 0},   // CapRecCartridgeSensor
    {8553, 1},   // CapRecColor
    {8555, 0},   // CapSlpBothSidesPrint
    {8556, 0},   // CapSlpCartridgeSensor
    {8557, 0},   // CapSlpColor
    {8558, 1},   // CapMapCharacterSet
    {8559, 0},   // CapConcurrentPageMode
    {8560, 0},   // CapRecPageMode
    {8561, 0},   // CapSlpPageMode
};

// Returns the entry and not its value, since many entries hold 0 and a caller could not tell those
// from an index that is not listed.
const Capability* fixedCapability(long index)
{
    for (const Capability& c : kFixedCapabilities)
        if (c.index == index)
            return &c;
    return nullptr;
}

// Looks at the table alone, not at whether the open has run. A listed index is therefore known
// before the open too and reads as 0 there, without the bad flag.
bool isFixedCapability(long index)
{
    return fixedCapability(index) != nullptr;
}

} // namespace

PrinterProperties::PrinterProperties(mutil::MOposBaseSO& service, PrinterConfig& config, PrintModeState& printMode)
    : m_service(service), m_config(config), m_printMode(printMode)
{
}

// Asked of the configuration on each call and not kept here, so it is null until the open has set
// a model.
ModelInfo* PrinterProperties::model() const
{
    return m_config.model();
}

int PrinterProperties::capability(long index) const
{
    const Capability* c = fixedCapability(index);
    // 0 has three sources: an index outside the table, a time before init, and a capability whose
    // value is 0. Index 8553, for one, reads 0 before init and 1 after it.
    return c && m_capabilitiesSet ? c->value : 0;
}

// Sets the width in dots and in units but leaves RecLineChars alone. The next mapModeConvert(1)
// works the width out from RecLineChars again and replaces the one set here.
void PrinterProperties::useWholeLine()
{
    m_printMode.setLineWidthDots(model()->dotsPerLine);
    // In the current unit: MapMode may have been set before the claim.
    m_recLineWidth = mmConvert(model()->dotsPerLine, model()->dotsToUnitsH);
}

// The values a model decides need a model: after a failed open there is
// none, and the service answers as a closed one.
#define NEED_MODEL()                                                                                                   \
    do {                                                                                                               \
        if (!model())                                                                                                    \
            throw new MOposException(101, "Not open");                                                                 \
    } while (0)

// Returns 1 on every path that does not throw; an unknown index shows in bad, not in the result.
int PrinterProperties::getNumber(long index, long& value, bool& bad)
{
    bad = false;
    switch (index) {
    case 8001: value = m_asyncMode; return 1;
    case 8013: value = m_mapMode; return 1;
    case 8036: value = m_rotateSpecial; return 1;
    case 8037: value = m_cartridgeNotify; return 1;
    case 8045: value = m_mapCharacterSet; return 1;

    case 8002: case 8015: case 8016: case 8017: case 8018: case 8019:
    case 8020: case 8022: case 8023: case 8040: case 8041:
        // One check covers the whole group and runs before value is written.
        m_service.validateEntry(3);
        switch (index) {
        case 8002: value = m_characterSet; break;
        case 8015: value = m_recLetterQuality; break;
        case 8016: value = m_recLineChars; break;
        case 8017: value = m_recLineHeight; break;
        case 8018: value = m_recLineSpacing; break;
        case 8019: value = m_recLinesToPaperCut; break;
        case 8020: value = m_recLineWidth; break;
        case 8022: value = model()->recSidewaysMaxChars; break;
        case 8023: value = m_recSidewaysMaxLines; break;
        case 8040: value = m_recCartridgeState; break;
        // Stands for 8041, the one outer label without a case of its own here. A label added to
        // the outer list needs its own inner case, or it would be answered with the cartridge
        // number.
        default: value = m_recCurrentCartridge; break;
        }
        return 1;

    // Answered with 0 without any state check, so these can be read before the open.
    case 8046: case 8047: case 8048: case 8049: case 8050:
        value = 0;
        return 1;

    case 8515: NEED_MODEL(); value = model()->capRec2Color; return 1;
    case 8518: NEED_MODEL(); value = model()->capRecBold; return 1;
    case 8522: NEED_MODEL(); value = model()->capRecEmptySensor; return 1;
    case 8523: NEED_MODEL(); value = model()->capRecItalic; return 1;
    case 8524: NEED_MODEL(); value = model()->capRecLeft90; return 1;
    case 8525: NEED_MODEL(); value = model()->capRecNearEndSensor; return 1;
    case 8526: NEED_MODEL(); value = model()->capRecPapercut; return 1;
    case 8528: NEED_MODEL(); value = model()->capRecRight90; return 1;
    case 8529: NEED_MODEL(); value = model()->capRecRotate180; return 1;
    case 8530: NEED_MODEL(); value = model()->capRecStamp; return 1;
    case 8531: NEED_MODEL(); value = model()->capRecUnderline; return 1;
    // 2 is the one mark-feed type MarkFeed accepts.
    case 8554: NEED_MODEL(); value = (m_config.markFeedEnabled() && model()->capRecMarkFeed) ? 2 : 0; return 1;

    default: break;
    }
    // Comes after the switch, so an index handled there would hide its table entry. Capabilities
    // that differ by model belong in the switch with NEED_MODEL and not in the table.
    if (isFixedCapability(index)) {
        value = capability(index);
        return 1;
    }
    if (const char* name = noStationName(index)) {
        // The state check goes first, so what it throws takes precedence over the 106 for the
        // missing station.
        m_service.validateEntry(3);
        throw new MOposException(106, "%s supported", name);
    }
    value = 0;
    bad = true;
    return 1;
}

// In each case the checks stand before the first write, so a refused value leaves the property as
// it was.
void PrinterProperties::setNumber(long index, long value)
{
    static const wchar_t* const M = L"Printer.SetPropertyNumber";
    mutil::MTrace* t = m_service.getTracer();
    // Switch-like properties are stored as 0 or 1 whatever the host passes: 5 and -1 both become
    // 1.
    const int flag = value != 0 ? 1 : 0;
    const int v = static_cast<int>(value);
    switch (index) {
    case 8001:
        if (t)
            t->TraceN(M, L" AsyncMode %d (was %d)", flag, m_asyncMode);
        m_asyncMode = flag;
        return;
    case 8002:
        m_service.validateEntry(3);
        // An unchanged value returns before the dirty mark, so a host that sets the same set
        // before each print does not cause the settings to be marked again.
        if (v == m_characterSet) {
            if (t)
                t->TraceN(M, L" CharacterSet %d unchanged", v);
            return;
        }
        // 936 is taken without a look at the model's list; any other value has to stand in it.
        if (v != 936) {
            if (!inList(model()->characterSetList, std::to_wstring(v)))
                throw new MOposException(106, "CharacterSet %d not supported", v);
            if (t)
                t->TraceN(M, L" CharacterSet %d (was %d)", v, m_characterSet.load());
        }
        m_characterSet = v;
        // The character set is part of the printer settings, so they have to be marked as changed
        // for the new value to reach the printer.
        m_printMode.setSettingsDirty(1);
        return;
    case 8013:
        // The range matches the rows mmConvert reads, MapMode 1 being row 0 and MapMode 4 row 3.
        if (v < 1 || v > 4)
            throw new MOposException(106, "MapMode %d is invalid", v);
        if (t)
            t->TraceN(M, L" MapMode %d (was %d)", v, m_mapMode);
        m_mapMode = v;
        // The dots stay as they are and the unit values are worked out anew, so a change of
        // MapMode alters the numbers the host reads but not the print.
        mapModeConvert(1);
        return;
    case 8015:
        m_service.validateEntry(3);
        if (t)
            t->TraceN(M, L" RecLetterQuality %d (was %d)", flag, m_recLetterQuality);
        m_recLetterQuality = flag;
        return;
    case 8016: {
        m_service.validateEntry(3);
        // The limit is the longer line of the two fonts. With 48 and 64 characters, a request for
        // 80 becomes 64.
        const int most =
            model()->fontACharsPerLine > model()->fontBCharsPerLine ? model()->fontACharsPerLine : model()->fontBCharsPerLine;
        int chars = v > most ? most : v;
        if (chars <= 0)
            throw new MOposException(106, "RecLineChars %d is invalid", chars);
        // A small positive request is raised, not refused: 4 becomes 10, while 0 and -1 have
        // already thrown above.
        if (chars <= 10)
            chars = 10;
        // Compares the adjusted value, so asking for 80 twice on a 64-character model changes
        // nothing the second time.
        if (chars == m_recLineChars) {
            if (t)
                t->TraceN(M, L" RecLineChars %d unchanged", chars);
            return;
        }
        if (t)
            t->TraceN(M, L" RecLineChars %d (was %d)", chars, m_recLineChars);
        // Works out height and spacing again as well, so a RecLineSpacing set earlier gives way to
        // the model's default. A host that wants its own spacing sets it after RecLineChars.
        doRecLineChars(chars);
        return;
    }
    // The passed value plays no part: the height follows from the font in use, and the spacing
    // returns to its default. The trace shows what came out.
    case 8017:
        m_service.validateEntry(3);
        doRecLineHeightDots();
        if (t)
            t->TraceN(M, L" RecLineHeight %d (%d dots), RecLineSpacing %d (%d dots)", m_recLineHeight, m_printMode.lineHeightDots(),
                      m_recLineSpacing, m_printMode.lineSpacingDots());
        return;
    case 8018:
        m_service.validateEntry(3);
        // The raw value has to be stored first because mapModeConvert(0) reads it from the member.
        // The limits are then applied in dots and the result converted back, so the host may read
        // another value than it set: in MapMode 1, with a line height of 24 dots and a higher
        // maximum, 10 reads back as 24.
        m_recLineSpacing = v;
        mapModeConvert(0);
        doRecLineSpacingDots(m_printMode.lineSpacingDots());
        if (t)
            t->TraceN(M, L" RecLineSpacing %d (%d dots), RecLineHeight %d (%d dots)", m_recLineSpacing,
                      m_printMode.lineSpacingDots(), m_recLineHeight, m_printMode.lineHeightDots());
        return;
    case 8036: {
        const wchar_t* name = rotationName(value);
        if (!name)
            throw new MOposException(106, "RotateSpecial 0x%X is invalid", static_cast<unsigned int>(v));
        // Without a model the rotation counts as unsupported and gives the same 106. With the list
        // "0,R90", 0x101 passes as R90 and 0x103 is refused.
        if (!model() || !inList(model()->recBarCodeRotationList, name))
            throw new MOposException(106, "RotateSpecial 0x%X (%ls) is not supported", static_cast<unsigned int>(v),
                                     name);
        m_rotateSpecial = v;
        if (t)
            t->TraceN(M, L" RotateSpecial 0x%X (%ls)", static_cast<unsigned int>(v), name);
        return;
    }
    case 8045:
        if (t)
            t->TraceN(M, L" MapCharacterSet %d (was %d)", flag, m_mapCharacterSet);
        m_mapCharacterSet = flag;
        return;
    // Indices that can be read but not set, such as RecLineWidth (8020), end here too.
    default:
        m_service.validateEntry(3);
        throw new MOposException(106, "Invalid index, or property not supported");
    }
}

// Needs the model in the configuration. The simple values come first because the metric steps
// below depend on them.
void PrinterProperties::init()
{
    m_capabilitiesSet = true;
    m_asyncMode = 0;
    m_cartridgeNotify = 0;
    m_mapCharacterSet = 0;
    // Has to be set before the metrics, since mmConvert picks its table row by it.
    m_mapMode = 1;
    m_rotateSpecial = 1;
    m_recCartridgeState = 268435456;
    m_recCurrentCartridge = 1;

    try {
        // Goes before the configured spacing, because it puts the default spacing into the same
        // member and would overwrite it.
        doRecLineChars(model()->recLineChars);
        // MapMode is 1 here, so the configured dots are the units.
        m_recLineSpacing = model()->recLineSpacing;
        mapModeConvert(0);
        doRecLineSpacingDots(m_printMode.lineSpacingDots());
    } catch (MException* e) {
        // Exceptions are thrown by pointer, so the handler frees them. The open goes on with the
        // metrics reached so far, and the character set below is still set.
        delete e;
    }

    m_characterSet = model()->defaultCharacterSet;
}

// The order matters: the font is chosen first, the print mode is built for it, and
// doRecLineHeightDots then reads basePrintMode() to learn the font. With 48 characters in font A
// and 64 in font B, 42 selects the 48 and 56 the 64.
void PrinterProperties::doRecLineChars(int lineChars)
{
    m_recLineChars = lineChars;
    m_printMode.setFontLineChars(lineChars <= model()->fontACharsPerLine ? model()->fontACharsPerLine : model()->fontBCharsPerLine);
    m_printMode.basePrintModeCommand(*model());
    doRecLineHeightDots();
}

void PrinterProperties::doRecLineHeightDots()
{
    // Bit 0 of the base print mode stands for font B.
    m_printMode.setLineHeightDots((m_printMode.basePrintMode() & 1) ? model()->fontBHeight : model()->fontAHeight);
    // The default spacing is taken from font A's height for both fonts: a height of 24 and a gap
    // of 6 give 30 dots.
    doRecLineSpacingDots(model()->fontAHeight + model()->lineGapDots);
}

void PrinterProperties::doRecLineSpacingDots(int spacingDots)
{
    // The maximum is applied before the minimum, so the line height wins if the two conflict. With
    // a maximum of 255 and a height of 24, 300 becomes 255 and 10 becomes 24.
    int spacing = spacingDots < model()->maxLineSpacingDots ? spacingDots : model()->maxLineSpacingDots;
    m_printMode.setLineSpacingDots(spacing > m_printMode.lineHeightDots() ? spacing : m_printMode.lineHeightDots());
    // Runs before the early return below, so the unit properties follow the dots even when the
    // spacing is 0.
    mapModeConvert(1);
    m_printMode.setSettingsDirty(1);
    // A model without a cell height would leave no divisor.
    if (m_printMode.lineSpacingDots() <= 0)
        return;
    // Whole lines, rounded down: a cutter distance of 100 dots, a height of 24 and a spacing of 30
    // give 124 / 30 = 4.
    m_recLinesToPaperCut = (model()->cutterDistanceDots + m_printMode.lineHeightDots()) / m_printMode.lineSpacingDots();
    // The factor stretches the line width to the length of a sideways page: 576 dots and a factor
    // of 2 give 1152, which at a spacing of 30 holds 38 lines.
    const int length = static_cast<int>(model()->dotsPerLine * model()->pageWidthFactor);
    m_recSidewaysMaxLines = length / m_printMode.lineSpacingDots();
}

void PrinterProperties::mapModeConvert(int toUnits)
{
    if (toUnits) {
        m_recLineHeight = mmConvert(m_printMode.lineHeightDots(), model()->dotsToUnitsV);
        m_recLineSpacing = mmConvert(m_printMode.lineSpacingDots(), model()->dotsToUnitsV);
        // The same comparison as in doRecLineChars, so the cell width belongs to the font chosen
        // there. 42 characters of 12 dots make a line of 504 dots.
        m_printMode.setCharWidthDots(m_recLineChars <= model()->fontACharsPerLine ? model()->fontAWidth : model()->fontBWidth);
        m_printMode.setLineWidthDots(m_recLineChars * m_printMode.charWidthDots());
        m_recLineWidth = mmConvert(m_printMode.lineWidthDots(), model()->dotsToUnitsH);
    } else {
        // This direction covers height and spacing only; the line width is derived from
        // RecLineChars and is never converted back.
        m_printMode.setLineHeightDots(mmConvert(m_recLineHeight, model()->unitsToDotsV));
        m_printMode.setLineSpacingDots(mmConvert(m_recLineSpacing, model()->unitsToDotsV));
    }
}

// Each row holds a multiplier, an addend and a divisor, and the addend steers the rounding of the
// whole-number division. A row of 10, 4, 8 turns 30 into 304 / 8 = 38, where plain division would
// give 37.
int PrinterProperties::mmConvert(int value, const int* table) const
{
    // The setter admits 1 to 4 only; anything else would index past the table.
    int row = m_mapMode - 1;
    if (row < 0 || row >= MAPMODE_ROWS)
        row = 0;
    const int64_t mult = table[3 * row];
    const int64_t add = table[3 * row + 1];
    const int64_t div = table[3 * row + 2];
    // A row without a divisor leaves the value as it is.
    if (div == 0)
        return value;
    // Wide arithmetic: a large host value must not overflow on the way.
    return static_cast<int>((static_cast<int64_t>(value) * mult + add) / div);
}


// The return value says whether the index is known. The indices that set result code 106 return 1
// as well and leave text untouched, so a caller has to look at the result code too.
int PrinterProperties::getString(long index, std::wstring& text)
{
    switch (index) {
    case 1008001: NEED_MODEL(); text = model()->characterSetList; m_service.setRC(0); return 1;
    case 1008003: NEED_MODEL(); text = model()->getRecLineCharsList(); m_service.setRC(0); return 1;
    case 1008007: NEED_MODEL(); text = model()->recBarCodeRotationList; m_service.setRC(0); return 1;
    case 1008009: NEED_MODEL(); text = model()->recBitmapRotationList; return 1;
    case 1008002: case 1008004: case 1008008: case 1008010: m_service.setRC(106); return 1;
    case 1008006: text = m_fontTypefaceList; return 1;
    case 1008011: case 1008012: return 1;
    default: return 0;
    }
}
