#pragma once

#include <atomic>
#include <stack>
#include <string>

#include "uposdevice_types.h"
#include "MBufClassRef.h"
#include "MByteBuffer.h"
#include "MClassRef.h"
#include "MDeviceService.h"
#include "MOposServiceFrame.h"
#include "MPrinterBitmap.h"
#include "OutputQueue.h"
#include "OutputQueueClient.h"
#include "PrintData.h"
#include "PrintModeState.h"
#include "PrinterConfig.h"
#include "PrinterProperties.h"
#include "PrinterStatus.h"
#include "PrinterWriter.h"
#include "SidewaysCollector.h"
#include "StoredImages.h"
#include "TransactionCollector.h"

class ModelInfo;
class Model2ST;
class MDib;
class RotatedPrintData;
class RotatedPrintLine;

// The POSPrinter service object. The exported interface makes one per
// process, forwards every printer function to it and deletes it through
// its virtual destructor; the shared device hands it every status word.
//
// Its operations are entry points: the entry check, then the part that
// owns the state. Every UnifiedPOS method runs in one frame: entry trace,
// null result pointer refused, result codes reset, entry check by level,
// the body, every failure turned into ResultCode / ResultCodeExtended, the
// result stored through the pointer, exit trace, return 0.
class OposPrinter : public mutil::MOposServiceFrame, public MDeviceService, private OutputQueueClient {
public:
    OposPrinter();
    ~OposPrinter() override;

    long FinalConstruct();
    void FinalRelease();

    // MDeviceService
    int processPrintStatus(int& status, int& lastStatus) override;
    ModelInfo* getDeviceModel() override { return model(); }

    // The frame of every method (steps 2 to 10). The caller writes the
    // entry trace first. Output methods pass output true so that the kiosk
    // transaction check runs after the entry check.
    template <typename Body>
    long runMethod(const wchar_t* method, long* result, int level, int station, bool output, Body body);
    // Entry check by level: 0..10 the base flags (1 claim, 2 enable);
    // 11 open, claimed, enabled and station 2; 12 also not busy while
    // synchronous; 13 also not busy.
    void validateEntry(int level, int station);
    // A kiosk model in a 2ST mode prints only inside a transaction.
    void validate2STinTranscation(int gate);
    std::wstring getECString(int resultCode, int resultCodeExtended) override;

    // Opening, claim, enable, release, close.
    long OpenService(wchar_t* deviceClass, wchar_t* logicalDeviceName, __EventStruct* events, long* result,
                     _XmlMap* pairs, int count);
    void shutdown() override;
    long SetResultCode(long resultCode, long resultCodeExtended);
    // The service version as the health receipt shows it.
    const std::wstring& soVersionText() const { return m_versionText; }
    long syslog(unsigned long, wchar_t*, unsigned short) { return 0; }
    long ClaimDevice(long timeout, long* result);
    long ReleaseDevice(long* result);
    // Throws its failure (mutil::MOposException*) to the caller.
    void setDeviceEnabled(int enable);
    long ClearOutput(long* result);
    long COFreezeEvents(int freeze, long* result);
    long Close(long* result);

    // Properties and DirectIO.
    long GetPropertyNumber(long index, long* value);
    long SetPropertyNumber(long index, long value);
    long GetPropertyString(long index, wchar_t** value);
    long SetPropertyString(long index, wchar_t* value);
    long DirectIO(long command, long* data, wchar_t** text, long* result);
    // The property values at open, from the model.
    void InitProperties();

    // Print requests.
    long PrintNormal(long station, wchar_t* data, long length, long* result);
    long PrintImmediate(long station, wchar_t* data, long length, long* result);
    long SetLogo(long location, wchar_t* data, long length, long* result);
    long RotatePrint(long station, long value, long* result);
    long ValidateData(long station, wchar_t* data, long length, long* result);
    long PrintBarCode(long station, wchar_t* data, long symbology, long height, long width, long alignment,
                      long textPosition, long length, long* result);
    long CutPaper(long percentage, long* result);
    long MarkFeed(long type, long* result);
    long TransactionPrint(long station, long control, long* result);
    long SetBitmap(long bitmapNumber, long station, wchar_t* fileName, long width, long alignment, long* result);
    long PrintBitmap(long station, wchar_t* fileName, long width, long alignment, long* result);
    long PrintMemoryBitmap(long station, wchar_t* data, long type, long width, long alignment, long count,
                           long* result);
    // Level 1 the printer's real-time status, 2 the service receipt printed
    // synchronously, 3 nothing; the outcome also in CheckHealthText.
    long CheckHealth(long level, long* result);

    // Methods the service does not support.
    long DrawRuledLine(long station, wchar_t* positionList, long lineDirection, long lineWidth, long lineStyle,
                       long lineColor, long* result);
    long PageModePrint(long control, long* result);
    long ClearPrintArea(long* result);
    long ChangePrintSide(long side, long* result);
    long EndRemoval(long* result);
    long BeginRemoval(long timeout, long* result);
    long EndInsertion(long* result);
    long BeginInsertion(long timeout, long* result);
    long PrintTwoNormal(long stations, wchar_t* data1, wchar_t* data2, long* result);

    // The steps the methods and the parser share.
    //
    // Text into the printer's code page; falls back to the low 8 bits of
    // every character, never fails.
    mutil::MBufClassRef<mutil::MByteBuffer> convertData(const std::wstring& text);
    int FW2UConvert(const wchar_t* input, int inputBytes, char* output, int outputBytes);
    int EncodingConversion(int codePage, char* input, int inputBytes, char** result);
    // The host's print text decoded, converted to the code page and traced;
    // refuses a negative length and, outside kiosk commands, an open 2ST gate.
    mutil::MBufClassRef<mutil::MByteBuffer> takePrintText(const wchar_t* method, long station, wchar_t* data,
                                                          long length);
    // Throws 106 or 111 (mutil::MOposException*) for a strict parse that
    // found invalid or illegal sequences.
    void parseData(bool strict, mutil::MByteBuffer& data, PrintData& record);
    void parseRotatedData(bool strict, mutil::MByteBuffer& data, RotatedPrintData& record);
    // The column's five-byte records as cells of the line; empties the
    // column.
    void parseRDELHelper(RotatedPrintLine& line, mutil::MByteBuffer& column);
    // The mode command of the current print mode; the base one.
    mutil::MBufClassRef<mutil::MByteBuffer> getPrintMode();
    mutil::MBufClassRef<mutil::MByteBuffer> getBasePrintMode();
    // Sizes in MapMode units in, dots out; 1 with the commands in output,
    // 0 with the result codes set.
    int parseBarCode(int symbology, int& height, int& width, int alignment, int textPosition,
                     const mutil::MByteBuffer& data, mutil::MByteBuffer& output);
    // mode 1 asynchronous, 0 synchronous, -1 immediate. Synchronous and
    // immediate failures are thrown (mutil::MOposException*).
    void printOrEnqueue(int mode, PrintData* record);
    // When the printer settings are marked dirty they are built again: 1.
    int checkPrinterSettings();
    // The collected sideways output laid out on one page and printed, then
    // the collected bitmap requests.
    void printRotatedData();
    // Width and alignment in MapMode units. Throws mutil::MOposException*.
    void buildAndPrintBitmap(std::wstring& name, long width, long alignment, MDib* image);
    // Halftones the file name, or image when name is empty, and builds it
    // into bitmap; width and alignment in dots. Throws mutil::MOposException*.
    void buildBitmap(mutil::MClassRef<MPrinterBitmap>& bitmap, long station, std::wstring& name, long width,
                     long alignment, MDib* image);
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
    // The kiosk's orientation markers that a transaction begin pushes: the
    // front and the back not rotated.
    static constexpr int FRONT_NOT_ROTATE = 2;
    static constexpr int BACK_NOT_ROTATE = 4;
    // Empties the kiosk's orientation markers and gives the n of the
    // 1F 63 n command they ask for, or -1 when they name no pair of sides.
    static int kioskOrientation(std::stack<int>& pending);
    static const int StoredBitmapCount = StoredImages::BitmapCount;

    // The parts.
    //
    // The model description of the configuration; null before an open.
    ModelInfo* model() const { return m_config.model(); }
    PrinterConfig& config() { return m_config; }
    const PrinterConfig& config() const { return m_config; }
    PrintModeState& printMode() { return m_printMode; }
    const PrintModeState& printMode() const { return m_printMode; }
    PrinterStatus& status() { return m_status; }
    PrinterProperties& properties() { return m_properties; }
    const PrinterProperties& properties() const { return m_properties; }
    SidewaysCollector& sidewaysCollector() { return m_sideways; }
    const SidewaysCollector& sidewaysCollector() const { return m_sideways; }
    TransactionCollector& transaction() { return m_transaction; }
    StoredImages& images() { return m_images; }
    const StoredImages& images() const { return m_images; }
    PrinterWriter& writer() { return m_writer; }
    OutputQueue& output() { return m_output; }

private:
    // MOposServiceFrame
    bool useModel(const std::wstring& name) override;
    void configure() override;
    mutil::MMutex& devicesLock() override;
    void joinDevice(std::wstring& ioType, std::wstring& ioPort) override;
    void configureJoined() override;

    // OutputQueueClient
    void printQueued(PrintData& request) override;
    mutil::MOposException* acknowledgeOutput() override;
    int outputBlockSize() override;
    void dropPrinterBuffer() override;
    std::wstring resultText(int resultCode, int resultCodeExtended) override;
    void clearForHost() override;
    mutil::MBufClassRef<mutil::MByteBuffer> retrySettings() override;

    // A strict parse's result as the exception its method throws: 106,
    // 111 or another code; nothing for 0.
    static void throwParseResult(long result);
    // The model's kiosk gate; 0 without a model.
    int modelGate() const;
    // The second group of unsupported methods: a closed, unclaimed or
    // disabled printer says so; otherwise the method is illegal.
    long entryCheckOnly(const wchar_t* method, long* result);
    void clearOutputBody();
    int getNumber(long index, long& value, bool& bad);
    void setNumber(long index, long value);
    // DirectIO text as printer bytes, and their write for command 990.
    mutil::MBufClassRef<mutil::MByteBuffer> directIOBytes(const std::wstring& text);
    void directIOWrite(const mutil::MBufClassRef<mutil::MByteBuffer>& bytes);
    void resetRotationAndTransaction();
    void rotate(long value);
    // Back to normal printing after sideways or upside-down printing; the
    // state is reset whatever the printing of the collected output did.
    void endRotation();
    // The current print mode becomes mode; its command appended.
    void appendPrintModeChange(mutil::MByteBuffer& out, int mode);
    void printBarCodeNow(long station, wchar_t* data, long symbology, long height, long width, long alignment,
                         long textPosition, long length, const mutil::MByteBuffer& bytes);
    void beginTransaction();
    void endTransaction(long station);
    // The kiosk's end of a transaction: its closing command when its
    // settings ask for one, then the pending kiosk commands with the
    // orientation the transaction asked for.
    void printKioskTrailer(Model2ST& kiosk);
    // The service receipt of level 2, as print data.
    mutil::MByteBuffer healthReceipt() const;
    // What a kiosk model adds to the print-mode command of a 2ST mode word.
    void appendKioskPrintMode(mutil::MByteBuffer& out);

    std::wstring m_versionText;
    // The rotation and the transaction belong to the host's threads: a
    // clear made on the output thread leaves their reset to the next
    // method the host calls.
    std::atomic<int> m_rotationResetPending{0};

    PrinterConfig m_config;
    PrintModeState m_printMode;
    PrinterStatus m_status;
    PrinterProperties m_properties;
    SidewaysCollector m_sideways;
    TransactionCollector m_transaction;
    StoredImages m_images;
    PrinterWriter m_writer;
    // Last, so its destruction stops the output thread before anything it
    // uses goes.
    OutputQueue m_output;
};

template <typename Body>
long OposPrinter::runMethod(const wchar_t* method, long* result, int level, int station, bool output, Body body)
{
    return runOperation(method, result, [&] {
        ResultCode = 0;
        ResultCodeExtended = 0;
        if (m_rotationResetPending.exchange(0))
            resetRotationAndTransaction();
        validateEntry(level, station);
        if (output)
            validate2STinTranscation(modelGate());
        body();
    });
}
