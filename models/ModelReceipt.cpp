#include "ModelReceipt.h"

#include "ModelBitmap.h"

using mutil::MBufClassRef;
using mutil::MByteBuffer;

const EscTEntry ModelReceipt::s_TableA[] = {
    {437, 0}, {850, 2}, {852, 18}, {858, 19}, {860, 3}, {863, 4},
    {865, 5}, {866, 17}, {932, 1}, {1252, 16}, {0, 0}};

const EscTEntry ModelReceipt::s_TableB[] = {
    {437, 0}, {850, 2}, {852, 18}, {858, 19}, {860, 3}, {863, 4},
    {865, 5}, {866, 17}, {998, 19}, {999, 16}, {1252, 16}, {0, 0}};

int ModelReceipt::lookupEscT(const EscTEntry* table, int codePage)
{
    for (const EscTEntry* e = table; e && e->codePage; ++e)
        if (e->codePage == codePage)
            return e->n;
    return -1;
}

ModelReceipt::ModelReceipt(const wchar_t* name, int markFeed, double pageFactor, int dpiV, int dpiH,
                           const EscTEntry* escT)
    : m_escT(escT)
{
    setSharedDefaults(std::wstring(L"OLM-") + name);
    capRecMarkFeed = markFeed;
    characterSetList = L"437,850,852,858,860,863,865,866,932,1252";
    recLineCharsList = L"42,56";
    fontACharsPerLine = 42;
    fontBCharsPerLine = 56;
    dotsPerLine = 512;
    pageWidthFactor = pageFactor;
    dpiVertical = dpiV;
    dpiHorizontal = dpiH;
    finishSetup();
}

ModelReceipt::~ModelReceipt() {}

static void add2(MByteBuffer& b, int c0, int c1)
{
    b.append(c0 & 0xFF);
    b.append(c1 & 0xFF);
}

static void add3(MByteBuffer& b, int c0, int c1, int c2)
{
    add2(b, c0, c1);
    b.append(c2 & 0xFF);
}

MBufClassRef<MByteBuffer> ModelReceipt::getBasePrintMode(int lineChars, int& fontB) const
{
    fontB = lineChars > fontACharsPerLine ? 1 : 0;
    MBufClassRef<MByteBuffer> r(new MByteBuffer());
    add3(r.ref(), 0x1B, 0x21, fontB);
    add3(r.ref(), 0x1D, 0x42, 0x00);
    add3(r.ref(), 0x1B, 0x72, 0x00);
    return r;
}

MBufClassRef<MByteBuffer> ModelReceipt::getPrintMode(int printMode, int) const
{
    int h = 0;
    int w = 0;
    cappedScale(printMode, h, w);
    MBufClassRef<MByteBuffer> r(new MByteBuffer());
    appendPrintMode(r.ref(), printMode, h, w);
    return r;
}

MBufClassRef<MByteBuffer> ModelReceipt::getPrinterSettings(int characterSet, int internationalSet, int lineChars,
                                                           int lineSpacing, int upsideDown, int, int& fontB) const
{
    const int n = characterSet >= 0 ? lookupEscT(m_escT, characterSet) : -1;
    return settingsSequence(n, internationalSet, lineChars, lineSpacing, upsideDown, fontB);
}

static const unsigned char s_rtsBytes[3] = {0x10, 0x04, 0x01};

int ModelReceipt::addPrintData(MByteBuffer* out, PrintDataOp op, int arg, void* io) const
{
    if (!out)
        return 0;
    MByteBuffer& b = *out;
    switch (op) {
    case PDO_CUT:
        if (arg > 0)
            add3(b, 0x1D, 0x56, arg >= 100 ? 0 : 1);
        return 1;
    case PDO_STAMP:
        return 0;
    case PDO_FEED_LINES:
        add3(b, 0x1B, 0x64, arg > 255 ? 255 : arg);
        return 1;
    case PDO_FEED_DOTS:
        add3(b, 0x1B, 0x4A, arg > 255 ? 255 : arg);
        return 1;
    case PDO_PAPER_STATUS:
        add3(b, 0x1D, 0x72, 0x01);
        return 1;
    case PDO_REALTIME_STATUS:
        b.append(s_rtsBytes, 0, 3);
        if (!io)
            return 0;
        *static_cast<int*>(io) = 1;
        return 1;
    case PDO_ASB:
        add3(b, 0x1D, 0x61, arg ? 0x0F : 0x00);
        if (!io)
            return 0;
        *static_cast<int*>(io) = 4;
        return 1;
    case PDO_INITIALIZE:
        // Appended, so bytes already in the caller's buffer stay in front.
        b.append(0x00, 250);
        add2(b, 0x1B, 0x4A);
        b.append(0x00);
        if (arg == 1)
            add2(b, 0x1B, 0x40);
        add3(b, 0x10, 0x05, 0x02);
        add3(b, 0x1B, 0x3D, 0x01);
        add2(b, 0x1B, 0x63);
        add2(b, 0x33, 0x0F);
        add2(b, 0x1B, 0x63);
        add2(b, 0x34, 0x00);
        add2(b, 0x1D, 0x50);
        add2(b, dpiHorizontal, dpiVertical);
        add3(b, 0x1D, 0x61, 0x0F);
        return 1;
    case PDO_CLEAR:
        add3(b, 0x10, 0x05, 0x02);
        return 1;
    case PDO_NV_BITMAP: {
        if (!io)
            return 0;
        const int* v = static_cast<const int*>(io);
        add2(b, 0x1C, 0x70);
        add2(b, v[0], v[1]);
        return 1;
    }
    case PDO_MARK_FEED:
        if (arg == 0) {
            add2(b, 0x1B, 0x63);
            add2(b, 0x30, 0x99);
            return 1;
        }
        if (arg == 8) {
            add2(b, 0x1D, 0x0C);
            return 1;
        }
        return 0;
    case PDO_DRAWER_PULSE:
        return appendDrawerPulse(b, arg, io);
    case PDO_TALLY:
    default:
        return 0;
    }
}

int ModelReceipt::isASB(const MByteBuffer* bytes) const
{
    const int n = bytes ? bytes->length() : 0;
    if (n > 0 && (bytes->get(0) & 0x92) != 0x10)
        return 0;
    for (int i = 1; i < 4 && i < n; ++i)
        if (bytes->get(i) & 0x90)
            return 0;
    return n >= 4 ? 2 : 1;
}

int ModelReceipt::parseASB(const MByteBuffer* message, int* status) const
{
    int dummy;
    int& st = status ? *status : dummy;
    st = -1;
    if (!message || isASB(message) != 2)
        return 0;
    const int b0 = message->get(0);
    const int b1 = message->get(1);
    const int b2 = message->get(2);
    int w = 0;
    if (b0 & 0x01)
        w |= STS_ASB_BIT0;
    if (b0 & 0x04)
        w |= STS_DRAWER_PIN;
    if (b0 & 0x08)
        w |= STS_BUSY;
    if (b0 & 0x20)
        w |= STS_COVER_OPEN;
    if (b0 & 0x40)
        w |= STS_FEED_BUTTON;
    if (b1 & 0x08)
        w |= STS_CUTTER_ERROR;
    if (b1 & 0x20)
        w |= STS_UNRECOVERABLE;
    if (b1 & 0x40)
        w |= STS_AUTO_RECOVERABLE;
    if (b2 & 0x03)
        w |= STS_PAPER_NEAR_END;
    if (b2 & 0x0C)
        w |= STS_PAPER_EMPTY;
    if (w & STS_ERROR_BITS)
        w |= STS_ERROR;
    st = w;
    return 1;
}

int ModelReceipt::parseRTS(const MByteBuffer* reply, int* status) const
{
    int dummy;
    int& st = status ? *status : dummy;
    st = -1;
    if (!reply || reply->isEmpty())
        return 0;
    const int b = reply->get(0);
    if ((b & 0x93) != 0x12)
        return 0;
    int w = 0;
    if (b & 0x04)
        w |= STS_DRAWER_PIN;
    if (b & 0x08)
        w |= STS_BUSY;
    st = w;
    return 1;
}
