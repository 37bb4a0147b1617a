// The printer's health check.
#include "OposPrinter.h"

#include <string>

#include "MClassRef.h"
#include "MDevice.h"
#include "MOposException.h"
#include "MTrace.h"
#include "PrintData.h"
#include "RTSResult.h"

using mutil::MByteBuffer;
using mutil::MClassRef;
using mutil::MOposException;

namespace {

const unsigned char ESC = 0x1B;
const unsigned char LF = 0x0A;

// One byte per character, the low byte, as the parser reads print data.
void put(MByteBuffer& out, const std::wstring& text)
{
    out.append(text);
}

void put(MByteBuffer& out, const char* text)
{
    for (; *text; ++text)
        out.append(static_cast<unsigned char>(*text));
}

void sequence(MByteBuffer& out, const char* body)
{
    out.append(ESC);
    put(out, body);
}

void dashes(MByteBuffer& out, int count)
{
    if (count > 0)
        out.append(static_cast<unsigned char>('-'), count);
}

// "label" at the left, value at the right of one line.
void labelled(MByteBuffer& out, const char* label, const std::wstring& value)
{
    sequence(out, "|lA");
    put(out, label);
    sequence(out, "|rA");
    put(out, value);
    out.append(LF);
}

} // namespace

MByteBuffer OposPrinter::healthReceipt() const
{
    MByteBuffer r;
    r.append(LF);
    dashes(r, m_properties.recLineChars());
    r.append(LF);
    sequence(r, "|cA");
    sequence(r, "|bC");
    put(r, ServiceObjectDescription);
    sequence(r, "|!bC");
    r.append(LF);
    labelled(r, "Description:", DeviceDescription);
    labelled(r, "Name:", DeviceName);
    labelled(r, "CCO Version:", m_versionText);
    sequence(r, "|lA");
    dashes(r, m_properties.recLineChars());
    r.append(LF);
    sequence(r, "|fP");
    return r;
}

long OposPrinter::CheckHealth(long level, long* result)
{
    static const wchar_t* const M = L"Printer.CheckHealth";
    if (mutil::MTrace* t = tracer.ptr())
        t->TraceA(M, L"+Level %d", static_cast<int>(level));
    // A call refused for its null result pointer leaves the last outcome.
    if (result)
        CheckHealthText.clear();
    std::wstring failureText;
    runMethod(M, result, 13, 2, false, [&] {
        keepingFailureText(failureText, [&] {
            switch (level) {
            case 1:
                if (!device->doRTS().Equals(RTSResult::OK))
                    throw new MOposException(107);
                break;
            case 2: {
                MByteBuffer receipt = healthReceipt();
                MClassRef<PrintData> record(new PrintData());
                parseData(false, receipt, record.ref());
                receipt.clear();
                // Printed on this thread whatever AsyncMode says; inside a
                // transaction it joins the transaction.
                printOrEnqueue(0, record.ptr());
                // The synchronous road leaves its closing check to the
                // caller when FastSynch is on: the check must still see
                // the printer take the receipt.
                if (m_config.fastSynch()) {
                    if (MOposException* e = m_writer.bufferedStatus(PrinterWriter::BufferedStatusWaitMs))
                        throw e;
                }
                break;
            }
            case 3:
                break;
            default:
                throw new MOposException(106);
            }
        });
    });
    if (!result)
        return 0;
    settleCheckHealthText(failureText);
    *result = ResultCode;
    return 0;
}
