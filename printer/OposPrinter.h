#pragma once

#include <atomic>
#include <exception>
#include <list>
#include <string>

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
#include "OutputQueue.h"
#include "OutputQueueClient.h"
#include "PrintModeState.h"
#include "PrinterConfig.h"
#include "PrinterProperties.h"
#include "PrinterStatus.h"
#include "PrinterWriter.h"
#include "SidewaysCollector.h"
#include "StoredImages.h"
#include "TransactionCollector.h"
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
class OposPrinter : public mutil::MOposBaseSO, public MDeviceService, private OutputQueueClient {
public:
    OposPrinter();
    ~OposPrinter() override;

    long FinalConstruct();
    void FinalRelease();

    // MOposBaseSO
    int isClaimable() override;

    // MDeviceService
    int processPrintStatus(int& status, int& lastStatus) override;
    ModelInfo* getDeviceModel() override { return model(); }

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

    // The property values at open, from the model.
    void InitProperties();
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

    // Configuration.
    mutil::MConfigData configData;
    std::wstring modelName;

    // Device and lifecycle.
    mutil::MSemg* claimLock = nullptr; // owned
    int claimTimedOut = 0;
    std::wstring soVersionText;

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


    long GetPropertyNumber(long index, long* value);
    long SetPropertyNumber(long index, long value);
    long GetPropertyString(long index, wchar_t** value);
    long SetPropertyString(long index, wchar_t* value);
    long DirectIO(long command, long* data, wchar_t** text, long* result);

private:
    void clearOutputBody();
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
    static const int StoredBitmapCount = StoredImages::BitmapCount;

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

    // When the printer settings are marked dirty they are built again: 1.
    int checkPrinterSettings();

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

    // OutputQueueClient
    void printQueued(PrintData& request) override;
    mutil::MOposException* acknowledgeOutput() override;
    int outputBlockSize() override;
    void dropPrinterBuffer() override;
    std::wstring resultText(int resultCode, int resultCodeExtended) override;
    void clearForHost() override;
    mutil::MBufClassRef<mutil::MByteBuffer> retrySettings() override;

public:
    // The model description of the configuration; null before an open.
    ModelInfo* model() const { return m_config.model(); }
    PrinterConfig& config() { return m_config; }
    const PrinterConfig& config() const { return m_config; }
    PrintModeState& printMode() { return m_printMode; }
    PrinterStatus& status() { return m_status; }
    PrinterProperties& properties() { return m_properties; }
    SidewaysCollector& sidewaysCollector() { return m_sideways; }
    const SidewaysCollector& sidewaysCollector() const { return m_sideways; }
    TransactionCollector& transaction() { return m_transaction; }
    StoredImages& images() { return m_images; }
    PrinterWriter& writer() { return m_writer; }
    const StoredImages& images() const { return m_images; }
    const PrinterProperties& properties() const { return m_properties; }
    const PrintModeState& printMode() const { return m_printMode; }
    OutputQueue& output() { return m_output; }

private:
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
