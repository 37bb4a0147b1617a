// The service's side of print data: mode commands, the parse operation
// and the logos.
#include "OposPrinter.h"

#include "MData.h"
#include "MString.h"
#include "ModelInfo.h"
#include "MTrace.h"
#include "TLevel.h"

using mutil::MBufClassRef;
using mutil::MByteBuffer;
using mutil::MOposException;

MBufClassRef<MByteBuffer> OposPrinter::getPrintMode()
{
    MBufClassRef<MByteBuffer> r(new MByteBuffer());
    r->append(*model()->getPrintMode(m_printMode.currentPrintMode(), m_printMode.rotation()));
    if (m_printMode.currentPrintMode() & PMODE_2ST)
        appendKioskPrintMode(r.ref());
    return r;
}

void OposPrinter::parseData(bool strict, MByteBuffer& data, PrintData& record)
{
    throwParseResult(MData(this).parseData(strict, data, record));
}

void OposPrinter::throwParseResult(long result)
{
    if (result == 106)
        throw new MOposException(106, "Illegal: Some invalid but coercible sequences");
    if (result == 111)
        throw new MOposException(111, "Failure: Some illegal sequences");
    if (result != 0)
        throw new MOposException(static_cast<int>(result), "Error");
}

long OposPrinter::SetLogo(long location, wchar_t* data, long length, long* result)
{
    const wchar_t* method = L"Printer.SetLogo";
    std::wstring text;
    if (length >= 0)
        mutil::MBstrToStr_Len(data, text, length, BinaryConversion);
    if (mutil::MTrace* t = getTracer()) {
        MBufClassRef<MByteBuffer> bytes = convertData(text);
        t->TraceAndDump2(method, mutil::TLevel::API, bytes.ref(), bytes->length(), L"+Location %ld, Data %d chars -> ",
                         location, static_cast<int>(text.size()));
    }
    return runMethod(method, result, 3, 0, true, [&]() {
        // A negative count would read to the first NUL of the host's data.
        if (length < 0)
            throw new MOposException(106, "Invalid 'length' parameter.");
        if (location == 1) {
            m_images.setTopLogo(text);
            if (mutil::MTrace* t = getTracer())
                t->TraceF(method, L" Set top logo");
        } else if (location == 2) {
            m_images.setBottomLogo(text);
            if (mutil::MTrace* t = getTracer())
                t->TraceF(method, L" Set bottom logo");
        } else {
            throw new MOposException(106, "Invalid 'location' parameter.");
        }
    });
}
