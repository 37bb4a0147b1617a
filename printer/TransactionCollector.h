#pragma once

#include "MBufClassRef.h"
#include "MByteBuffer.h"
#include "MClassRef.h"
#include "PrintData.h"

// The output of a transaction, collected into one request that is printed
// whole when the transaction ends. Host threads only.
class TransactionCollector {
public:
    TransactionCollector() = default;
    TransactionCollector(const TransactionCollector&) = delete;
    TransactionCollector& operator=(const TransactionCollector&) = delete;

    bool active() const { return m_active != 0; }
    // The request starts with the printer settings in force; changed says
    // whether they were just rebuilt.
    void begin(int changed, const mutil::MBufClassRef<mutil::MByteBuffer>& settings);
    // Settings to send at this point of the transaction.
    void addSettings(const mutil::MBufClassRef<mutil::MByteBuffer>& settings);
    // A request's buffers and bitmaps, in order.
    void add(const PrintData& request);
    // Ends the transaction and hands over what it collected (maybe
    // nothing).
    mutil::MClassRef<PrintData> end();
    // Ends it and drops what it collected.
    void reset();

    // What was collected so far, or null.
    const PrintData* collected() const { return m_request.ptr(); }

private:
    PrintData& request();

    int m_active = 0;
    mutil::MClassRef<PrintData> m_request;
};
