// TransactionPrint: the output of a transaction collected into one request
// and printed whole at its end.
#include "OposPrinter.h"

#include <algorithm>
#include <mutex>
#include <stack>
#include <vector>

#include "MTrace.h"
#include "Model2ST.h"
#include "ModelInfo.h"

using mutil::MBufClassRef;
using mutil::MByteBuffer;
using mutil::MClassRef;
using mutil::MOposException;

namespace {

const long kBegin = 11;
const long kEnd = 12;

// The kiosk's cut at the end of a transaction (GS V B 0) and its other
// closing command.
const unsigned char kKioskCut[4] = {0x1D, 0x56, 0x42, 0x00};
const unsigned char kKioskClose[2] = {0x1F, 0x62};
// A kiosk setting that is on holds the character '1'.
const int kSettingOn = '1';

// 1F 63 n: the kiosk's orientation command, n by the front marker (1 or 2)
// and the back marker (3 or 4) the transaction left.
const unsigned char kOrientation[2] = {0x1F, 0x63};
struct OrientationRow {
    int front;
    int back;
    int command;
};
const OrientationRow kOrientations[] = {{1, 3, 0x03}, {2, 3, 0x02}, {1, 4, 0x01}, {2, 4, 0x00}};

bool isFront(int marker)
{
    return marker == 1 || marker == OposPrinter::FRONT_NOT_ROTATE;
}

bool isBack(int marker)
{
    return marker == 3 || marker == OposPrinter::BACK_NOT_ROTATE;
}

} // namespace

long OposPrinter::TransactionPrint(long station, long control, long* result)
{
    static const wchar_t* const M = L"Printer.TransactionPrint";
    if (mutil::MTrace* t = tracer.ptr())
        t->TraceA(M, L"+Station %ld, Control %ld", station, control);
    return runMethod(M, result, 12, station, false, [&] {
        if (control == kBegin)
            beginTransaction();
        else if (control == kEnd)
            endTransaction(station);
        else
            throw new MOposException(106, "Bad 'Control' parameter.");
    });
}

void OposPrinter::beginTransaction()
{
    static const wchar_t* const M = L"Printer.TransactionPrint";
    mutil::MTrace* t = tracer.ptr();
    if (t)
        t->TraceN(M, L" Beginning transaction");
    if (m_printMode.upsideDown() || m_printMode.sideways())
        throw new MOposException(106, "Transaction start illegal during rotated printing.");
    // Every begin marks the kiosk's front and back as not rotated; the end
    // reads the marks. They live in the model, which every printer of the
    // model shares, hence its lock.
    if (Model2ST* kiosk = dynamic_cast<Model2ST*>(model())) {
        std::lock_guard<std::mutex> lock(model()->optionsLock());
        kiosk->pendingStack.push(FRONT_NOT_ROTATE);
        kiosk->pendingStack.push(BACK_NOT_ROTATE);
    }
    if (m_transaction.active()) {
        if (t)
            t->TraceN(M, L"   (Already begun...continuing)");
        return;
    }
    // The transaction sends the settings first when they were just rebuilt.
    const int changed = checkPrinterSettings();
    m_transaction.begin(changed, m_printMode.settings());
}

void OposPrinter::endTransaction(long station)
{
    static const wchar_t* const M = L"Printer.TransactionPrint";
    if (mutil::MTrace* t = tracer.ptr())
        t->TraceN(M, L" Ending transaction");
    if (!m_transaction.active())
        throw new MOposException(106, "Not in a transaction.");

    // Rotated printing begun inside the transaction: leaving it puts the
    // sideways output into the transaction, entering it again restores it.
    long failure = 0;
    long failureExt = 0;
    if (m_printMode.upsideDown() || m_printMode.sideways()) {
        const long resume = m_printMode.rotation();
        long rc = 0;
        RotatePrint(station, PrintModeState::RotateNormal, &rc);
        if (rc != 0) {
            failure = rc;
            failureExt = ResultCodeExtended;
        }
        RotatePrint(station, resume, &rc);
        if (rc != 0 && failure == 0) {
            failure = rc;
            failureExt = ResultCodeExtended;
        }
        setRC(0L, 0L);
    }

    MClassRef<PrintData> record = m_transaction.end();
    Model2ST* kiosk = dynamic_cast<Model2ST*>(model());
    const bool trailer = kiosk && modelGate();
    // Without the kiosk trailer nothing reads the begins' orientation
    // markers; they must not pile up in the shared model.
    if (kiosk && !trailer) {
        std::lock_guard<std::mutex> lock(model()->optionsLock());
        kiosk->pendingStack = std::stack<int>();
    }

    if (failure != 0 || record.NotSet() || record->data.empty()) {
        // The settings taken at the begin were never sent.
        m_printMode.setSettingsDirty(1);
    } else {
        printOrEnqueue(m_properties.asyncMode(), record.ptr());
    }

    if (trailer) {
        if (failure == 0) {
            printKioskTrailer(*kiosk);
        } else {
            // The rotation's failure is the one reported.
            try {
                printKioskTrailer(*kiosk);
            } catch (mutil::MException* e) {
                delete e;
            }
        }
    }

    // A transaction that lost part of its output is not printed.
    if (failure != 0)
        throw new MOposException(static_cast<int>(failure), static_cast<int>(failureExt),
                                 "Rotated printing could not be left and resumed");
}

int OposPrinter::kioskOrientation(std::stack<int>& pending)
{
    // The markers in pop order; from a stack that piled up, only the first
    // of each.
    const bool piledUp = pending.size() > 2;
    std::vector<int> noted;
    for (; !pending.empty(); pending.pop()) {
        const int marker = pending.top();
        if (!isFront(marker) && !isBack(marker))
            continue;
        if (piledUp && std::find(noted.begin(), noted.end(), marker) != noted.end())
            continue;
        noted.push_back(marker);
    }
    // Two of one side: the next one noted is of the other.
    if (piledUp && noted.size() > 1 && isFront(noted[0]) == isFront(noted[1])) {
        if (noted.size() < 3)
            return -1;
        noted[1] = noted[2];
    }
    if (noted.size() < 2)
        return -1;
    for (const OrientationRow& row : kOrientations)
        if ((noted[0] == row.front && noted[1] == row.back) || (noted[0] == row.back && noted[1] == row.front))
            return row.command;
    return -1;
}

void OposPrinter::printKioskTrailer(Model2ST& kiosk)
{
    const int mode = m_properties.asyncMode();
    MByteBuffer closing;
    if (kiosk.cutAtTransactionEnd == kSettingOn && kiosk.lineEnded == 1) {
        closing.append(kKioskCut, 4);
        kiosk.lineEnded = -1;
    } else if (kiosk.transactionEndMode == 1) {
        closing.append(kKioskClose, 2);
    }
    if (closing.length() > 0) {
        MClassRef<PrintData> command(new PrintData());
        parseData(false, closing, command.ref());
        printOrEnqueue(mode, command.ptr());
    }

    MByteBuffer& commands = m_printMode.kioskCommands();
    int orientation = -1;
    {
        std::lock_guard<std::mutex> lock(model()->optionsLock());
        orientation = kioskOrientation(kiosk.pendingStack);
    }
    if (orientation >= 0) {
        commands.append(kOrientation, 2);
        commands.append(static_cast<unsigned char>(orientation));
    }
    MClassRef<PrintData> record(new PrintData());
    record->data.push_back(MBufClassRef<MByteBuffer>(new MByteBuffer(commands)));
    printOrEnqueue(mode, record.ptr());

    kiosk.messageTexts.SetDataInit();
    kiosk.messageAttrs.SetDataInit();
    commands.clear();
}
