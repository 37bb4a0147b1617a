#pragma once

#include <atomic>

class MPrinterBitmap;
class PrintData;
class PrintModeState;
class PrinterConfig;
class PrinterStatus;

namespace mutil {
class MByteBuffer;
class MOposBaseSO;
class MOposException;
}

// Writes parsed requests to the printer, with the flow control around
// every write: the printer state from the last status, the limit of bytes
// the printer has not acknowledged and the buffered-status
// acknowledgement. The write steps do not throw: each returns a new
// exception (the caller owns it) or null.
//
// Host threads write synchronous and immediate output, the output thread
// the queued requests, at the same time; the counters and the downloaded
// image's cookie are atomic, and the device mutex orders the writes.
class PrinterWriter {
public:
    static const int OutstandingByteLimit = 3072;
    static const int BufferedStatusWaitMs = 20000;

    PrinterWriter(mutil::MOposBaseSO& service, PrinterConfig& config, PrinterStatus& status,
                  PrintModeState& printMode);
    PrinterWriter(const PrinterWriter&) = delete;
    PrinterWriter& operator=(const PrinterWriter&) = delete;

    // mode 1 asynchronous, 0 synchronous, -1 immediate. The failure is
    // left in request->error.
    void doPrintData(int mode, PrintData* request);
    // A synchronous or immediate request printed and released; its failure
    // is thrown (mutil::MOposException*), and after every block of
    // synchronous prints the printer's acknowledgement is awaited.
    void printNow(int mode, PrintData& request, const wchar_t* method);

    mutil::MOposException* writeAfterStateCheck(const mutil::MByteBuffer* bytes);
    mutil::MOposException* writeAfterStateAndBufferCheck(const mutil::MByteBuffer* bytes);
    mutil::MOposException* bufferedStatus(int timeoutMs);
    // Throws 114/207 for a bitmap without print rows.
    mutil::MOposException* doPrintBitmap(MPrinterBitmap* bitmap);
    mutil::MOposException* doPrintFlashBitmap(MPrinterBitmap* bitmap);
    // Drops what the printer still holds of the data written.
    void dropPrinterBuffer();

    // Requests written before the printer is asked for an acknowledgement.
    int blockSize() const;
    // Cookie of the image last downloaded to the printer, -1 for none.
    int lastBitmapCookie() const { return m_lastBitmapCookie; }
    // The state an open starts from.
    void resetForOpen();

private:
    mutil::MOposBaseSO& m_service;
    PrinterConfig& m_config;
    PrinterStatus& m_status;
    PrintModeState& m_printMode;

    std::atomic<int> m_syncPrintCount{0};
    std::atomic<int> m_unackedBytes{0};
    std::atomic<int> m_lastBitmapCookie{-1};
};
