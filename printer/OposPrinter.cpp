/*
 * Sets up and tears down the printer service object and holds the checks that its print methods
 * share. Construction runs through FinalConstruct, and destruction through FinalRelease, which
 * closes a printer that is still open. A request passes validateEntry first and, for output,
 * validate2STinTranscation; both refuse by throwing a MOposException pointer that the surrounding
 * frame turns into result codes. The unsupported methods at the end print nothing and only report
 * an outcome.
 */
#include "OposPrinter.h"

#include "MDevice.h"
#include "MOposSupport.h"
#include "MString.h"
#include "MTrace.h"
#include "Model2ST.h"
#include "ModelInfo.h"
#include "ModelRegistry.h"
#include "TLevel.h"

using mutil::MException;
using mutil::MOposException;
using mutil::TLevel;

namespace {

// Printer trace kind and its folder.
const int kPrinterTraceKind = 0;
const wchar_t* const kPrinterTraceFolder = L"Printerlog/";

} // namespace

// The parts keep references to m_config, m_printMode and m_status, so those must stay declared
// ahead of their users in the class: members are built in declaration order, whatever this list
// says.
OposPrinter::OposPrinter()
    : mutil::MOposServiceFrame(L"Printer"), m_status(*this, m_config, m_printMode),
      m_properties(*this, m_config, m_printMode), m_writer(*this, m_config, m_status, m_printMode),
      m_output(*this, *this)
{
    FinalConstruct();
}

OposPrinter::~OposPrinter()
{
    FinalRelease();
}

long OposPrinter::FinalConstruct()
{
    return construct(kPrinterTraceKind, kPrinterTraceFolder, [this] {
        ModelInitialization();
        MDevice::Initialize();
        // The three numbers give "1.14.001", the last one padded to three digits.
        mutil::MFormat(m_versionText, L"%u.%u.%03u", 1u, 14u, 1u);
    });
}

void OposPrinter::FinalRelease()
{
    finalRelease(L"Printer.FinalRelease", [this] {
        // A host that releases without closing must not leave the device
        // calling into freed memory, nor the device claimed or the claim
        // lock held: the whole close runs.
        if (opened) {
            // Close needs somewhere to store its result; the value is dropped, since a destructor
            // has no caller to report to.
            long rc = 0;
            Close(&rc);
        }
    });
}

int OposPrinter::processPrintStatus(int& status, int& lastStatus)
{
    // The device's last word is its own business.
    (void)lastStatus;
    return m_status.processStatusWord(status);
}

int OposPrinter::modelGate() const
{
    // Without a model the gate is 0, which makes validate2STinTranscation return at once.
    return model() ? model()->use2ST : 0;
}

long OposPrinter::SetResultCode(long resultCode, long resultCodeExtended)
{
    processAPIException(L"Printer.SetResultCode",
                        new MOposException(static_cast<int>(resultCode), static_cast<int>(resultCodeExtended)));
    return 0;
}

void OposPrinter::validateEntry(int level, int station)
{
    // Levels up to 10 ignore the station. Higher ones run the base check at level 3 first, so its
    // failure comes before 106 for a station other than 2. With asyncMode 1 and State 3, level 12
    // passes while level 13 throws 113.
    if (level <= 10) {
        MOposBaseSO::validateEntry(static_cast<unsigned long>(level));
        return;
    }
    MOposBaseSO::validateEntry(3);
    if (station != 2)
        throw new MOposException(106, "Invalid station.");
    if (level == 12 && m_properties.asyncMode() == 0 && State != 2)
        throw new MOposException(113, "In sync mode but busy with async output.");
    if (level == 13 && State != 2)
        throw new MOposException(113, "Busy with async output.");
}

std::wstring OposPrinter::getECString(int resultCode, int resultCodeExtended)
{
    // Stays null for pairs not listed here, such as 111 with 404; the shared lookup then gets only
    // the codes.
    const wchar_t* name = nullptr;
    if (resultCode == 111) {
        if (resultCodeExtended == 401)
            name = L"QALV_EPTR_UNRECOVERABLE";
        else if (resultCodeExtended == 402)
            name = L"QALV_EPTR_AUTORECOVER";
        else if (resultCodeExtended == 403)
            name = L"QALV_EPTR_CUTTER";
    } else if (resultCode == 114) {
        if (resultCodeExtended == 201)
            name = L"JPOS_EPTR_COVER_OPEN";
        else if (resultCodeExtended == 203)
            name = L"JPOS_EPTR_REC_EMPTY";
    }
    return mutil::MOposSupport::getECString(name, resultCode, resultCodeExtended);
}

void OposPrinter::validate2STinTranscation(int gate)
{
    if (gate == 0)
        return;
    // The cast gives null for a missing model or another model type, and the check then passes, as
    // it does for a mode2ST outside 1 to 3.
    const Model2ST* kiosk = dynamic_cast<const Model2ST*>(model());
    if (kiosk && kiosk->mode2ST >= 1 && kiosk->mode2ST <= 3 && !m_transaction.active())
        throw new MOposException(106, "Not in Transcation");
}

// --- methods the service does not support ---------------------------------

long OposPrinter::entryCheckOnly(const wchar_t* method, long* result)
{
    // Level 3 never looks at the station, so 0 is only a filler. A failed check throws before 106
    // is set, so the caller sees the failed state first.
    reporting(method, [this] {
        validateEntry(3, 0);
        setRC(106, 0);
    });
    return leaveMethod(method, result);
}

long OposPrinter::DrawRuledLine(long, wchar_t*, long, long, long, long, long* result)
{
    // Unlike the methods below, this one skips entryCheckOnly; the outcome travels through result,
    // and the return value is 0 regardless.
    notSupported(L"DrawRuledLine", result);
    return 0;
}

long OposPrinter::PageModePrint(long, long* result)
{
    return entryCheckOnly(L"Printer.PageModePrint", result);
}

long OposPrinter::ClearPrintArea(long* result)
{
    return entryCheckOnly(L"Printer.ClearPrintArea", result);
}

long OposPrinter::ChangePrintSide(long, long* result)
{
    return entryCheckOnly(L"Printer.ChangePrintSide", result);
}

long OposPrinter::EndRemoval(long* result)
{
    return entryCheckOnly(L"Printer.EndRemoval", result);
}

long OposPrinter::BeginRemoval(long, long* result)
{
    return entryCheckOnly(L"Printer.BeginRemoval", result);
}

long OposPrinter::EndInsertion(long* result)
{
    return entryCheckOnly(L"Printer.EndInsertion", result);
}

long OposPrinter::BeginInsertion(long, long* result)
{
    return entryCheckOnly(L"Printer.BeginInsertion", result);
}

long OposPrinter::PrintTwoNormal(long, wchar_t*, wchar_t*, long* result)
{
    return entryCheckOnly(L"Printer.PrintTwoNormal", result);
}
