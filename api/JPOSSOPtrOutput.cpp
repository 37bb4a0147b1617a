// The printer's exported methods around the print text: rotation and data
// validation, barcodes, cut, mark feed and transactions. Each returns the
// service's result code; without a printer object, 101.
#include "uposdevice.h"

#include "JPOSSOForward.h"
#include "OposPrinter.h"

UPOS_EXPORT long CRotatePrint(long station, long rotation)
{
    return frame::method(m_printer, [&](OposPrinter* p, long* r) { p->RotatePrint(station, rotation, r); });
}

UPOS_EXPORT long CValidateData(long station, wchar_t* data, long length)
{
    return frame::method(m_printer, [&](OposPrinter* p, long* r) { p->ValidateData(station, data, length, r); });
}

UPOS_EXPORT long CPrintBarCode(long station, wchar_t* data, long symbology, long height, long width, long alignment,
                               long textPosition, long length)
{
    return frame::method(m_printer, [&](OposPrinter* p, long* r) {
        p->PrintBarCode(station, data, symbology, height, width, alignment, textPosition, length, r);
    });
}

UPOS_EXPORT long CCutPaper(long percentage)
{
    return frame::method(m_printer, [&](OposPrinter* p, long* r) { p->CutPaper(percentage, r); });
}

UPOS_EXPORT long CMarkFeed(long type)
{
    return frame::method(m_printer, [&](OposPrinter* p, long* r) { p->MarkFeed(type, r); });
}

UPOS_EXPORT long CTransactionPrint(long station, long control)
{
    return frame::method(m_printer, [&](OposPrinter* p, long* r) { p->TransactionPrint(station, control, r); });
}
