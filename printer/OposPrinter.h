#pragma once

#include <atomic>
#include <exception>
#include <list>
#include <string>
#include <vector>

#include "uposdevice_types.h"
#include "MBufClassRef.h"
#include "MByteBuffer.h"
#include "MConfigData.h"
#include "MDeviceService.h"
#include "MException.h"
#include "MForcedUnwind.h"
#include "MMutex.h"
#include "MOposBaseSO.h"
#include "MOposException.h"
#include "MSemg.h"
#include "MThread.h"
#include "MPrinterBitmap.h"
#include "PrintData.h"

class ModelInfo;
class Model2ST;
class MIO;
class MDib;
class RotatedPrintData;
class RotatedPrintLine;

// The POSPrinter service object. The exported interface makes one per
// process, forwards every printer function to it and deletes it through
// its virtual destructor; the shared device hands it every status word.
//
// Every UnifiedPOS method runs in one frame: entry trace, null result
// pointer refused, result codes reset, entry check by level, the body,
// every failure turned into ResultCode / ResultCodeExtended, the result
// stored through the pointer, exit trace, return 0.
class OposPrinter : public mutil::MOposBaseSO, public MDeviceService {
public:
    OposPrinter();
    ~OposPrinter() override;

    long FinalConstruct();
    void FinalRelease();

    // MOposBaseSO
    int isClaimable() override;

    // MDeviceService
    int processPrintStatus(int& status, int& lastStatus) override;
    ModelInfo* getDeviceModel() override { return model; }

    // Opening and configuration.
    long OpenService(wchar_t* deviceClass, wchar_t* logicalDeviceName, __EventStruct* events, long* result,
                     _XmlMap* pairs, int count);
    void shutdown();

    long GetOpenResult(long* openResult);
    long SetResultCode(long resultCode, long resultCodeExtended);
    long syslog(unsigned long, wchar_t*, unsigned short) { return 0; }

    // Entry check by level: 0..10 the base flags (1 claim, 2 enable);
    // 11 open, claimed, enabled and station 2; 12 also not busy while
    // synchronous; 13 also not busy.
    void validateEntry(int level, int station);
    // Turns a caught failure into the result codes; deletes a library
    // exception, which its thrower made on the heap. e may be null.
    void processAPIException(const wchar_t* method, std::exception* e);
    std::wstring getECString(int resultCode, int resultCodeExtended);
    void notSupported(const wchar_t* method, long* result);
    void validate2STinTranscation(int gate);

    // Methods the service does not support.
    long DrawRuledLine(long station, wchar_t* positionList, long lineDirection, long lineWidth, long lineStyle,
                       long lineColor, long* result);
    long UpdateFirmware(wchar_t* fileName, long* result);
    long CompareFirmwareVersion(wchar_t* fileName, long* comparisonResult, long* result);
    long UpdateStatistics(wchar_t* statistics, long* result);
    long RetrieveStatistics(wchar_t** statistics, long* result);
    long ResetStatistics(wchar_t* statistics, long* result);
    long PageModePrint(long control, long* result);
    long ClearPrintArea(long* result);
    long ChangePrintSide(long side, long* result);
    long EndRemoval(long* result);
    long BeginRemoval(long timeout, long* result);
    long EndInsertion(long* result);
    long BeginInsertion(long timeout, long* result);
    long PrintTwoNormal(long stations, wchar_t* data1, wchar_t* data2, long* result);

    // Property initialisation and unit conversion.
    void InitProperties();
    void doRecLineChars(int lineChars);
    void doRecLineHeightDots();
    void doRecLineSpacingDots(int spacingDots);
    void mapModeConvert(int toUnits);
    int mmConvert(int value, const int* table);
    mutil::MBufClassRef<mutil::MByteBuffer> getBasePrintMode();

    // Runs one method body in the frame (steps 2 to 10). The caller writes
    // the entry trace first. Output methods pass output true so that the
    // kiosk transaction check runs after the entry check.
    template <typename Body>
    UPOS_PASSES_FORCED_UNWIND long runMethod(const wchar_t* method, long* result, int level, int station, bool output,
                                             Body body)
    {
        try {
            if (!result)
                throw new mutil::MOposException(106, "App passed NULL pointer");
            ResultCode = 0;
            ResultCodeExtended = 0;
            if (rotationResetPending.exchange(0))
                resetRotationAndTransaction();
            validateEntry(level, station);
            if (output)
                validate2STinTranscation(modelGate());
            body();
        } catch (mutil::MException* e) {
            processAPIException(method, e);
        } catch (std::exception* e) {
            // A library exception is deleted by processAPIException.
            const bool library = dynamic_cast<mutil::MException*>(e) != nullptr;
            processAPIException(method, e);
            if (!library)
                delete e;
        } catch (std::exception& e) {
            processAPIException(method, &e);
        } catch (abi::__forced_unwind&) {
            throw;  // the host ends this thread
        } catch (...) {
            processAPIException(method, nullptr);
        }
        return leaveMethod(method, result);
    }
    // Steps 8 to 10 of the frame: result stored, exit trace, 0.
    long leaveMethod(const wchar_t* method, long* result);

    // Capability properties, fixed at open.
    int CapCharacterSet = 0;
    int CapCoverSensor = 0;
    int CapMapCharacterSet = 0;
    int CapTransaction = 0;
    int CapRecPresent = 0;
    int CapRecBarCode = 0;
    int CapRecBitmap = 0;
    int CapRecColor = 0;
    int CapRecDhigh = 0;
    int CapRecDwide = 0;
    int CapRecDwideDhigh = 0;
    int CapConcurrentJrnRec = 0;
    int CapConcurrentJrnSlp = 0;
    int CapConcurrentPageMode = 0;
    int CapConcurrentRecSlp = 0;
    int CapJrnPresent = 0;
    int CapSlpPresent = 0;
    int CapJrn2Color = 0;
    int CapJrnBold = 0;
    int CapJrnCartridgeSensor = 0;
    int CapJrnColor = 0;
    int CapJrnDhigh = 0;
    int CapJrnDwide = 0;
    int CapJrnDwideDhigh = 0;
    int CapJrnEmptySensor = 0;
    int CapJrnItalic = 0;
    int CapJrnNearEndSensor = 0;
    int CapJrnUnderline = 0;
    int CapRecCartridgeSensor = 0;
    int CapRecPageMode = 0;
    int CapSlp2Color = 0;
    int CapSlpBarCode = 0;
    int CapSlpBitmap = 0;
    int CapSlpBold = 0;
    int CapSlpBothSidesPrint = 0;
    int CapSlpCartridgeSensor = 0;
    int CapSlpColor = 0;
    int CapSlpDhigh = 0;
    int CapSlpDwide = 0;
    int CapSlpDwideDhigh = 0;
    int CapSlpEmptySensor = 0;
    int CapSlpFullslip = 0;
    int CapSlpItalic = 0;
    int CapSlpLeft90 = 0;
    int CapSlpNearEndSensor = 0;
    int CapSlpPageMode = 0;
    int CapSlpRight90 = 0;
    int CapSlpRotate180 = 0;
    int CapSlpUnderline = 0;

    // UnifiedPOS properties. Those that status processing writes on the
    // device's threads are atomic.
    int AsyncMode = 0;
    int CartridgeNotify = 0;
    int CharacterSet = 0;
    std::atomic<int> CoverOpen{0};
    std::atomic<int> ErrorLevel{0};
    std::atomic<int> ErrorStation{0};
    std::wstring ErrorString;
    std::atomic<int> FlagWhenIdle{0};
    std::wstring FontTypefaceList;
    int MapCharacterSet = 0;
    int MapMode = 0;
    int RotateSpecial = 0;
    int RecCartridgeState = 0;
    int RecCurrentCartridge = 0;
    std::atomic<int> RecEmpty{0};
    int RecLetterQuality = 0;
    int RecLineChars = 0;
    int RecLineHeight = 0;
    int RecLineSpacing = 0;
    int RecLineWidth = 0;
    int RecLinesToPaperCut = 0;
    std::atomic<int> RecNearEnd{0};
    int RecSidewaysMaxLines = 0;

    // Printer condition, written by status processing.
    std::atomic<int> sueJamPaperError{0};
    std::atomic<int> sueVoltageInvalid{0};
    std::atomic<int> suePaperStationJam{0};
    std::atomic<int> suePRSTJam{0};
    std::atomic<int> sueAutoPaperOn{0};
    std::atomic<int> suePaperMatch{0};
    std::atomic<int> extendedErrorCode{0};
    std::atomic<int> iParaOffline{0};
    std::atomic<int> lastPaperState{0};
    std::atomic<int> lastCoverState{0};
    std::atomic<int> lastPowerState{0};
    std::atomic<int> lastReportedPowerState{0};
    std::atomic<int> lastOffline{0};
    std::atomic<int> lastSUEJamPaperError{0};
    std::atomic<int> lastSUEVoltageInvalid{0};
    std::atomic<int> lastSUEPaperStationJam{0};
    std::atomic<int> lastSUEPRSTJam{0};
    std::atomic<int> lastSUEAutoPaperOn{0};
    std::atomic<int> lastSUEPaperMatch{0};
    std::atomic<int> iLastParaOffline{0};

    // Print formatting state; line metrics in printer dots.
    int basePrintMode = 0;
    int currentPrintMode = 0;
    int fontLineChars = 0;
    int lineHeightDots = 0;
    int lineSpacingDots = 0;
    int charWidthDots = 0;
    int lineWidthDots = 0;
    int internationalCharSet = 0;
    std::atomic<int> settingsDirty{0};
    mutil::MBufClassRef<mutil::MByteBuffer> settings;
    int bitmapHighDensity = 0;

    // Configuration.
    mutil::MConfigData config;
    std::wstring modelName;
    ModelInfo* model = nullptr; // shared description, not owned
    std::wstring optBitmapPrintTimes;
    std::wstring optRecLetterQuality;
    std::wstring optCharacterSet;
    std::wstring optCutFormat;
    std::wstring optCode128CodeSet;
    std::wstring optNotEmpty;
    std::wstring optRateOfTally;
    std::wstring optLineWidth;
    std::wstring optRecLineChars;
    std::wstring optRecLineSpacing;
    std::wstring optAsyncBlockSize;
    std::wstring optLeftMargin;
    std::wstring optRightMargin;
    std::wstring optBarcodeWidth;
    std::wstring optCrCommand;
    std::wstring optHalftoneMethod;
    std::wstring optHalftoneContrast;
    std::wstring optHalftoneBrightness;
    std::wstring optHalftoneThreshold;
    int bitmapPrintTimes = 0;
    int cutFormat = 0;
    int code128CodeSet = 0;
    int halftoneMethod = 0;
    int halftoneContrast = 0;
    int halftoneBrightness = 0;
    int halftoneThreshold = 0;
    int FastSynch = 0;
    int EscChar = 0;
    int AsyncBlock = 0;
    int markFeedEnabled = 0;
    static const int TSTImageCount = 25;
    std::wstring TSTPreDefinedImage[TSTImageCount];
    int tstImageIds[TSTImageCount + 1];

    // Output state.
    mutil::MMutex queueLock;
    std::atomic<int> outputCleared{0};
    std::atomic<int> syncPrintCount{0};
    std::atomic<int> unackedBytes{0};
    std::atomic<int> idleArmed{0};
    int inTransaction = 0;
    int upsideDown = 0;
    int sideways = 0;
    int rotateBarcodes = 0;
    int rotation = 0;
    mutil::MBufClassRef<mutil::MByteBuffer> sidewaysBuffer;
    std::list<mutil::MClassRef<PrintData>> sidewaysBitmaps;
    // Cookie of the image last downloaded to the printer, -1 for none;
    // immediate and queued output both read and write it.
    std::atomic<int> lastBitmapCookie{-1};
    std::wstring topLogo;
    std::wstring bottomLogo;

    // Device and lifecycle.
    mutil::MSemg* claimLock = nullptr; // owned
    int claimTimedOut = 0;
    std::wstring soVersionText;
    Model2ST* model2ST = nullptr;  // not owned
    MIO* parallelPort = nullptr;   // not owned
    std::atomic<int> enabling{0};
    // Owned; made with the object, so the kiosk print-mode command always
    // has somewhere to put its pending commands.
    mutil::MByteBuffer* kioskCommands = nullptr;

    // Last, so its destruction stops the output thread before anything it
    // uses goes.
    mutil::MThread<OposPrinter> asyncThread;

private:
    // The model's kiosk gate; 0 without a model.
    int modelGate() const;

    // Claim, enable, release, close; status; properties.
public:
    long ClaimDevice(long timeout, long* result);
    long ReleaseDevice(long* result);
    // Throws its failure (mutil::MOposException*) to the caller.
    void setDeviceEnabled(int enable);
    long ClearOutput(long* result);
    long COFreezeEvents(int freeze, long* result);
    long Close(long* result);

    std::wstring getSUEString(int value);
    // State from the output queues; the Idle event when armed. Callers
    // that change the queues hold queueLock.
    void checkState();

    long GetPropertyNumber(long index, long* value);
    long SetPropertyNumber(long index, long value);
    long GetPropertyString(long index, wchar_t** value);
    long SetPropertyString(long index, wchar_t* value);
    long DirectIO(long command, long* data, wchar_t** text, long* result);

private:
    // Status values a word brings, posted once the word is settled: the
    // paper and cover changes, then the power change.
    struct StatusEvents {
        std::vector<int> conditions;
        std::vector<int> power;
    };
    int takeStatusWord(int& status);
    int settleStatusWord(int& status, StatusEvents& events);
    // Re-initialisation after the printer came back online; false when it
    // failed and the offline change must count as not having happened.
    bool reinitializeOnline(bool parallelPath);
    // The port's status request: byte receives the ready signals it found
    // missing (0x10 not on line, 0x08 error). False, byte untouched, when
    // the request failed and the status is unknown.
    bool readParallelStatus(MIO* port, int& byte);
    void reportPower(int powerState, std::vector<int>& events);
    void resetLastReported(bool all);
    void clearOutputBody();
    bool outputQueuesEmpty();
    bool isKiosk();
    int getNumber(long index, long& value, bool& bad);
    void setNumber(long index, long value);
    // DirectIO text as printer bytes, and their write for command 990.
    mutil::MBufClassRef<mutil::MByteBuffer> directIOBytes(const std::wstring& text);
    void directIOWrite(const mutil::MBufClassRef<mutil::MByteBuffer>& bytes);

    // Print data: code pages, parser.
public:
    // Text into the printer's code page; falls back to the low 8 bits of
    // every character, never fails.
    mutil::MBufClassRef<mutil::MByteBuffer> convertData(const std::wstring& text);
    int FW2UConvert(const wchar_t* input, int inputBytes, char* output, int outputBytes);
    int EncodingConversion(int codePage, char* input, int inputBytes, char** result);
    // The mode command of currentPrintMode.
    mutil::MBufClassRef<mutil::MByteBuffer> getPrintMode();
    // Sizes in MapMode units in, dots out; 1 with the commands in output,
    // 0 with the result codes set.
    int parseBarCode(int symbology, int& height, int& width, int alignment, int textPosition,
                     const mutil::MByteBuffer& data, mutil::MByteBuffer& output);
    // Throws 106 or 111 (mutil::MOposException*) for a strict parse that
    // found invalid or illegal sequences.
    void parseData(bool strict, mutil::MByteBuffer& data, PrintData& record);
    long SetLogo(long location, wchar_t* data, long length, long* result);
    static const int StoredBitmapCount = 20;
    // Bitmap numbers 1 to 20.
    mutil::MClassRef<MPrinterBitmap> storedBitmaps[StoredBitmapCount];

    // Bitmaps: the methods, and the one road that halftones a picture and
    // builds it for the first bit-image family of the model that fits.
public:
    long SetBitmap(long bitmapNumber, long station, wchar_t* fileName, long width, long alignment, long* result);
    long PrintBitmap(long station, wchar_t* fileName, long width, long alignment, long* result);
    long PrintMemoryBitmap(long station, wchar_t* data, long type, long width, long alignment, long count,
                           long* result);
    // Width and alignment in MapMode units. Throws mutil::MOposException*.
    void buildAndPrintBitmap(std::wstring& name, long width, long alignment, MDib* image);
    // Halftones the file name, or image when name is empty, and builds it
    // into bitmap; width and alignment in dots. Throws mutil::MOposException*.
    void buildBitmap(mutil::MClassRef<MPrinterBitmap>& bitmap, long station, std::wstring& name, long width,
                     long alignment, MDib* image);

    // Print requests, synchronous and asynchronous output.
public:
    long PrintNormal(long station, wchar_t* data, long length, long* result);
    long PrintImmediate(long station, wchar_t* data, long length, long* result);
    // The host's print text decoded, converted to the code page and traced;
    // refuses a negative length and, outside kiosk commands, an open 2ST gate.
    mutil::MBufClassRef<mutil::MByteBuffer> takePrintText(const wchar_t* method, long station, wchar_t* data,
                                                          long length);
    // mode 1 asynchronous, 0 synchronous, -1 immediate. Synchronous and
    // immediate failures are thrown (mutil::MOposException*).
    void printOrEnqueue(int mode, PrintData* record);
    unsigned long AsyncPrinterThread(void*);

    // The write steps return a new exception (the caller owns it) or null.
    void doPrintData(int mode, PrintData* request);
    mutil::MOposException* writeAfterStateCheck(const mutil::MByteBuffer* bytes);
    mutil::MOposException* writeAfterStateAndBufferCheck(const mutil::MByteBuffer* bytes);
    mutil::MOposException* bufferedStatus(int timeoutMs);
    mutil::MOposException* printStateException();
    mutil::MOposException* newPrintStateException();
    int checkPrinterSettings();
    // Throws 114/207 for a bitmap without print rows.
    mutil::MOposException* doPrintBitmap(MPrinterBitmap* bitmap);
    mutil::MOposException* doPrintFlashBitmap(MPrinterBitmap* bitmap);
    // Drops what a printed request holds; shared settings stay intact.
    void releasePrintedData(PrintData* request);
    // Empties both request queues; caller holds queueLock.
    void clearOutputQueues();

    static const int OutstandingByteLimit = 3072;
    static const int BufferedStatusWaitMs = 20000;

    std::list<mutil::MClassRef<PrintData>> AsyncQ;
    std::list<mutil::MClassRef<PrintData>> AsyncQInProg;
    mutil::MClassRef<PrintData> transactionData;

    // Sideways printing and data validation; barcodes, cut and mark feed;
    // transactions.
public:
    long RotatePrint(long station, long value, long* result);
    long ValidateData(long station, wchar_t* data, long length, long* result);
    long PrintBarCode(long station, wchar_t* data, long symbology, long height, long width, long alignment,
                      long textPosition, long length, long* result);
    long CutPaper(long percentage, long* result);
    long MarkFeed(long type, long* result);
    long TransactionPrint(long station, long control, long* result);
    // Throws 106 or 111 (mutil::MOposException*) for a strict parse that
    // found invalid or illegal sequences.
    void parseRotatedData(bool strict, mutil::MByteBuffer& data, RotatedPrintData& record);
    // The column's five-byte records as cells of the line; empties the
    // column.
    void parseRDELHelper(RotatedPrintLine& line, mutil::MByteBuffer& column);
    // The collected sideways output laid out on one page and printed, then
    // the collected bitmap requests.
    void printRotatedData();

private:
    // The rotation and the transaction belong to the host's threads: a
    // clear made on the output thread leaves their reset to the next
    // method the host calls.
    std::atomic<int> rotationResetPending{0};
    void resetRotationAndTransaction();
    void rotate(long value);
    // Back to normal printing after sideways or upside-down printing; the
    // state is reset whatever the printing of the collected output did.
    void endRotation();
    // currentPrintMode becomes mode; its command appended.
    void appendPrintModeChange(mutil::MByteBuffer& out, int mode);
    void printBarCodeNow(long station, wchar_t* data, long symbology, long height, long width, long alignment,
                         long textPosition, long length, const mutil::MByteBuffer& bytes);
    void beginTransaction();
    void endTransaction(long station);

private:
    // One request of the queue printed and reported; false when none waits.
    bool printNextRequest();
    // Reports a failed request and carries out the host's answer.
    void handleOutputError(PrintData* request, const mutil::MOposException& error);
    // One output-complete event per request, however often it is retried.
    void postOutputComplete(PrintData* request);
    // Under queueLock: the output ID whose completion was posted last.
    int lastCompletedOutputID = 0;
    // Under queueLock: a ClearOutput since the last look empties both
    // queues and drops the request being printed.
    void consumeClear();
    bool inFlight = false;
    bool inFlightCleared = false;
    // checkState that also counts the requests of the queues as pending.
    void checkOutputState();
    // Asked to stop, or the service is closing.
    bool outputThreadLeaving();

    // Health check and the kiosk 2ST extension.
public:
    // Level 1 the printer's real-time status, 2 the service receipt printed
    // synchronously, 3 nothing; the outcome also in CheckHealthText.
    long CheckHealth(long level, long* result);
    // The command that prints the printer's stored image imageNumber;
    // empty for -1.
    mutil::MBufClassRef<mutil::MByteBuffer> printBinFile(int gate, int imageNumber);
    // The bytes of a predefined-image file (at most MaxBinFileBytes) and, in
    // imageNumber, the number the printer stores it under. Only the files
    // of the TSTPreDefinedImage settings are read: any other name gives no
    // bytes and -1, as an empty name does. A file that cannot be read
    // throws 106.
    mutil::MBufClassRef<mutil::MByteBuffer> buildBinFile(int gate, std::wstring& fileName, int& imageNumber);
    static constexpr int MaxBinFileBytes = 999999;

private:
    // The service receipt of level 2, as print data.
    mutil::MByteBuffer healthReceipt() const;
    // What a kiosk model adds to the print-mode command of a 2ST mode word.
    void appendKioskPrintMode(mutil::MByteBuffer& out);
    bool isPredefinedImage(const std::wstring& fileName) const;

    // Stops the output thread before the queues above go (it is declared
    // last, so it is destroyed first).
    struct AsyncStopper {
        explicit AsyncStopper(OposPrinter* p) : printer(p) {}
        ~AsyncStopper();
        OposPrinter* printer;
    };
    AsyncStopper asyncStopper{this};
};
