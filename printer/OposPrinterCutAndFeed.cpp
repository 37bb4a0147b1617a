// CutPaper and MarkFeed.
#include "OposPrinter.h"

#include <cstdio>

#include "MDevice.h"
#include "MTrace.h"
#include "ModelInfo.h"

using mutil::MByteBuffer;
using mutil::MClassRef;
using mutil::MOposException;

namespace {

// The one mark-feed type the printers know: feed the mark to the cutter.
const long kToCutter = 2;

} // namespace

long OposPrinter::CutPaper(long percentage, long* result)
{
    static const wchar_t* const M = L"Printer.CutPaper";
    if (mutil::MTrace* t = tracer.ptr())
        t->TraceA(M, L"+Percentage %ld", percentage);
    return runMethod(M, result, 12, 2, true, [&] {
        if (!model()->capRecPapercut || percentage < 0 || percentage > 100)
            throw new MOposException(106, "CutPaper not supported by printer, or invalid percentage");
        if (m_printMode.sideways())
            throw new MOposException(106, "CutPaper illegal during rotate 90 printing.");
        // Through the parser, so that the configured cut format applies.
        char text[16];
        const int n = std::snprintf(text, sizeof text, "\x1b|%ldP", percentage);
        MByteBuffer data(reinterpret_cast<const unsigned char*>(text), n);
        MClassRef<PrintData> record(new PrintData());
        parseData(false, data, record.ref());
        printOrEnqueue(m_properties.asyncMode(), record.ptr());
    });
}

long OposPrinter::MarkFeed(long type, long* result)
{
    static const wchar_t* const M = L"Printer.MarkFeed";
    if (mutil::MTrace* t = tracer.ptr())
        t->TraceA(M, L"+Type %ld", type);
    return runMethod(M, result, 3, 0, true, [&] {
        if (type != kToCutter || !m_config.markFeedEnabled())
            throw new MOposException(106, "Mark Feed type not supported by printer");
        if (m_printMode.sideways())
            throw new MOposException(106, "Mark Feed illegal during rotate 90 printing.");
        // Straight to the printer: past the queue, any transaction and the
        // printer-state check.
        MByteBuffer command;
        if (!model()->addPrintData(&command, PDO_MARK_FEED, static_cast<int>(type), nullptr) || command.isEmpty() ||
            device->write(command) != 0)
            throw new MOposException(111, "Mark Feed command failed");
    });
}
