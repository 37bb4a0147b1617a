// The printer's exported health check, statistics and the methods the
// printer does not support. Each returns the service's result code;
// without a printer object, 101.
#include "uposdevice.h"

#include <climits>
#include <vector>

#include "JPOSSOForward.h"
#include "NibbleForm.h"
#include "MException.h"
#include "OposPrinter.h"

namespace {

const long kIllegal = 106;
// Two characters a byte and a terminator must still be counted in an int.
const long kMaxStatisticsBytes = (INT_MAX - 1) / 2;

} // namespace

UPOS_EXPORT long CCheckHealth(long level)
{
    return frame::method(m_printer, [&](OposPrinter* p, long* r) { p->CheckHealth(level, r); });
}

UPOS_EXPORT long CPrintTwoNormal(long stations, wchar_t* data1, wchar_t* data2)
{
    return frame::method(m_printer, [&](OposPrinter* p, long* r) { p->PrintTwoNormal(stations, data1, data2, r); });
}

UPOS_EXPORT long CDrawRuledLine(long station, wchar_t* positionList, long lineDirection, long lineWidth,
                                long lineStyle, long lineColor)
{
    return frame::method(m_printer, [&](OposPrinter* p, long* r) {
        p->DrawRuledLine(station, positionList, lineDirection, lineWidth, lineStyle, lineColor, r);
    });
}

UPOS_EXPORT long CPageModePrint(long control)
{
    return frame::method(m_printer, [&](OposPrinter* p, long* r) { p->PageModePrint(control, r); });
}

UPOS_EXPORT long CClearPrintArea()
{
    return frame::method(m_printer, [](OposPrinter* p, long* r) { p->ClearPrintArea(r); });
}

UPOS_EXPORT long CChangePrintSide(long side)
{
    return frame::method(m_printer, [&](OposPrinter* p, long* r) { p->ChangePrintSide(side, r); });
}

UPOS_EXPORT long CBeginInsertion(long timeout)
{
    return frame::method(m_printer, [&](OposPrinter* p, long* r) { p->BeginInsertion(timeout, r); });
}

UPOS_EXPORT long CEndInsertion()
{
    return frame::method(m_printer, [](OposPrinter* p, long* r) { p->EndInsertion(r); });
}

UPOS_EXPORT long CBeginRemoval(long timeout)
{
    return frame::method(m_printer, [&](OposPrinter* p, long* r) { p->BeginRemoval(timeout, r); });
}

UPOS_EXPORT long CEndRemoval()
{
    return frame::method(m_printer, [](OposPrinter* p, long* r) { p->EndRemoval(r); });
}

UPOS_EXPORT long CUpdateFirmware(wchar_t* fileName)
{
    return frame::method(m_printer, [&](OposPrinter* p, long* r) { p->UpdateFirmware(fileName, r); });
}

UPOS_EXPORT long CCompareFirmwareVersion(wchar_t* fileName, long* result)
{
    return frame::method(m_printer, [&](OposPrinter* p, long* r) { p->CompareFirmwareVersion(fileName, result, r); });
}

UPOS_EXPORT long CUpdateStatistics(wchar_t* statistics)
{
    return frame::method(m_printer, [&](OposPrinter* p, long* r) { p->UpdateStatistics(statistics, r); });
}

UPOS_EXPORT long CResetStatistics(wchar_t* statistics)
{
    return frame::method(m_printer, [&](OposPrinter* p, long* r) { p->ResetStatistics(statistics, r); });
}

UPOS_EXPORT long CRetrieveStatistics(char* bytes, long byteCount)
{
    return frame::method(m_printer, [&](OposPrinter* p, long* r) {
        // No bytes, or a count below 0, is an empty text.
        long count = bytes ? byteCount : 0;
        if (count < 0)
            count = 0;
        if (count > kMaxStatisticsBytes) {
            *r = kIllegal;
            return;
        }
        std::vector<wchar_t> text = nibbleText(bytes, count, 2);
        // The service clears the pointer it is handed: it gets a copy.
        wchar_t* handed = text.data();
        NibbleForm<OposPrinter> nibbles(p);
        p->RetrieveStatistics(&handed, r);
    });
}
