// PrintNormal, PrintImmediate, the routing of every output request, and what
// the output queue needs of the service.
#include "OposPrinter.h"

#include <cwchar>

#include "MDevice.h"
#include "MOposSupport.h"
#include "MString.h"
#include "MTrace.h"
#include "ModelInfo.h"
#include "StrTrueFalse.h"
#include "TLevel.h"

using mutil::MByteBuffer;
using mutil::MBufClassRef;
using mutil::MClassRef;
using mutil::MOposException;

namespace {

// Kiosk commands that may be sent outside a transaction.
const wchar_t* const kKioskCommands[] = {
    L"\x1b|11E\x1b[2ST;5;0!v",
    L"\x1b|11E\x1b[2ST;5;1!v",
    L"\x1b|11E\x1b[2ST;5;2!v",
    L"\x1b|11E\x1b[2ST;5;3!v",
};

bool isKioskCommand(const std::wstring& text)
{
    for (const wchar_t* command : kKioskCommands) {
        if (wcscasecmp(text.c_str(), command) == 0)
            return true;
    }
    return false;
}

} // namespace

MBufClassRef<MByteBuffer> OposPrinter::takePrintText(const wchar_t* method, long station, wchar_t* data,
                                                    long length)
{
    if (length < 0)
        throw new MOposException(106, 0, "Illegal data length");
    std::wstring text;
    mutil::MBstrToStr_Len(data, text, length, BinaryConversion);
    MBufClassRef<MByteBuffer> converted = convertData(text);
    if (mutil::MTrace* t = tracer.ptr())
        t->TraceAndDump2(method, mutil::TLevel::API, converted.ref(), converted->length(),
                         L"+Station %ld, Data %d chars -> ", station, static_cast<int>(text.size()));
    if (!isKioskCommand(text))
        validate2STinTranscation(modelGate());
    return converted;
}

long OposPrinter::PrintNormal(long station, wchar_t* data, long length, long* result)
{
    static const wchar_t* const M = L"Printer.PrintNormal";
    return runMethod(M, result, 12, station, false, [&] {
        MBufClassRef<MByteBuffer> converted = takePrintText(M, station, data, length);
        if (m_printMode.sideways()) {
            // Laid out and printed when sideways printing ends.
            m_sideways.appendText(converted.ref());
            return;
        }
        MClassRef<PrintData> record(new PrintData());
        parseData(false, converted.ref(), record.ref());
        converted.Release();
        printOrEnqueue(m_properties.asyncMode(), record.ptr());
    });
}

long OposPrinter::PrintImmediate(long station, wchar_t* data, long length, long* result)
{
    static const wchar_t* const M = L"Printer.PrintImmediate";
    return runMethod(M, result, 11, station, false, [&] {
        MBufClassRef<MByteBuffer> converted = takePrintText(M, station, data, length);
        if (m_printMode.sideways())
            throw new MOposException(106, 0, "Immediate printing is not allowed in sideways mode");
        MClassRef<PrintData> record(new PrintData());
        parseData(false, converted.ref(), record.ref());
        converted.Release();
        printOrEnqueue(-1, record.ptr());
    });
}

void OposPrinter::printOrEnqueue(int mode, PrintData* record)
{
    static const wchar_t* const M = L"Printer.printOrEnqueue";
    mutil::MTrace* t = tracer.ptr();
    MClassRef<PrintData> keep(record);
    if (t)
        t->TraceF(M, L"*Async %ls, Data Count %d", StrTrueFalse(mode == 1), static_cast<int>(record->data.size()));

    if (m_transaction.active() && mode != -1) {
        if (t)
            t->TraceF(M, L" Adding to transaction");
        if (record->settings.IsSet())
            m_transaction.addSettings(record->settings);
        if (checkPrinterSettings()) {
            if (t)
                t->TraceF(M, L"  Updating settings");
            m_transaction.addSettings(m_printMode.settings());
        }
        m_transaction.add(*record);
        return;
    }

    if (mode != 1) {
        if (t)
            t->TraceF(M, L" Printing synchronously");
        if (record->settings.NotSet()) {
            record->settingsChanged = checkPrinterSettings();
            record->settings = m_printMode.settings();
        }
        m_writer.printNow(mode, *record, M);
        return;
    }

    m_output.startThread(M);
    ++OutputID;
    if (t)
        t->TraceF(M, L" Enqueuing for asynchronous printing; OutputID %d", OutputID.load());
    if (record->settings.NotSet()) {
        record->settingsChanged = checkPrinterSettings();
        record->settings = m_printMode.settings();
    }
    record->outputID = OutputID;
    m_output.enqueue(keep);
}

// --- what the output queue needs of the service ------------------------------

void OposPrinter::printQueued(PrintData& request)
{
    m_writer.doPrintData(1, &request);
}

MOposException* OposPrinter::acknowledgeOutput()
{
    return m_writer.bufferedStatus(PrinterWriter::BufferedStatusWaitMs);
}

int OposPrinter::outputBlockSize()
{
    return m_writer.blockSize();
}

void OposPrinter::dropPrinterBuffer()
{
    m_writer.dropPrinterBuffer();
}

std::wstring OposPrinter::resultText(int resultCode, int resultCodeExtended)
{
    return getECString(resultCode, resultCodeExtended);
}

void OposPrinter::clearForHost()
{
    clearOutputBody();
}

int OposPrinter::checkPrinterSettings()
{
    return m_printMode.refreshSettings(*model(), m_properties.characterSet());
}

MBufClassRef<MByteBuffer> OposPrinter::retrySettings()
{
    return m_printMode.buildSettings(*model(), m_properties.characterSet());
}

