/*
 * Holds the defaults common to the printer models and builds the command bytes that do not differ
 * between them. A model's constructor starts from these defaults, sets its own geometry and calls
 * finishSetup(), which derives the bitmap families and conversion tables. After that the builders
 * append ESC/POS bytes to a caller's buffer from their arguments and the stored geometry. The
 * object is shared between devices, so the option texts are copied out under optionsMutex and the
 * counters are filled under the TallyCounters mutex.
 */
#include "ModelInfo.h"

#include <algorithm>
#include <initializer_list>
#include <mutex>

#include "ModelBitmap.h"
#include "TallyCounters.h"

// Resolution, dotsPerLine and pageWidthFactor start at zero and mean "not set yet". The two
// resolutions and dotsPerLine have to be filled in before finishSetup(), which computes from them.
ModelInfo::ModelInfo()
    : capPowerReporting(0),
      serviceDescription(L"QALV Printer Service"),
      capRecBold(1),
      capRecEmptySensor(1),
      capRecItalic(0),
      capRecLeft90(1),
      capRecMarkFeed(0),
      capRecNearEndSensor(1),
      capRecPapercut(1),
      capRecRight90(1),
      capRecRotate180(1),
      capRecStamp(0),
      capRecUnderline(1),
      capRec2Color(0),
      use2ST(0),
      defaultCharacterSet(850),
      leftMarginList(L"7,6,5,4,3,2,1,0"),
      rightMarginList(L"9,8,7,6,5,4,3,2,1,0"),
      leftMargin(7),
      rightMargin(9),
      // Drawer-only devices never run the printer open; they must still
      // push a sane paper width into the printer.
      lineWidth(80),
      presenterEnable(0),
      presentStartLength(0),
      presenterWaitTime(0),
      presenterMode(0),
      code128CodeSet(0),
      recBarCodeRotationList(L"0"),
      recBitmapRotationList(L"0"),
      recSidewaysMaxChars(0),
      optionText1(L"true,false"),
      optionText3(L"80"),
      optionText5(L"30"),
      optionText6(L"0"),
      recLineSpacing(0),
      asyncBlockSize(0),
      optionText7(L"0,2,3,4,5,6"),
      optionText8(L"0"),
      barcodeWidth(0),
      capStatus(1),
      capStatusMultiDrawerDetect(0),
      crCommand(0),
      capReverseVideo(1),
      capSubSuperscript(0),
      maxWidthScale(6),
      maxHeightScale(6),
      fontACharsPerLine(42),
      fontBCharsPerLine(56),
      recLineChars(0),
      maxFeedDots(0),
      maxLineSpacingDots(0),
      cutterDistanceDots(0),
      lineGapDots(0),
      dotsPerLine(0),
      pageWidthFactor(0.0),
      rotatedGapDots(0),
      hriTextHeightDots(0),
      fontAWidth(0),
      fontAHeight(0),
      fontBWidth(0),
      fontBHeight(0),
      dpiVertical(0),
      dpiHorizontal(0),
      twipsPerDot(0),
      dotsToUnitsV(),
      unitsToDotsV(),
      dotsToUnitsH(),
      unitsToDotsH(),
      ioSupport(),
      halftoneOptions(BmpHalftoneProcFun::instance()),
      tallyIntervalHours(0)
{
    // optionText2 becomes "0,1,...,24" and optionText4 "71,70,...,1"; the test on the first index
    // keeps a leading comma out.
    for (int i = 0; i <= 24; ++i) {
        if (i)
            optionText2 += L',';
        optionText2 += std::to_wstring(i);
    }
    for (int i = 71; i >= 1; --i) {
        if (i != 71)
            optionText4 += L',';
        optionText4 += std::to_wstring(i);
    }
}

ModelInfo::~ModelInfo() {}

std::wstring ModelInfo::getLogicalDeviceName() const
{
    // The copy is made while the lock is held, because a printer open may be replacing the text at
    // that moment.
    std::lock_guard<std::mutex> lock(optionsMutex);
    return logicalDeviceName;
}

std::wstring ModelInfo::getRecLineCharsList() const
{
    std::lock_guard<std::mutex> lock(optionsMutex);
    return recLineCharsList;
}

static void fillMapTable(int* t, int m2, int a2, int d2, int m3, int a3, int d3, int m4, int a4, int d4)
{
    // The first row, 1, 0, 1, is the identity for dots, so callers need no special case for that
    // map mode.
    const int rows[MAPMODE_TABLE_SIZE] = {1, 0, 1, m2, a2, d2, m3, a3, d3, m4, a4, d4};
    for (int i = 0; i < MAPMODE_TABLE_SIZE; ++i)
        t[i] = rows[i];
}

// Leaves both resolutions, dotsPerLine and pageWidthFactor untouched, so calling this does not
// make a model ready for finishSetup().
void ModelInfo::setSharedDefaults(const std::wstring& model)
{
    capPowerReporting = 1;
    deviceDescription = L"QALV " + model + L" POS Printer";
    deviceName = model + L" Printer";
    capRec2Color = 1;
    bitmapPrintTimesList = L"one bitmap pixel per printer dot,two bitmap pixel per printer dot";
    cutFormatList = L"all in partial cut,cut according to UPOS Specification,all in full cut";
    letterQualityList = L"false,true";
    code128CodeSetList = L"Code C,Code A";
    recBarCodeRotationList = L"0,180,R90,L90";
    recBitmapRotationList = L"0,180,R90,L90";
    recSidewaysMaxChars = 116;
    drawerDescription = L"QALV " + model + L" Cash Drawer";
    drawerName = model + L" Drawer";
    use2ST = 0;
    maxFeedDots = 640000;
    maxLineSpacingDots = 180;
    cutterDistanceDots = 112;
    lineGapDots = 6;
    rotatedGapDots = 3;
    hriTextHeightDots = 24;
    fontAWidth = 12;
    fontAHeight = 24;
    fontBWidth = 9;
    fontBHeight = 17;
    ioSupport[0] = 1;
    ioSupport[1] = 1;
    ioSupport[2] = 3;
    ioSupport[3] = 3;
    modelName = model;
}

static void appendBytes(mutil::MByteBuffer& out, std::initializer_list<int> bytes)
{
    for (int b : bytes)
        out.append(b);
}

void ModelInfo::cappedScale(int printMode, int& height, int& width)
{
    // The fields can hold multipliers up to 16; the cap applies after decoding, so a stored 9
    // (multiplier 10) becomes 6.
    height = std::min(PMODE_GetHeight(printMode), 6);
    width = std::min(PMODE_GetWidth(printMode), 6);
}

void ModelInfo::appendPrintMode(mutil::MByteBuffer& out, int printMode, int height, int width)
{
    int p = printMode;
    // ESC ! knows only single and double size. Larger sizes set the double bits here too and get
    // their exact value from GS ! below.
    if (height > 1)
        p |= 0x10;
    if (width > 1)
        p |= 0x20;
    appendBytes(out, {0x1B, 0x21, p & 0xFF});
    // Bit 0x80 already turns underline on in ESC !; ESC - then chooses between a line one and two
    // dots thick.
    if (p & 0x80)
        appendBytes(out, {0x1B, 0x2D, (p & 0x100) ? 2 : 1});
    // Sent in both cases, so a word without 0x200 ends reverse printing left on by an earlier
    // word.
    appendBytes(out, {0x1D, 0x42, (p & 0x200) ? 1 : 0});
    if (p & 0x2000)
        appendBytes(out, {0x1B, 0x72, 0x01, 0x1B, 0x43, 0x00});
    // Has to follow ESC !, which sets the character size as well and would undo it. Height goes in
    // the low half and width in the high half, each less 1: height 3 and width 2 give 0x12.
    if (height > 2 || width > 2)
        appendBytes(out, {0x1D, 0x21, ((height - 1) & 0x0F) | ((width - 1) << 4)});
}

int ModelInfo::appendDrawerPulse(mutil::MByteBuffer& out, int drawer, const void* times)
{
    if (!times)
        return 0;
    const int* t = static_cast<const int*>(times);
    // Half of the 510 ms limit is 255, the largest value one byte holds. 100 ms is sent as 50, a
    // negative time as 0.
    auto units = [](int ms) { return (ms < 0 ? 0 : ms > 510 ? 510 : ms) / 2; };
    appendBytes(out, {0x1B, 0x3D, 0x01, 0x1B, 0x70, drawer - 1, units(t[0]), units(t[1])});
    return 1;
}

int ModelInfo::getCodePage(int characterSet, int) const
{
    if (characterSet == 998)
        return 858;
    if (characterSet == 999)
        return 1252;
    return characterSet;
}

mutil::MBufClassRef<mutil::MByteBuffer> ModelInfo::settingsSequence(int escT, int internationalSet, int lineChars,
                                                                    int lineSpacing, int upsideDown, int& fontB) const
{
    mutil::MBufClassRef<mutil::MByteBuffer> r(new mutil::MByteBuffer());
    mutil::MByteBuffer& out = r.ref();
    // ESC J 0 prints what is left in the line buffer without feeding. It comes before ESC a
    // because the printer accepts an alignment change only at the beginning of a line.
    appendBytes(out, {0x1B, 0x3D, 0x01, 0x1B, 0x4A, 0x00, 0x1B, 0x61, 0x00});
    if (escT >= 0)
        appendBytes(out, {0x1B, 0x74, escT});
    if (internationalSet >= 0)
        appendBytes(out, {0x1B, 0x52, internationalSet});
    mutil::MBufClassRef<mutil::MByteBuffer> base = getBasePrintMode(lineChars, fontB);
    if (base.IsSet())
        out.append(base.ref());
    appendBytes(out, {0x1B, 0x7B, upsideDown ? 1 : 0, 0x1B, 0x33, lineSpacing});
    return r;
}

void ModelInfo::finishSetup()
{
    // Uses dotsPerLine as it is now; a later change of the width does not reach the families
    // through this call.
    bitmapInfo.addStandardFamilies(dotsPerLine);
    bitmapInfo.flashSupported = 1;
    StandardCalc();
}

void ModelInfo::StandardCalc()
{
    const int v = dpiVertical;
    const int h = dpiHorizontal;
    // There are 1440 twips to the inch: 203 dpi gives 7, cut off from 7.09. An unset resolution
    // gives 0 instead of a division by zero.
    twipsPerDot = v ? 1440 / v : 0;
    // A row works as (value * mult + add) / div, with add at half of div so that the result is
    // rounded. At 203 dpi, 100 dots are (100 * 1000 + 101) / 203 = 493 thousandths of an inch.
    fillMapTable(dotsToUnitsV, 1440, v / 2, v, 1000, v / 2, v, 2540, v / 2, v);
    // The opposite direction: 1000 thousandths at 203 dpi are (1000 * 203 + 500) / 1000 = 203
    // dots.
    fillMapTable(unitsToDotsV, v, 720, 1440, v, 500, 1000, v, 1270, 2540);
    fillMapTable(dotsToUnitsH, 1440, h / 2, h, 1000, h / 2, h, 2540, h / 2, h);
    fillMapTable(unitsToDotsH, h, 720, 1440, h, 500, 1000, h, 1270, 2540);
}

void ModelInfo::calculateSideWaysMaxChars(int font)
{
    int d;
    switch (font) {
    case 0: d = 6; break;
    case 1: d = 15; break;
    case 2: d = 18; break;
    default: return;
    }
    // Both divisions truncate: font 0 gives 65536 / 6 = 10922, then 10922 / 12 = 910.
    recSidewaysMaxChars = (65536 / d) / 12;
}

void ModelInfo::calLineWidth(int, int, int) {}

void ModelInfo::GetTallyInfo(mutil::MByteBuffer&) {}

void ModelInfo::InitTallyInfo()
{
    // appendZeroCounters() takes no lock itself. The mutex is not recursive, so code that already
    // holds it has to call that method and not this one.
    std::lock_guard<std::mutex> lock(TallyCounters::mutex());
    appendZeroCounters();
}

void ModelInfo::appendZeroCounters()
{
    for (int i = 0; i < TallyCounters::CounterCount; ++i) {
        TALLY_RECORD r;
        r.name = TallyCounters::Names[i];
        r.value = "0";
        tallyRecords.push_back(r);
    }
}

void ModelInfo::UpdateTallyInfo(mutil::MByteBuffer*) {}

// Low byte first, as ESC/POS expects: 576 is sent as 40 02 (hex).
static void appendWord(mutil::MByteBuffer* out, int v)
{
    out->append(v & 0xFF);
    out->append((v >> 8) & 0xFF);
}

void ModelInfo::addPageModeControl(mutil::MByteBuffer* out, PageModeCtrlOp op, int a, int b) const
{
    if (!out)
        return;
    switch (op) {
    case PMC_ENTER_PAGE_MODE:
        out->append(0x1B);
        out->append(0x4C);
        break;
    case PMC_PRINT_PAGE:
        out->append(0x0C);
        break;
    case PMC_SET_PRINT_AREA: {
        // The fraction is cut off. While pageWidthFactor is still 0.0 the area has no width, so a
        // model with page mode has to set it.
        const int dx = static_cast<int>(dotsPerLine * pageWidthFactor);
        out->append(0x1B);
        out->append(0x57);
        // The area starts at the origin: two bytes each for x and y, all zero.
        out->append(0x00, 4);
        appendWord(out, dx);
        appendWord(out, a);
        break;
    }
    case PMC_SET_DIRECTION:
        out->append(0x1B);
        out->append(0x54);
        out->append(a & 0xFF);
        break;
    case PMC_SET_POSITION:
        out->append(0x1B);
        out->append(0x24);
        // ESC $ sets the horizontal position and GS $ the vertical one; the printer obeys GS $
        // only in page mode.
        appendWord(out, a);
        out->append(0x1D);
        out->append(0x24);
        appendWord(out, b);
        break;
    default:
        break;
    }
}

// A table is a threshold followed by pairs of (value, family index), ended by -1. With threshold 2
// and the pairs (1, 0) and (2, 3), only family 3 is taken. out receives plain pointers, which do
// not keep a family alive, so they are good only as long as bitmapInfo holds it.
bool ModelInfo::getPBIArray(std::vector<const PBIData*>& out, int, int high) const
{
    out.clear();
    const int* table = high ? bitmapInfo.highTable : bitmapInfo.lowTable;
    if (!table)
        return false;
    const int threshold = table[0];
    const int count = static_cast<int>(bitmapInfo.families.size());
    for (const int* p = table + 1; p[0] != -1; p += 2) {
        // An index outside the list is skipped, so a table may name families that this model has
        // not added.
        if (p[0] >= threshold && p[1] >= 0 && p[1] < count)
            out.push_back(bitmapInfo.families[p[1]].ptr());
    }
    return !out.empty();
}

int ToHByte(int v) { return (v >> 8) & 0xFF; }
int ToLByte(int v) { return v & 0xFF; }
