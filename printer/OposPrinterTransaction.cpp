// TransactionPrint: the output of a transaction collected into one request
// and printed whole at its end.
#include "OposPrinter.h"

#include "MTrace.h"

using mutil::MClassRef;
using mutil::MOposException;

namespace {

const long kBegin = 11;
const long kEnd = 12;

} // namespace

long OposPrinter::TransactionPrint(long station, long control, long* result)
{
    static const wchar_t* const M = L"Printer.TransactionPrint";
    if (mutil::MTrace* t = tracer.ptr())
        t->TraceA(M, L"+Station %ld, Control %ld", station, control);
    return runMethod(M, result, 12, station, false, [&] {
        if (control == kBegin)
            beginTransaction();
        else if (control == kEnd)
            endTransaction(station);
        else
            throw new MOposException(106, "Bad 'Control' parameter.");
    });
}

void OposPrinter::beginTransaction()
{
    static const wchar_t* const M = L"Printer.TransactionPrint";
    mutil::MTrace* t = tracer.ptr();
    if (t)
        t->TraceN(M, L" Beginning transaction");
    if (m_printMode.upsideDown() || m_printMode.sideways())
        throw new MOposException(106, "Transaction start illegal during rotated printing.");
    if (m_transaction.active()) {
        if (t)
            t->TraceN(M, L"   (Already begun...continuing)");
        return;
    }
    // The transaction sends the settings first when they were just rebuilt.
    const int changed = checkPrinterSettings();
    m_transaction.begin(changed, m_printMode.settings());
}

void OposPrinter::endTransaction(long station)
{
    static const wchar_t* const M = L"Printer.TransactionPrint";
    if (mutil::MTrace* t = tracer.ptr())
        t->TraceN(M, L" Ending transaction");
    if (!m_transaction.active())
        throw new MOposException(106, "Not in a transaction.");

    // Rotated printing begun inside the transaction: leaving it puts the
    // sideways output into the transaction, entering it again restores it.
    long failure = 0;
    long failureExt = 0;
    if (m_printMode.upsideDown() || m_printMode.sideways()) {
        const long resume = m_printMode.rotation();
        long rc = 0;
        RotatePrint(station, PrintModeState::RotateNormal, &rc);
        if (rc != 0) {
            failure = rc;
            failureExt = ResultCodeExtended;
        }
        RotatePrint(station, resume, &rc);
        if (rc != 0 && failure == 0) {
            failure = rc;
            failureExt = ResultCodeExtended;
        }
        setRC(0L, 0L);
    }

    MClassRef<PrintData> record = m_transaction.end();
    if (failure != 0 || record.NotSet() || record->data.empty()) {
        // The settings taken at the begin were never sent.
        m_printMode.setSettingsDirty(1);
        // A transaction that lost part of its output is not printed.
        if (failure != 0)
            throw new MOposException(static_cast<int>(failure), static_cast<int>(failureExt),
                                     "Rotated printing could not be left and resumed");
        return;
    }
    printOrEnqueue(m_properties.asyncMode(), record.ptr());
}
