#pragma once

#include <string>

#include "Model2ST.h"
#include "ModelInfo.h"

// Common behaviour of the kiosk printers with a paper presenter. The
// models of the family differ only by their name and by the length of
// their automatic status message (4 or 8 bytes; the long form adds four
// framing bytes and the paper-match bit).
class KioskModel : public ModelInfo, public Model2ST {
public:
    ~KioskModel() override;

    mutil::MBufClassRef<mutil::MByteBuffer> getBasePrintMode(int lineChars, int& fontB) const override;
    mutil::MBufClassRef<mutil::MByteBuffer> getPrintMode(int printMode, int rightRotation) const override;
    mutil::MBufClassRef<mutil::MByteBuffer> getPrinterSettings(int characterSet, int internationalSet,
                                                               int lineChars, int lineSpacing,
                                                               int upsideDown, int rightRotation,
                                                               int& fontB) const override;
    int addPrintData(mutil::MByteBuffer* out, PrintDataOp op, int arg, void* io) const override;

    int parseRTS(const mutil::MByteBuffer* reply, int* status) const override;
    int parseASB(const mutil::MByteBuffer* message, int* status) const override;
    int isASB(const mutil::MByteBuffer* bytes) const override;

    void calLineWidth(int lineWidth, int leftMargin, int rightMargin) override;

    void GetTallyInfo(mutil::MByteBuffer& report) override;
    void InitTallyInfo() override;
    void UpdateTallyInfo(mutil::MByteBuffer* report) override;

    int get2STSettings(OposPrinter* printer, mutil::MByteBuffer* out, int arg,
                       const std::wstring* name) override;

    // Real-time status request: DLE EOT 12.
    static const unsigned char rtsBytes[3];
    // Usage-counter request: GS 0x99, the settings guard, the function bytes.
    static const unsigned char tallyBytes[8];

    // Bytes of the automatic status message (4 or 8).
    const int asbLength;

protected:
    KioskModel(const std::wstring& name, int asbLength);

private:
    void tallyReport(mutil::MByteBuffer& report, bool minutes);
};
