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

OposPrinter::OposPrinter()
    : m_status(*this, m_config, m_printMode), m_properties(*this, m_config, m_printMode),
      m_writer(*this, m_config, m_status, m_printMode), m_output(*this, *this)
{
    FinalConstruct();
}

OposPrinter::~OposPrinter()
{
    FinalRelease();
}

long OposPrinter::FinalConstruct()
{
    try {
        ModelInitialization();
        MDevice::Initialize();
        mutil::MFormat(soVersionText, L"%u.%u.%03u", 1u, 14u, 1u);
        tracer = new mutil::MTrace(kPrinterTraceKind, kPrinterTraceFolder);
        return 0;
    } catch (MException* e) {
        delete e;
    } catch (...) {
    }
    return 106;
}

void OposPrinter::FinalRelease()
{
    try {
        if (mutil::MTrace* t = tracer.ptr())
            t->TraceA(L"Printer.FinalRelease", L"*Shutting down QALV Service Object");
        // A host that releases without closing must not leave the device
        // calling into freed memory, nor the device claimed or the claim
        // lock held: the whole close runs.
        if (opened) {
            long rc = 0;
            Close(&rc);
        }
        // Delivered events refer to this object: no delivery past here. A close
        // from inside a callback only asked the delivery thread to end.
        if (!eventManager.GetEventState(mutil::MOposEventManager::condStopping))
            eventManager.Stop();
        else
            eventManager.JoinThread();
        delete claimLock;
        claimLock = nullptr;
        tracer.Release();
    } catch (MException* e) {
        delete e;
    } catch (...) {
    }
}

int OposPrinter::isClaimable()
{
    if (!claimLock)
        return 0;
    if (claimLock->Lock(0) == 2) {
        claimLock->Unlock();
        return 1;
    }
    return 0;
}

int OposPrinter::processPrintStatus(int& status, int& lastStatus)
{
    // The device's last word is its own business.
    (void)lastStatus;
    return m_status.processStatusWord(status);
}

int OposPrinter::modelGate() const
{
    return model() ? model()->use2ST : 0;
}

long OposPrinter::GetOpenResult(long* openResult)
{
    if (mutil::MTrace* t = tracer.ptr())
        t->TraceA(L"Printer.GetOpenResult", L"*%d", OpenResult.load());
    if (openResult)
        *openResult = OpenResult;
    return 0;
}

long OposPrinter::SetResultCode(long resultCode, long resultCodeExtended)
{
    processAPIException(L"Printer.SetResultCode",
                        new MOposException(static_cast<int>(resultCode), static_cast<int>(resultCodeExtended)));
    return 0;
}

void OposPrinter::validateEntry(int level, int station)
{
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

void OposPrinter::processAPIException(const wchar_t* method, std::exception* e)
{
    try {
        setRC(104, 0);
        mutil::MTrace* t = tracer.ptr();
        if (MException* me = dynamic_cast<MException*>(e)) {
            if (t)
                t->Trace(method, TLevel::WARNING, L"*MException: %s", me->what());
            if (MOposException* oe = dynamic_cast<MOposException*>(me))
                setRC(oe->GetErrorCode(), oe->GetErrorCodeExt());
            delete me;
        } else if (e) {
            if (t)
                t->Trace(method, TLevel::WARNING, L"*Exception: %s", e->what());
        } else if (t) {
            t->Trace(method, TLevel::WARNING, L"*Unknown exception");
        }
    } catch (MException* inner) {
        delete inner;
    } catch (...) {
    }
}

std::wstring OposPrinter::getECString(int resultCode, int resultCodeExtended)
{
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

long OposPrinter::leaveMethod(const wchar_t* method, long* result)
{
    if (result)
        *result = ResultCode;
    try {
        if (mutil::MTrace* t = tracer.ptr())
            t->TraceA(method, L"-%ls", getECString(ResultCode, ResultCodeExtended).c_str());
    } catch (...) {
    }
    return 0;
}

void OposPrinter::notSupported(const wchar_t* method, long* result)
{
    setRC(result, 106, 0);
    try {
        std::wstring name = L"Printer.";
        name += method;
        if (mutil::MTrace* t = tracer.ptr())
            t->TraceA(name.c_str(), L"*Method not supported");
    } catch (...) {
    }
}

void OposPrinter::validate2STinTranscation(int gate)
{
    if (gate == 0)
        return;
    const Model2ST* kiosk = dynamic_cast<const Model2ST*>(model());
    if (kiosk && kiosk->mode2ST >= 1 && kiosk->mode2ST <= 3 && !m_transaction.active())
        throw new MOposException(106, "Not in Transcation");
}

// --- methods the service does not support ---------------------------------

namespace {

// The entry check of the second group: a closed, unclaimed or disabled
// printer says so; otherwise the method is illegal.
template <typename Printer>
long entryCheckOnly(Printer* p, const wchar_t* method, long* result)
{
    try {
        p->validateEntry(3, 0);
        p->setRC(106, 0);
    } catch (MException* e) {
        p->processAPIException(method, e);
    } catch (std::exception& e) {
        p->processAPIException(method, &e);
    } catch (...) {
        p->processAPIException(method, nullptr);
    }
    return p->leaveMethod(method, result);
}

} // namespace

long OposPrinter::DrawRuledLine(long, wchar_t*, long, long, long, long, long* result)
{
    notSupported(L"DrawRuledLine", result);
    return 0;
}

long OposPrinter::UpdateFirmware(wchar_t*, long* result)
{
    notSupported(L"UpdateFirmware", result);
    return 0;
}

long OposPrinter::CompareFirmwareVersion(wchar_t*, long* comparisonResult, long* result)
{
    notSupported(L"CompareFirmwareVersion", result);
    if (comparisonResult)
        *comparisonResult = 5;
    return 0;
}

long OposPrinter::UpdateStatistics(wchar_t*, long* result)
{
    notSupported(L"UpdateStatistics", result);
    return 0;
}

long OposPrinter::RetrieveStatistics(wchar_t** statistics, long* result)
{
    notSupported(L"RetrieveStatistics", result);
    if (statistics)
        *statistics = nullptr;
    return 0;
}

long OposPrinter::ResetStatistics(wchar_t*, long* result)
{
    notSupported(L"ResetStatistics", result);
    return 0;
}

long OposPrinter::PageModePrint(long, long* result)
{
    return entryCheckOnly(this, L"Printer.PageModePrint", result);
}

long OposPrinter::ClearPrintArea(long* result)
{
    return entryCheckOnly(this, L"Printer.ClearPrintArea", result);
}

long OposPrinter::ChangePrintSide(long, long* result)
{
    return entryCheckOnly(this, L"Printer.ChangePrintSide", result);
}

long OposPrinter::EndRemoval(long* result)
{
    return entryCheckOnly(this, L"Printer.EndRemoval", result);
}

long OposPrinter::BeginRemoval(long, long* result)
{
    return entryCheckOnly(this, L"Printer.BeginRemoval", result);
}

long OposPrinter::EndInsertion(long* result)
{
    return entryCheckOnly(this, L"Printer.EndInsertion", result);
}

long OposPrinter::BeginInsertion(long, long* result)
{
    return entryCheckOnly(this, L"Printer.BeginInsertion", result);
}

long OposPrinter::PrintTwoNormal(long, wchar_t*, wchar_t*, long* result)
{
    return entryCheckOnly(this, L"Printer.PrintTwoNormal", result);
}
