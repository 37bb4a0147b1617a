// Every POSPrinter property by its index, and the DirectIO channel.
#include "OposPrinter.h"

#include <cstdlib>
#include <cstring>
#include <cwchar>

#include "MDevice.h"
#include "MMutexLocker.h"
#include "MString.h"
#include "MTrace.h"
#include "ModelInfo.h"
#include "TLevel.h"

using mutil::MException;
using mutil::MOposException;

namespace {

const long kDirectIOCharacterSet = 100;
const long kDirectIOWrite = 990;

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
    return (L"," + list + L",").find(L"," + item + L",") != std::wstring::npos;
}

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

wchar_t* mallocCopy(const std::wstring& text)
{
    const size_t n = text.size() + 1;
    wchar_t* copy = static_cast<wchar_t*>(std::calloc(n, sizeof(wchar_t)));
    if (copy)
        std::wmemcpy(copy, text.c_str(), text.size());
    return copy;
}

} // namespace

// The values a model decides need a model: after a failed open there is
// none, and the service answers as a closed one.
#define NEED_MODEL()                                                                                                   \
    do {                                                                                                               \
        if (!model())                                                                                                    \
            throw new MOposException(101, "Not open");                                                                 \
    } while (0)

int OposPrinter::getNumber(long index, long& value, bool& bad)
{
    bad = false;
    switch (index) {
    case 8001: value = AsyncMode; return 1;
    case 8004: value = m_output.errorStation(); return 1;
    case 8005: value = m_output.flagWhenIdle(); return 1;
    case 8013: value = MapMode; return 1;
    case 8035: value = m_output.errorLevel(); return 1;
    case 8036: value = RotateSpecial; return 1;
    case 8037: value = CartridgeNotify; return 1;
    case 8045: value = MapCharacterSet; return 1;

    case 8002: case 8003: case 8014: case 8015: case 8016: case 8017: case 8018: case 8019:
    case 8020: case 8021: case 8022: case 8023: case 8040: case 8041:
        validateEntry(3, 0);
        switch (index) {
        case 8002: value = CharacterSet; break;
        case 8003: value = m_status.coverOpen(); break;
        case 8014: value = m_status.recEmpty(); break;
        case 8015: value = RecLetterQuality; break;
        case 8016: value = RecLineChars; break;
        case 8017: value = RecLineHeight; break;
        case 8018: value = RecLineSpacing; break;
        case 8019: value = RecLinesToPaperCut; break;
        case 8020: value = RecLineWidth; break;
        case 8021: value = m_status.recNearEnd(); break;
        case 8022: value = model()->recSidewaysMaxChars; break;
        case 8023: value = RecSidewaysMaxLines; break;
        case 8040: value = RecCartridgeState; break;
        default: value = RecCurrentCartridge; break;
        }
        return 1;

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

    case 8504: value = CapCoverSensor; return 1;
    case 8516: value = CapRecBarCode; return 1;
    case 8517: value = CapRecBitmap; return 1;
    case 8519: value = CapRecDhigh; return 1;
    case 8520: value = CapRecDwide; return 1;
    case 8521: value = CapRecDwideDhigh; return 1;
    case 8527: value = CapRecPresent; return 1;
    case 8549: value = CapTransaction; return 1;
    case 8558: value = CapMapCharacterSet; return 1;
    case 8548: value = CapCharacterSet; return 1;
    case 8553: value = CapRecColor; return 1;

    case 8501: value = CapConcurrentJrnRec; return 1;
    case 8502: value = CapConcurrentJrnSlp; return 1;
    case 8503: value = CapConcurrentRecSlp; return 1;
    case 8505: value = CapJrn2Color; return 1;
    case 8506: value = CapJrnBold; return 1;
    case 8507: value = CapJrnDhigh; return 1;
    case 8508: value = CapJrnDwide; return 1;
    case 8509: value = CapJrnDwideDhigh; return 1;
    case 8510: value = CapJrnEmptySensor; return 1;
    case 8511: value = CapJrnItalic; return 1;
    case 8512: value = CapJrnNearEndSensor; return 1;
    case 8513: value = CapJrnPresent; return 1;
    case 8514: value = CapJrnUnderline; return 1;
    case 8532: value = CapSlp2Color; return 1;
    case 8533: value = CapSlpBarCode; return 1;
    case 8534: value = CapSlpBitmap; return 1;
    case 8535: value = CapSlpBold; return 1;
    case 8536: value = CapSlpDhigh; return 1;
    case 8537: value = CapSlpDwide; return 1;
    case 8538: value = CapSlpDwideDhigh; return 1;
    case 8539: value = CapSlpEmptySensor; return 1;
    case 8540: value = CapSlpFullslip; return 1;
    case 8541: value = CapSlpItalic; return 1;
    case 8542: value = CapSlpLeft90; return 1;
    case 8543: value = CapSlpNearEndSensor; return 1;
    case 8544: value = CapSlpPresent; return 1;
    case 8545: value = CapSlpRight90; return 1;
    case 8546: value = CapSlpRotate180; return 1;
    case 8547: value = CapSlpUnderline; return 1;
    case 8550: value = CapJrnCartridgeSensor; return 1;
    case 8551: value = CapJrnColor; return 1;
    case 8552: value = CapRecCartridgeSensor; return 1;
    case 8555: value = CapSlpBothSidesPrint; return 1;
    case 8556: value = CapSlpCartridgeSensor; return 1;
    case 8557: value = CapSlpColor; return 1;
    case 8559: value = CapConcurrentPageMode; return 1;
    case 8560: value = CapRecPageMode; return 1;
    case 8561: value = CapSlpPageMode; return 1;
    default: break;
    }
    if (const char* name = noStationName(index)) {
        validateEntry(3, 0);
        throw new MOposException(106, "%s supported", name);
    }
    value = 0;
    bad = true;
    return 1;
}

long OposPrinter::GetPropertyNumber(long index, long* value)
{
    static const wchar_t* const M = L"Printer.GetPropertyNumber";
    long v = 0;
    // Reading ResultCode or ResultCodeExtended reports the call before.
    if (index != PIDX_ResultCode && index != PIDX_ResultCodeExtended)
        setRC(0L, 0L);
    try {
        bool bad = false;
        if (!getBasePropertyNumber(index, v))
            getNumber(index, v, bad);
        if (mutil::MTrace* t = tracer.ptr())
            t->TraceF(M, L"*Index %d%ls, value %d", static_cast<int>(index), bad ? L" (bad index)" : L"",
                      static_cast<int>(v));
    } catch (MException* e) {
        v = 0;
        processAPIException(M, e);
    } catch (std::exception& e) {
        v = 0;
        processAPIException(M, &e);
    } catch (...) {
        v = 0;
        processAPIException(M, nullptr);
    }
    if (value)
        *value = v;
    return 0;
}

void OposPrinter::setNumber(long index, long value)
{
    static const wchar_t* const M = L"Printer.SetPropertyNumber";
    mutil::MTrace* t = tracer.ptr();
    const int flag = value != 0 ? 1 : 0;
    const int v = static_cast<int>(value);
    switch (index) {
    case PIDX_DeviceEnabled:
        setDeviceEnabled(flag);
        return;
    case 8001:
        if (t)
            t->TraceN(M, L" AsyncMode %d (was %d)", flag, AsyncMode);
        AsyncMode = flag;
        return;
    case 8002:
        validateEntry(3, 0);
        if (v == CharacterSet) {
            if (t)
                t->TraceN(M, L" CharacterSet %d unchanged", v);
            return;
        }
        if (v != 936) {
            if (!inList(model()->characterSetList, std::to_wstring(v)))
                throw new MOposException(106, "CharacterSet %d not supported", v);
            if (t)
                t->TraceN(M, L" CharacterSet %d (was %d)", v, CharacterSet);
        }
        CharacterSet = v;
        m_printMode.setSettingsDirty(1);
        return;
    case 8005:
        m_output.setFlagWhenIdle(flag, AsyncMode != 0);
        return;
    case 8013:
        if (v < 1 || v > 4)
            throw new MOposException(106, "MapMode %d is invalid", v);
        if (t)
            t->TraceN(M, L" MapMode %d (was %d)", v, MapMode);
        MapMode = v;
        mapModeConvert(1);
        return;
    case 8015:
        validateEntry(3, 0);
        if (t)
            t->TraceN(M, L" RecLetterQuality %d (was %d)", flag, RecLetterQuality);
        RecLetterQuality = flag;
        return;
    case 8016: {
        validateEntry(3, 0);
        const int most =
            model()->fontACharsPerLine > model()->fontBCharsPerLine ? model()->fontACharsPerLine : model()->fontBCharsPerLine;
        int chars = v > most ? most : v;
        if (chars <= 0)
            throw new MOposException(106, "RecLineChars %d is invalid", chars);
        if (chars <= 10)
            chars = 10;
        if (chars == RecLineChars) {
            if (t)
                t->TraceN(M, L" RecLineChars %d unchanged", chars);
            return;
        }
        if (t)
            t->TraceN(M, L" RecLineChars %d (was %d)", chars, RecLineChars);
        doRecLineChars(chars);
        return;
    }
    case 8017:
        validateEntry(3, 0);
        doRecLineHeightDots();
        if (t)
            t->TraceN(M, L" RecLineHeight %d (%d dots), RecLineSpacing %d (%d dots)", RecLineHeight, m_printMode.lineHeightDots(),
                      RecLineSpacing, m_printMode.lineSpacingDots());
        return;
    case 8018:
        validateEntry(3, 0);
        RecLineSpacing = v;
        mapModeConvert(0);
        doRecLineSpacingDots(m_printMode.lineSpacingDots());
        if (t)
            t->TraceN(M, L" RecLineSpacing %d (%d dots), RecLineHeight %d (%d dots)", RecLineSpacing,
                      m_printMode.lineSpacingDots(), RecLineHeight, m_printMode.lineHeightDots());
        return;
    case 8036: {
        const wchar_t* name = rotationName(value);
        if (!name)
            throw new MOposException(106, "RotateSpecial 0x%X is invalid", static_cast<unsigned int>(v));
        if (!model() || !inList(model()->recBarCodeRotationList, name))
            throw new MOposException(106, "RotateSpecial 0x%X (%ls) is not supported", static_cast<unsigned int>(v),
                                     name);
        RotateSpecial = v;
        if (t)
            t->TraceN(M, L" RotateSpecial 0x%X (%ls)", static_cast<unsigned int>(v), name);
        return;
    }
    case 8045:
        if (t)
            t->TraceN(M, L" MapCharacterSet %d (was %d)", flag, MapCharacterSet);
        MapCharacterSet = flag;
        return;
    default:
        validateEntry(3, 0);
        throw new MOposException(106, "Invalid index, or property not supported");
    }
}

long OposPrinter::SetPropertyNumber(long index, long value)
{
    static const wchar_t* const M = L"Printer.SetPropertyNumber";
    if (mutil::MTrace* t = tracer.ptr())
        t->TraceA(M, L"+Index %d, value %d", static_cast<int>(index), static_cast<int>(value));
    try {
        setRC(0L, 0L);
        validateEntry(0, 0);
        if (!setBasePropertyNumber(index, value))
            setNumber(index, value);
    } catch (MException* e) {
        processAPIException(M, e);
    } catch (std::exception& e) {
        processAPIException(M, &e);
    } catch (...) {
        processAPIException(M, nullptr);
    }
    try {
        if (mutil::MTrace* t = tracer.ptr())
            t->TraceA(M, L"-%ls", getECString(ResultCode, ResultCodeExtended).c_str());
    } catch (...) {
    }
    return 0;
}

long OposPrinter::GetPropertyString(long index, wchar_t** value)
{
    static const wchar_t* const M = L"Printer.GetPropertyString";
    std::wstring text;
    try {
        bool bad = false;
        if (!getBasePropertyString(index, text)) {
            switch (index) {
            case 1008001: NEED_MODEL(); text = model()->characterSetList; setRC(0); break;
            case 1008003: NEED_MODEL(); text = model()->getRecLineCharsList(); setRC(0); break;
            case 1008007: NEED_MODEL(); text = model()->recBarCodeRotationList; setRC(0); break;
            case 1008009: NEED_MODEL(); text = model()->recBitmapRotationList; break;
            case 1008002: case 1008004: case 1008008: case 1008010: setRC(106); break;
            case 1008005: text = m_output.errorString(); break;
            case 1008006: text = FontTypefaceList; break;
            case 1008011: case 1008012: break;
            default: text = L"[Error]"; bad = true; break;
            }
        }
        if (mutil::MTrace* t = tracer.ptr())
            t->TraceF(M, L"*Index %d%ls, value <%ls>", static_cast<int>(index), bad ? L" (bad index)" : L"",
                      text.c_str());
    } catch (MException* e) {
        text.clear();
        processAPIException(M, e);
    } catch (std::exception& e) {
        text.clear();
        processAPIException(M, &e);
    } catch (...) {
        text.clear();
        processAPIException(M, nullptr);
    }
    if (value)
        *value = mallocCopy(text);
    return 0;
}

long OposPrinter::SetPropertyString(long index, wchar_t* value)
{
    try {
        const std::wstring copy = value ? value : L"";
        if (mutil::MTrace* t = tracer.ptr())
            t->TraceA(L"Printer.SetPropertyString", L"*Index %d (bad index), value <%ls>", static_cast<int>(index),
                      copy.c_str());
    } catch (...) {
    }
    setRC(106, 0);
    return 0;
}

long OposPrinter::DirectIO(long command, long* data, wchar_t** text, long* result)
{
    static const wchar_t* const M = L"Printer.DirectIO";
    long value = data ? *data : 0;
    runMethod(M, result, 0, 0, false, [&] {
        std::wstring decoded;
        mutil::MBstrToStr(text ? *text : nullptr, decoded, BinaryConversion);
        mutil::MBufClassRef<mutil::MByteBuffer> bytes = directIOBytes(decoded);
        mutil::MTrace* t = tracer.ptr();
        if (t) {
            t->TraceA(M, L"+Command %d, data %d, %d bytes", static_cast<int>(command), static_cast<int>(value),
                      bytes.ptr() ? bytes->length() : 0);
            if (bytes.ptr())
                t->TraceAndDump2(M, mutil::TLevel::API, *bytes.ptr(), bytes->length(), L"");
        }
        validate2STinTranscation(modelGate());
        switch (command) {
        case kDirectIOCharacterSet:
            if (!data) {
                if (t)
                    t->TraceA(M, L" International character set: no value");
                setRC(106, 0);
                break;
            }
            if (t)
                t->TraceA(M, L" International character set %d (was %d)", static_cast<int>(value),
                          m_printMode.internationalCharSet());
            m_printMode.setInternationalCharSet(static_cast<int>(value));
            break;
        case kDirectIOWrite:
            validateEntry(13, 2);
            directIOWrite(bytes);
            break;
        default:
            if (t)
                t->TraceA(M, L" Command %d not supported", static_cast<int>(command));
            setRC(106, 0);
            break;
        }
    });
    if (data)
        *data = value;
    return 0;
}

mutil::MBufClassRef<mutil::MByteBuffer> OposPrinter::directIOBytes(const std::wstring& text)
{
    return convertData(text);
}

void OposPrinter::directIOWrite(const mutil::MBufClassRef<mutil::MByteBuffer>& bytes)
{
    // The printer state from the last status first, also for no bytes.
    if (MOposException* e = writeAfterStateCheck(bytes.ptr()))
        throw e;
}
