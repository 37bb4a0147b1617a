#pragma once

#include "ModelInfo.h"

// Code page -> n of ESC t n; a table ends with code page 0.
struct EscTEntry {
    int codePage;
    int n;
};

// Common behaviour of the receipt printers. The model classes differ only
// by the data they pass in: name, mark-feed capability, page-mode factor,
// resolutions and ESC t table.
class ModelReceipt : public ModelInfo {
public:
    static const EscTEntry s_TableA[];
    static const EscTEntry s_TableB[];
    // n for the code page, or -1 when the table has no entry.
    static int lookupEscT(const EscTEntry* table, int codePage);

    ~ModelReceipt() override;

    mutil::MBufClassRef<mutil::MByteBuffer> getBasePrintMode(int lineChars, int& fontB) const override;
    mutil::MBufClassRef<mutil::MByteBuffer> getPrintMode(int printMode, int rightRotation) const override;
    mutil::MBufClassRef<mutil::MByteBuffer> getPrinterSettings(int characterSet, int internationalSet,
                                                               int lineChars, int lineSpacing, int upsideDown,
                                                               int rightRotation, int& fontB) const override;
    int addPrintData(mutil::MByteBuffer* out, PrintDataOp op, int arg, void* io) const override;
    int parseRTS(const mutil::MByteBuffer* reply, int* status) const override;
    int parseASB(const mutil::MByteBuffer* message, int* status) const override;
    int isASB(const mutil::MByteBuffer* bytes) const override;

    const EscTEntry* escTTable() const { return m_escT; }

protected:
    // name: the model's own part of the texts ("Orvel" gives "OLM-Orvel").
    ModelReceipt(const wchar_t* name, int markFeed, double pageFactor, int dpiV, int dpiH, const EscTEntry* escT);

private:
    const EscTEntry* m_escT;
};
