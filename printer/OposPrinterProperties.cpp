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

wchar_t* mallocCopy(const std::wstring& text)
{
    const size_t n = text.size() + 1;
    wchar_t* copy = static_cast<wchar_t*>(std::calloc(n, sizeof(wchar_t)));
    if (copy)
        std::wmemcpy(copy, text.c_str(), text.size());
    return copy;
}

} // namespace

int OposPrinter::getNumber(long index, long& value, bool& bad)
{
    bad = false;
    switch (index) {
    case 8004: value = m_output.errorStation(); return 1;
    case 8005: value = m_output.flagWhenIdle(); return 1;
    case 8035: value = m_output.errorLevel(); return 1;
    case 8003: case 8014: case 8021:
        validateEntry(3, 0);
        value = index == 8003 ? m_status.coverOpen() : index == 8014 ? m_status.recEmpty() : m_status.recNearEnd();
        return 1;
    default:
        return m_properties.getNumber(index, value, bad);
    }
}

long OposPrinter::GetPropertyNumber(long index, long* value)
{
    static const wchar_t* const M = L"Printer.GetPropertyNumber";
    long v = 0;
    // Reading ResultCode or ResultCodeExtended reports the call before.
    if (index != PIDX_ResultCode && index != PIDX_ResultCodeExtended)
        setRC(0L, 0L);
    const bool answered = reporting(M, [&] {
        bool bad = false;
        if (!getBasePropertyNumber(index, v))
            getNumber(index, v, bad);
        if (mutil::MTrace* t = tracer.ptr())
            t->TraceF(M, L"*Index %d%ls, value %d", static_cast<int>(index), bad ? L" (bad index)" : L"",
                      static_cast<int>(v));
    });
    if (!answered)
        v = 0;
    if (value)
        *value = v;
    return 0;
}

void OposPrinter::setNumber(long index, long value)
{
    const int flag = value != 0 ? 1 : 0;
    switch (index) {
    case PIDX_DeviceEnabled:
        setDeviceEnabled(flag);
        return;
    case 8005:
        m_output.setFlagWhenIdle(flag, m_properties.asyncMode() != 0);
        return;
    default:
        m_properties.setNumber(index, value);
    }
}

long OposPrinter::SetPropertyNumber(long index, long value)
{
    static const wchar_t* const M = L"Printer.SetPropertyNumber";
    if (mutil::MTrace* t = tracer.ptr())
        t->TraceA(M, L"+Index %d, value %d", static_cast<int>(index), static_cast<int>(value));
    reporting(M, [&] {
        setRC(0L, 0L);
        validateEntry(0, 0);
        if (!setBasePropertyNumber(index, value))
            setNumber(index, value);
    });
    // A setter has no result pointer: only the exit trace.
    return leaveMethod(M, nullptr);
}

long OposPrinter::GetPropertyString(long index, wchar_t** value)
{
    static const wchar_t* const M = L"Printer.GetPropertyString";
    std::wstring text;
    const bool answered = reporting(M, [&] {
        bool bad = false;
        if (!getBasePropertyString(index, text)) {
            if (index == 1008005) {
                text = m_output.errorString();
            } else if (!m_properties.getString(index, text)) {
                text = L"[Error]";
                bad = true;
            }
        }
        if (mutil::MTrace* t = tracer.ptr())
            t->TraceF(M, L"*Index %d%ls, value <%ls>", static_cast<int>(index), bad ? L" (bad index)" : L"",
                      text.c_str());
    });
    if (!answered)
        text.clear();
    if (value)
        *value = mallocCopy(text);
    return 0;
}

long OposPrinter::SetPropertyString(long index, wchar_t* value)
{
    quietly([&] {
        const std::wstring copy = value ? value : L"";
        if (mutil::MTrace* t = tracer.ptr())
            t->TraceA(L"Printer.SetPropertyString", L"*Index %d (bad index), value <%ls>", static_cast<int>(index),
                      copy.c_str());
    });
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
    if (MOposException* e = m_writer.writeAfterStateCheck(bytes.ptr()))
        throw e;
}
