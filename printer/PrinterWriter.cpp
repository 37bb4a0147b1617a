// Writing one parsed request to the printer, with the flow control around
// every write: the remembered printer state, the outstanding-byte limit and
// the buffered-status acknowledgement.
#include "PrinterWriter.h"

#include "DevCond.h"
#include "MDevice.h"
#include "MIO.h"
#include "MMutexLocker.h"
#include "MTimer.h"
#include "MTrace.h"
#include "MOposBaseSO.h"
#include "MOposException.h"
#include "ModelInfo.h"
#include "PrintData.h"
#include "PrintModeState.h"
#include "PrinterConfig.h"
#include "PrinterStatus.h"
#include "PBIData.h"
#include "StrTrueFalse.h"

using mutil::MByteBuffer;
using mutil::MBufClassRef;
using mutil::MClassRef;
using mutil::MOposException;

namespace {

const int kStatusWriteTimeoutMs = 10000;
// Length of one wait for the reply. bufferedStatus repeats such reads, so it looks at the printer
// state again about three times a second while it waits.
const int kReplyReadMs = 333;
const unsigned long kForever = static_cast<unsigned long>(-1);

// Traces the failure (or its absence) at the end of a write step.
void traceResult(mutil::MTrace* t, const wchar_t* method, MOposException* e)
{
    if (!t)
        return;
    if (e)
        t->TraceF(method, L"-%s", e->what());
    else
        t->TraceF(method, L"-");
}

} // namespace

PrinterWriter::PrinterWriter(mutil::MOposBaseSO& service, PrinterConfig& config, PrinterStatus& status,
                             PrintModeState& printMode)
    : m_service(service), m_config(config), m_status(status), m_printMode(printMode)
{
}

// Without a model the size is 0, which printNow takes as no periodic acknowledgement.
int PrinterWriter::blockSize() const
{
    return m_config.model() ? m_config.model()->asyncBlockSize.load() : 0;
}

void PrinterWriter::dropPrinterBuffer()
{
    // The flag must be up before the empty write, so that the device already sees it when that
    // write runs.
    m_service.device->clearBufferPending = 1;
    m_service.device->write(MByteBuffer());
}

void PrinterWriter::resetForOpen()
{
    // No real download is remembered under -1, so the next bitmap of the downloaded form is sent
    // to the printer again.
    m_lastBitmapCookie = -1;
    m_unackedBytes = 0;
    m_syncPrintCount = 0;
}

void PrinterWriter::printNow(int mode, PrintData& request, const wchar_t* method)
{
    // Counted before the outcome is known, so a failed print counts towards the block as well.
    ++m_syncPrintCount;
    try {
        // Failures arrive in two ways: most are left in request.error, but doPrintBitmap throws
        // for a bitmap without rows. The catch brings both together, so that the release below
        // runs either way.
        doPrintData(mode, &request);
    } catch (MOposException* e) {
        request.error = e;
    }
    request.releasePrinted();
    if (request.error.IsSet()) {
        if (mutil::MTrace* t = m_service.getTracer())
            t->TraceF(method, L"Here Report Exception");
        MOposException& e = request.error.ref();
        // The request's handle still owns the stored exception, so the caller gets a new one with
        // the same codes. The message goes through "%s" because a percent sign in it would
        // otherwise be read as a format.
        throw new MOposException(e.GetErrorCode(), e.GetErrorCodeExt(), "%s", e.GetMessage().c_str());
    }
    const int size = blockSize();
    // With a block size of 5, the fifth call sets the count back to 0 and waits for the
    // acknowledgement. The count is reset first, so a failed wait is not repeated until another
    // block is full.
    if (size > 0 && m_syncPrintCount >= size) {
        m_syncPrintCount = 0;
        if (MOposException* e = bufferedStatus(BufferedStatusWaitMs))
            throw e;
    }
}

// Asks the printer for a one-byte status and takes its arrival as the acknowledgement of all bytes
// written so far. doPrintBitmap can reach this while already holding the device lock, so that
// mutex must stay recursive.
MOposException* PrinterWriter::bufferedStatus(int timeoutMs)
{
    static const wchar_t* const M = L"Printer.bufferedStatus";
    mutil::MTrace* t = m_service.tracer.ptr();
    if (t)
        t->TraceF(M, L"+Timeout %d", timeoutMs);

    // No other write, poll or status request may reach the printer between
    // the request and its reply.
    mutil::MMutexLocker hold(m_service.device->getDeviceLock(), kForever);

    MOposException* failure = m_status.printStateException();
    // A model without a block size is not asked for a reply; the remembered state alone decides
    // the result.
    if (!m_config.model() || m_config.model()->asyncBlockSize <= 0) {
        traceResult(t, M, failure);
        return failure;
    }
    if (!failure) {
        MByteBuffer request;
        m_config.model()->addPrintData(&request, PDO_PAPER_STATUS, 0, nullptr);
        mutil::MTimer timer;
        // Started before the write, so the time the request itself takes counts against timeoutMs.
        timer.Start();
        MByteBuffer reply;
        int rc = m_service.device->writeRead(request, kStatusWriteTimeoutMs, reply, 1, kReplyReadMs);
        // A result of -2 skips the repeated reads; the checks below then settle the outcome.
        if (rc != -2) {
            while (MIO::isError(rc) && timer.ElapsedTime() < static_cast<unsigned long>(timeoutMs)) {
                // A printer that reports a fault during the wait ends it here with that specific
                // error, not after the full timeout.
                failure = m_status.printStateException();
                if (failure)
                    break;
                reply.clear();
                rc = m_service.device->read(reply, 1, kReplyReadMs);
            }
        }
        if (!failure) {
            if (MIO::isError(rc)) {
                // Silence alone gives no cause, so a fresh status is requested. The general 111 is
                // used only when that status shows nothing wrong.
                failure = m_status.newPrintStateException();
                if (!failure)
                    failure = new MOposException(111, 0, "No status response (unknown cause)");
            } else {
                // Reset only on a real reply. After a failure the old count stays, and the next
                // counted write that goes over the limit asks again.
                m_unackedBytes = 0;
            }
        }
    }
    traceResult(t, M, failure);
    return failure;
}

// Null bytes make this a state check alone. What is written here is not added to m_unackedBytes,
// so it suits short commands such as settings and feeds.
MOposException* PrinterWriter::writeAfterStateCheck(const MByteBuffer* bytes)
{
    static const wchar_t* const M = L"Printer.writeAfterStateCheck";
    mutil::MTrace* t = m_service.tracer.ptr();
    if (t)
        t->TraceF(M, L"+");
    MOposException* failure = m_status.printStateException();
    if (!failure && bytes && m_service.device->write(*bytes) != 0) {
        if (t)
            t->TraceF(M, L"oe is NULL and failed write to device");
        failure = new MOposException(111, 0, "Failed write to device");
    }
    if (t)
        t->TraceF(M, L"Normal Return");
    return failure;
}

MOposException* PrinterWriter::writeAfterStateAndBufferCheck(const MByteBuffer* bytes)
{
    static const wchar_t* const M = L"Printer.writeAfterStateAndBufferCheck";
    const int length = bytes ? bytes->length() : 0;
    MOposException* failure = m_status.printStateException();
    // With 3000 bytes outstanding, 72 more reach 3072 and still pass, while 100 more make 3100 and
    // need an acknowledgement first. A single buffer above the limit is not split: it goes out
    // whole after the acknowledgement.
    if (!failure && m_unackedBytes + length > OutstandingByteLimit) {
        if (mutil::MTrace* t = m_service.tracer.ptr())
            t->TraceF(M, L"  Getting buffered status: Count %d; sending %d more", m_unackedBytes.load(), length);
        failure = bufferedStatus(BufferedStatusWaitMs);
    }
    if (!failure && bytes && m_service.device->write(*bytes) != 0)
        failure = new MOposException(111, 0, "Failed write to device");
    // Added only after a successful write, and on top of the 0 that an acknowledgement may just
    // have left.
    if (!failure)
        m_unackedBytes += length;
    return failure;
}

void PrinterWriter::doPrintData(int mode, PrintData* request)
{
    static const wchar_t* const M = L"Printer.doPrintData";
    mutil::MTrace* t = m_service.tracer.ptr();
    if (t)
        t->TraceF(M, L"+Async %ls, Data Count %d", StrTrueFalse(mode == 1), static_cast<int>(request->data.size()));
    // A request may be printed again, and an error left from an earlier run would stop the loop
    // before its first buffer.
    request->error.Release();

    // Stores a write step's result in the request; true when it failed.
    auto failed = [request](MOposException* e) {
        if (!e)
            return false;
        request->error = e; // the handle owns it now
        return true;
    };

    // Nonzero while the settings still have to go out ahead of the next print data.
    int pending = request->settingsChanged;
    bool settingsWritten = false;
    size_t nextBitmap = 0;
    for (size_t i = 0; i < request->data.size() && request->error.NotSet(); ++i) {
        MByteBuffer* buffer = request->data[i].ptr();
        if (!buffer)
            continue;
        // Bitmaps are matched to placeholders by order, not by the number in the placeholder,
        // which is only traced.
        if (PrintData::isPlaceholder(*buffer)) {
            if (nextBitmap >= request->bitmaps.size()) {
                if (t)
                    t->TraceF(M, L" No bitmap left for placeholder; skipped");
                continue;
            }
            MPrinterBitmap* bitmap = request->bitmaps[nextBitmap++].ptr();
            if (t)
                t->TraceF(M, L" Writing bitmap %d", buffer->get(PrintData::PDABitmapNumber));
            if (bitmap) {
                if (bitmap->FlashNumber >= 0)
                    failed(doPrintFlashBitmap(bitmap));
                else
                    failed(doPrintBitmap(bitmap));
            }
            // Settings count as lost after a bitmap. For text, bitmap, text with unchanged
            // settings, the output is text, bitmap, settings, text.
            pending = 1;
            continue;
        }
        if (pending) {
            if (request->settings.IsSet()) {
                if (t)
                    t->TraceF(M, L" Writing printer settings one");
                if (failed(writeAfterStateCheck(request->settings.ptr())))
                    break;
                settingsWritten = true;
            }
            pending = 0;
        }
        if (t)
            t->TraceF(M, L" Writing print data (%d bytes)", buffer->length());
        failed(writeAfterStateAndBufferCheck(buffer));
    }

    // Reached when the request ended with a bitmap, or had changed settings but no print data to
    // carry them.
    if (request->error.NotSet() && pending && request->settings.IsSet()) {
        if (t)
            t->TraceF(M, L" Writing printer settings two");
        if (!failed(writeAfterStateCheck(request->settings.ptr())))
            settingsWritten = true;
    }
    // Changed settings that a failed request never wrote go with the next
    // print; otherwise the printer would keep the old ones.
    if (request->error.IsSet() && request->settingsChanged && !settingsWritten)
        m_printMode.setSettingsDirty(1);

    // Mode 1 does not wait here, -1 always does, and 0 waits only when fastSynch is 0. With
    // fastSynch on, synchronous prints rely on the block count in printNow.
    if (request->error.NotSet() && mode != 1 && (m_config.fastSynch() == 0 || mode == -1)) {
        if (t)
            t->TraceF(M, L" Getting buffered status - end of sync print");
        failed(bufferedStatus(BufferedStatusWaitMs));
    }
    traceResult(t, M, request->error.ptr());
}

// The type bits are tested in the order column, downloaded, raster, and the first match decides.
// With no family or no matching bit nothing is written and null is returned.
MOposException* PrinterWriter::doPrintBitmap(MPrinterBitmap* bitmap)
{
    static const wchar_t* const M = L"Printer.doPrintBitmap";
    mutil::MTrace* t = m_service.tracer.ptr();
    if (t)
        t->TraceF(M, L"+");
    if (bitmap->PrintRows.empty()) {
        if (t)
            t->TraceF(M, L"bitmap is pure white image");
        // Thrown, unlike the other failures here, so a caller of doPrintData must also be ready to
        // catch.
        throw new MOposException(114, 207, "bitmap is pure white image");
    }
    const PBIData* family = bitmap->Family;
    const int mode = family ? family->mode : 0;
    const MByteBuffer* first = bitmap->PrintRows.front().ptr();
    // Each row buffer starts with 5 bytes that are not image data: a 105-byte buffer carries 100.
    // The whole-image forms take their data from the first row buffer alone.
    int size = first ? first->length() - 5 : 0;
    if (size < 0)
        size = 0;

    MOposException* failure = nullptr;
    // The feed that brings a bitmap line up to the line spacing.
    auto addSpacingFeed = [this](MByteBuffer& out) {
        if (m_printMode.spacingFeedDots() != 0)
            m_config.model()->addPrintData(&out, PDO_FEED_DOTS, m_printMode.spacingFeedDots(), nullptr);
    };
    // The whole image in the family's line form, for the downloaded and the
    // raster forms; null, or the failure when the sizes disagree.
    auto imageLines = [&](MBufClassRef<MByteBuffer>& output) -> MOposException* {
        const int required = family->lineFn(output, mode, bitmap->BitsWide, bitmap->DotsPerRow);
        // Checked before the data is appended, so an image that disagrees with its command is not
        // sent.
        if (required != size)
            return new MOposException(
                104, 0, "*Internal error: Bitmap's data size (%d) mismatch with required (%d)", size, required);
        output->append(first->getConstBuffer(), 5, size);
        return nullptr;
    };

    if (family && (family->type & PBIData::TYPE_COLUMN)) {
        MBufClassRef<MByteBuffer> output;
        // Each row adds its line command, its data and its print command to one output, written
        // only after the loop. A mismatch in a later row therefore prints none of the bitmap.
        for (const MBufClassRef<MByteBuffer>& rowRef : bitmap->PrintRows) {
            const MByteBuffer* row = rowRef.ptr();
            if (!row || row->length() <= 5)
                continue;
            const int rowSize = row->length() - 5;
            // Byte 4 of the row's prefix holds the row count given to both family functions.
            const int rows = row->get(4);
            const int required = family->lineFn(output, mode, bitmap->BitsWide, rows);
            if (required != rowSize) {
                failure = new MOposException(
                    104, 0, "*Internal error: Bitmap's line data size (%d) mismatch with required (%d)", rowSize,
                    required);
                break;
            }
            output->append(row->getConstBuffer(), 5, rowSize);
            family->printFn(output, mode, bitmap->BitsWide, rows);
        }
        if (!failure && output.IsSet())
            failure = writeAfterStateAndBufferCheck(output.ptr());
        if (!failure && m_printMode.spacingFeedDots() != 0) {
            MByteBuffer feed;
            addSpacingFeed(feed);
            failure = writeAfterStateCheck(&feed);
        }
    } else if (family && (family->type & PBIData::TYPE_DOWNLOADED)) {
        // The printer holds one downloaded image: no other output may
        // download another between this check, the download and the print.
        mutil::MMutexLocker hold(m_service.device->getDeviceLock(), kForever);
        // An image whose cookie matches is already in the printer, so only the print command is
        // sent.
        if (m_lastBitmapCookie != bitmap->Cookie) {
            // Forgotten before the attempt: after a failed download the printer's image is
            // unknown, and the next print must download again.
            m_lastBitmapCookie = -1;
            MBufClassRef<MByteBuffer> output;
            failure = imageLines(output);
            if (!failure) {
                failure = writeAfterStateAndBufferCheck(output.ptr());
                if (!failure) {
                    m_lastBitmapCookie = bitmap->Cookie;
                    if (t)
                        t->TraceF(M, L"*Download of bitmap succeeded (cookie %ld)", static_cast<long>(bitmap->Cookie));
                } else if (t) {
                    t->TraceF(M, L"*Download of bitmap failed (cookie %ld)", static_cast<long>(bitmap->Cookie));
                }
            }
        }
        if (!failure) {
            MBufClassRef<MByteBuffer> output;
            family->printFn(output, mode, bitmap->BitsWide, bitmap->DotsPerRow);
            // printFn may leave the handle empty, but the feed needs a buffer to go into.
            if (output.NotSet())
                output = new MByteBuffer();
            addSpacingFeed(output.ref());
            failure = writeAfterStateCheck(output.ptr());
        }
    } else if (family && (family->type & PBIData::TYPE_RASTER)) {
        MBufClassRef<MByteBuffer> output;
        failure = imageLines(output);
        if (!failure)
            failure = writeAfterStateAndBufferCheck(output.ptr());
    }
    traceResult(t, M, failure);
    return failure;
}

// Sends only the image's number and mode, since the image itself is stored in the printer. The
// acknowledgement is awaited for every mode, asynchronous requests included.
MOposException* PrinterWriter::doPrintFlashBitmap(MPrinterBitmap* bitmap)
{
    static const wchar_t* const M = L"Printer.doPrintFlashBitmap";
    mutil::MTrace* t = m_service.tracer.ptr();
    if (t)
        t->TraceF(M, L"+Bitmap #%d; Mode %d", bitmap->FlashNumber, bitmap->FlashMode);
    int pair[2] = {bitmap->FlashNumber, bitmap->FlashMode};
    MByteBuffer command;
    m_config.model()->addPrintData(&command, PDO_NV_BITMAP, 0, pair);
    MOposException* failure = writeAfterStateCheck(&command);
    if (!failure)
        failure = bufferedStatus(BufferedStatusWaitMs);
    traceResult(t, M, failure);
    return failure;
}
