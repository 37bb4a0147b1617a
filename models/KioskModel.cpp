#include "KioskModel.h"

#include <mutex>

#include "ModelBitmap.h"
#include "ModelConstants.h"
#include "TallyCounters.h"

namespace {

// ESC t arguments by code page; the kiosk printers have no 932 table.
int escTArgument(int characterSet)
{
    switch (characterSet) {
    case 437: return 0;
    case 850: return 2;
    case 852: return 18;
    case 858: return 19;
    case 860: return 3;
    case 863: return 4;
    case 865: return 5;
    case 866: return 17;
    case 998: return 19;
    case 999: return 16;
    case 1252: return 16;
    default: return -1;
    }
}

void append(mutil::MByteBuffer* out, std::initializer_list<int> bytes)
{
    for (int b : bytes)
        out->append(b);
}

std::wstring countdown(int from, int to)
{
    std::wstring s;
    for (int i = from; i >= to; --i) {
        if (i != from)
            s += L',';
        s += std::to_wstring(i);
    }
    return s;
}

} // namespace

const unsigned char KioskModel::rtsBytes[3] = {0x10, 0x04, 0x0C};

const unsigned char KioskModel::tallyBytes[8] = {
    0x1D,
    0x99,
    SETTINGS_WRITE_GUARD[0],
    SETTINGS_WRITE_GUARD[1],
    SETTINGS_WRITE_GUARD[2],
    SETTINGS_WRITE_GUARD[3],
    TALLY_REQUEST_FUNCTION[0],
    TALLY_REQUEST_FUNCTION[1]};

KioskModel::KioskModel(const std::wstring& name, int asbLen) : asbLength(asbLen)
{
    setSharedDefaults(name);
    capRecMarkFeed = 1;
    characterSetList = L"437,850,852,858,860,863,865,866,1252,932";
    recLineCharsList = L"50,67";
    fontACharsPerLine = 50;
    fontBCharsPerLine = 67;
    dotsPerLine = 608;
    pageWidthFactor = 1.0;
    dpiVertical = 203;
    dpiHorizontal = 203;

    leftMargin = 2;
    rightMargin = 2;
    presenterEnable = 0;
    presentStartLength = 10;
    presenterWaitTime = 3;
    presenterMode = 1;
    optionText3 = countdown(80, 56);
    presentList = L"disable,enable";
    presenterText3 = L"," + countdown(100, 10);
    presenterModeList = L"Retraction mode,Ejection mode,Holding waiting mode,Spit out mode";

    finishSetup();
    setKioskDefaults();
}

KioskModel::~KioskModel() {}

mutil::MBufClassRef<mutil::MByteBuffer> KioskModel::getBasePrintMode(int lineChars, int& fontB) const
{
    fontB = lineChars > fontACharsPerLine ? 1 : 0;
    mutil::MBufClassRef<mutil::MByteBuffer> r(new mutil::MByteBuffer());
    append(r.ptr(), {0x1C, 0x21, fontB, 0x1B, 0x21, fontB, 0x1D, 0x42, 0x00, 0x1B, 0x72, 0x00, 0x1B, 0x61, 0x00});
    return r;
}

mutil::MBufClassRef<mutil::MByteBuffer> KioskModel::getPrintMode(int printMode, int) const
{
    int h = 0;
    int w = 0;
    cappedScale(printMode, h, w);
    mutil::MBufClassRef<mutil::MByteBuffer> r(new mutil::MByteBuffer());
    mutil::MByteBuffer* out = r.ptr();

    // FS ! carries double height and width in its own bits.
    int k = printMode & 0xFF;
    if (h > 1)
        k |= 0x08;
    if (w > 1)
        k |= 0x04;
    append(out, {0x1C, 0x21, k});
    appendPrintMode(*out, printMode, h, w);
    return r;
}

mutil::MBufClassRef<mutil::MByteBuffer> KioskModel::getPrinterSettings(int characterSet, int internationalSet,
                                                                       int lineChars, int lineSpacing,
                                                                       int upsideDown, int, int& fontB) const
{
    const int n = characterSet >= 0 ? escTArgument(characterSet) : -1;
    return settingsSequence(n, internationalSet, lineChars, lineSpacing, upsideDown, fontB);
}

int KioskModel::addPrintData(mutil::MByteBuffer* out, PrintDataOp op, int arg, void* io) const
{
    if (!out)
        return 0;
    switch (op) {
    case PDO_CUT:
        if (arg > 0)
            append(out, {0x1D, 0x56, arg < 100 ? 1 : 0});
        return 1;
    case PDO_FEED_LINES:
        append(out, {0x1B, 0x64, arg > 255 ? 255 : arg});
        return 1;
    case PDO_FEED_DOTS:
        append(out, {0x1B, 0x4A, arg > 255 ? 255 : arg});
        return 1;
    case PDO_PAPER_STATUS:
        append(out, {0x1F, 0x06, 0x00});
        return 1;
    case PDO_REALTIME_STATUS:
        out->append(rtsBytes, 0, static_cast<int>(sizeof rtsBytes));
        if (!io)
            return 0;
        *static_cast<int*>(io) = 1;
        return 1;
    case PDO_ASB:
        append(out, {0x1D, 0x61, arg ? 0x0F : 0x00});
        if (!io)
            return 0;
        *static_cast<int*>(io) = 8;
        return 1;
    case PDO_INITIALIZE:
        // Appended: a caller's bytes already in the buffer stay in front.
        out->append(static_cast<unsigned char>(0), 250);
        append(out, {0x1B, 0x73, KIOSK_CR_WRITE_GUARD[0], KIOSK_CR_WRITE_GUARD[1], KIOSK_CR_WRITE_GUARD[2],
                     KIOSK_CR_WRITE_GUARD[3], crCommand == 1 ? 1 : 0, 0x00, 0x00});
        append(out, {0x1B, 0x4A, 0x00});
        if (arg == 1)
            append(out, {0x1B, 0x40});
        append(out, {0x10, 0x05, 0x02, 0x1B, 0x3D, 0x01, 0x1B, 0x63, 0x33, 0x0F, 0x1B, 0x63, 0x34, 0x00});
        append(out, {0x1D, 0x50, dpiHorizontal & 0xFF, (dpiHorizontal / 256) & 0xFF, dpiVertical & 0xFF,
                     (dpiVertical / 256) & 0xFF});
        append(out, {0x1D, 0x61, 0x0F});
        return 1;
    case PDO_CLEAR:
        append(out, {0x10, 0x05, 0x02});
        return 1;
    case PDO_NV_BITMAP: {
        if (!io)
            return 0;
        const int* v = static_cast<const int*>(io);
        append(out, {0x1C, 0x70, v[0], v[1]});
        return 1;
    }
    case PDO_MARK_FEED:
        if (arg == 0) {
            append(out, {0x1B, 0x63, 0x30, 0x99});
            return 1;
        }
        if (arg == 2) {
            append(out, {0x1D, 0x0C});
            return 1;
        }
        return 0;
    case PDO_DRAWER_PULSE:
        return appendDrawerPulse(*out, arg, io);
    case PDO_TALLY:
        out->append(tallyBytes, 0, static_cast<int>(sizeof tallyBytes));
        if (!io)
            return 0;
        *static_cast<int*>(io) = 400;
        return 1;
    case PDO_STAMP:
    default:
        return 0;
    }
}

int KioskModel::parseRTS(const mutil::MByteBuffer* reply, int* status) const
{
    if (status)
        *status = -1;
    if (!reply || reply->isEmpty())
        return 0;
    // The kiosk reply carries no status information.
    if (status)
        *status = 0;
    return 1;
}

int KioskModel::isASB(const mutil::MByteBuffer* bytes) const
{
    const int n = bytes ? bytes->length() : 0;
    const unsigned char* b = n > 0 ? bytes->getConstBuffer() : nullptr;
    if (n > 0 && (b[0] & 0x40))
        return 0;
    if (n > 1 && (b[1] & 0x80))
        return 0;
    if (n > 3 && (b[3] & 0xFC) != 0xF0)
        return 0;
    if (asbLength == 8) {
        if (n > 4 && (b[4] & 0x81) != 0)
            return 0;
        if (n > 5 && (b[5] & 0x17) != 0)
            return 0;
        if (n > 6 && b[6] != 0)
            return 0;
        if (n > 7 && (b[7] & 0xF4) != 0xF4)
            return 0;
    }
    return n >= asbLength ? 2 : 1;
}

int KioskModel::parseASB(const mutil::MByteBuffer* message, int* status) const
{
    if (status)
        *status = -1;
    if (!message || isASB(message) != 2)
        return 0;
    const unsigned char* b = message->getConstBuffer();
    int s = 0;
    if (b[0] & 0x01)
        s |= STS_PAPER_NEAR_END;
    if (b[0] & 0x02)
        s |= STS_COVER_OPEN;
    if (b[0] & 0x04)
        s |= STS_PAPER_EMPTY;
    if (b[0] & 0x10)
        s |= STS_CUTTER_ERROR;
    if (b[0] & 0x20)
        s |= STS_JAM_PAPER_ERROR;
    if (b[0] & 0x80)
        s |= STS_VOLTAGE_INVALID;
    if (b[1] & 0x02)
        s |= STS_PAPER_STATION_JAM;
    if (b[1] & 0x04)
        s |= STS_PRST_JAM;
    if (b[1] & 0x10)
        s |= STS_AUTO_PAPER_ON;
    if (asbLength == 8 && (b[5] & 0x08))
        s |= STS_PAPER_MATCH;
    if (s & STS_ERROR_BITS)
        s |= STS_ERROR;
    if (status)
        *status = s;
    return 1;
}

void KioskModel::calLineWidth(int lineWidthMm, int leftMarginMm, int rightMarginMm)
{
    const int dots = (lineWidthMm - leftMarginMm - rightMarginMm) * 8;
    fontACharsPerLine = dots / 12;
    fontBCharsPerLine = dots / 9;
    recLineCharsList = std::to_wstring(fontACharsPerLine) + L"," + std::to_wstring(fontBCharsPerLine);
    dotsPerLine = dots;
    calculateSideWaysMaxChars(1);
}

void KioskModel::InitTallyInfo()
{
    const std::wstring name = getLogicalDeviceName();
    std::lock_guard<std::mutex> lock(TallyCounters::mutex());
    tallyRecords.clear();
    appendZeroCounters();
    // A name that is no plain file name keeps the counters in memory only.
    tallyFilePath = TallyCounters::filePath(name);
}

void KioskModel::tallyReport(mutil::MByteBuffer& report, bool minutes)
{
    TallyCounters::takeReport(tallyRecords, tallyFilePath, report, minutes, true);
}

void KioskModel::GetTallyInfo(mutil::MByteBuffer& report)
{
    tallyReport(report, true);
}

void KioskModel::UpdateTallyInfo(mutil::MByteBuffer* report)
{
    if (report)
        tallyReport(*report, false);
}

int KioskModel::get2STSettings(OposPrinter*, mutil::MByteBuffer*, int, const std::wstring*)
{
    return 1;
}
