#pragma once

#include <stack>
#include <string>
#include <vector>

#include "DPMODE_ESC_2_3_X_Y_Z.h"
#include "DPMODE_ESC_2_4_X_Y_TEXT.h"
#include "MBufClassRef.h"
#include "MByteBuffer.h"
#include "MClassBase.h"
#include "S_2ST_ESC.h"

class OposPrinter;

// Pending state of the kiosk printers' 2ST command family (two-sided
// printing: mode, macro texts, selections, attributes, positioned messages,
// predefined images). Second base of the kiosk models; the services find it
// with a dynamic_cast from ModelInfo. One object is shared by every device
// of the model and is used without a lock, like the rest of the description.
class Model2ST : public mutil::MClassBase {
public:
    typedef ::DPMODE_ESC_2_3_X_Y_Z DPMODE_ESC_2_3_X_Y_Z;
    typedef ::DPMODE_ESC_2_4_X_Y_TEXT DPMODE_ESC_2_4_X_Y_TEXT;
    typedef ::S_2ST_ESC S_2ST_ESC;

    static const int MacroTextCount = 60;
    static const int SelectionCount = 51;

    Model2ST();
    virtual ~Model2ST();

    virtual void getASBLength();
    virtual int get2STSettings(OposPrinter* printer, mutil::MByteBuffer* out, int arg,
                               const std::wstring* name) = 0;

    // Turns the pending requests into 1F-prefixed commands and clears what
    // it sent. Mode, selection and option-61 commands come back in the
    // returned buffer; macro, option-64, attribute and message commands go
    // to out. With a null out those stay pending.
    mutil::MBufClassRef<mutil::MByteBuffer> get2STPrintMode(int unused, mutil::MByteBuffer* out);

    // Packs a decimal message attribute code (four digits 0..5) into the
    // printer's attribute byte.
    static int calMsgAttrValue(int code, int w1, int w2, int w3, int w4, int w5, int w6, int w7,
                               int w8);

    int settingsApplied;
    int sentMode2ST;
    int mode2ST;
    int transactionEndMode;
    int reserved2ST_0;
    int paperMatchCheck;      // active when it holds '1'
    int cutAtTransactionEnd;  // active when it holds '1'
    int reserved2ST[13];
    int attrRequestA;
    int attrRequestB;
    int attrRequestC;
    int messagesPending;
    int attrStateC;
    int attrStateB;
    int attrStateA;
    int lineEnded;
    int layout2ST[5];
    std::wstring imageName;
    int imageNumber;
    std::wstring imageFile;
    int reserved2ST_1;
    int macroNumber;
    std::wstring macroText;
    std::vector<std::wstring> macroTexts;
    std::vector<int> selections;
    int option61;
    int reserved2ST_2;
    int option64;
    DPMODE_ESC_2_4_X_Y_TEXT messageTexts;
    DPMODE_ESC_2_3_X_Y_Z messageAttrs;
    std::stack<int> pendingStack;

protected:
    // The state the kiosk constructors leave.
    void setKioskDefaults();

private:
    Model2ST(const Model2ST&) = delete;
    Model2ST& operator=(const Model2ST&) = delete;

    void appendAttributes(mutil::MByteBuffer& out);
    void appendMessages(mutil::MByteBuffer& out);
};
