#pragma once

#include <atomic>
#include <list>
#include <mutex>
#include <string>
#include <vector>

#include "BmpHalftoneProcFun.h"
#include "MBufClassRef.h"
#include "MByteBuffer.h"
#include "PBIData.h"
#include "PrinterBitmapInfo.h"
#include "TALLY_RECORD.h"

// Command operations of ModelInfo::addPrintData.
enum PrintDataOp : int {
    PDO_CUT = 0,             // arg: percentage (<= 0 none, 1..99 partial, >= 100 full)
    PDO_STAMP = 1,           // no model handles it
    PDO_FEED_LINES = 2,      // arg: lines, at most 255
    PDO_FEED_DOTS = 3,       // arg: dots, at most 255
    PDO_PAPER_STATUS = 4,    // buffered paper-status request
    PDO_REALTIME_STATUS = 5, // io: int* receives the reply length
    PDO_ASB = 6,             // arg: on/off; io: int* receives the message length
    PDO_INITIALIZE = 7,      // arg 1: include the printer reset
    PDO_CLEAR = 8,           // clear the printer's buffer
    PDO_NV_BITMAP = 9,       // io: int[2] {image number, mode}
    PDO_MARK_FEED = 10,      // arg 0: set-up; else the mark-feed type
    PDO_DRAWER_PULSE = 11,   // arg: drawer 1 or 2; io: int[2] {on ms, off ms}
    PDO_TALLY = 12           // io: int* receives the reply length; kiosk models only
};

// Page-mode commands of ModelInfo::addPageModeControl.
enum PageModeCtrlOp : int {
    PMC_ENTER_PAGE_MODE = 0,
    PMC_PRINT_PAGE = 1,
    PMC_SET_PRINT_AREA = 2, // a: height in dots
    PMC_SET_DIRECTION = 3,  // a: direction byte
    PMC_SET_POSITION = 4    // a: horizontal, b: vertical position in dots
};

// Bits of the status word; -1 means no status was decoded.
enum {
    STS_COVER_OPEN = 0x1,
    STS_PAPER_EMPTY = 0x2,
    STS_PAPER_NEAR_END = 0x4,
    STS_DRAWER_PIN = 0x8,
    STS_ERROR = 0x10, // summary of any bit in STS_ERROR_BITS
    STS_CUTTER_ERROR = 0x20,
    STS_UNRECOVERABLE = 0x40,
    STS_AUTO_RECOVERABLE = 0x80,
    STS_BUSY = 0x400,
    STS_FEED_BUTTON = 0x800,
    STS_ASB_BIT0 = 0x1000,
    STS_JAM_PAPER_ERROR = 0x2000,
    STS_VOLTAGE_INVALID = 0x4000,
    STS_OFFLINE = 0x8000,
    STS_PAPER_STATION_JAM = 0x8000, // kiosk decoders share the offline bit
    STS_PRST_JAM = 0x10000,
    STS_AUTO_PAPER_ON = 0x20000,
    STS_PAPER_MATCH = 0x40000,

    STS_ERROR_BITS = 0x1F0
};

// Rows of a map-mode table: (mult, add, div) for MapMode 1 dots, 2 twips,
// 3 English, 4 metric, flattened so a table passes as int const*.
enum { MAPMODE_ROWS = 4, MAPMODE_TABLE_SIZE = 12 };

// Description of one printer model: the texts and capabilities the services
// report, geometry and resolution, option lists, bit-image families and
// usage counters, and the builders of its command bytes and decoders of its
// status replies. One instance per model is shared by every device of that
// model; the printer open writes its per-device options into it.
class ModelInfo {
public:
    ModelInfo();
    virtual ~ModelInfo();

    ModelInfo(const ModelInfo&) = delete;
    ModelInfo& operator=(const ModelInfo&) = delete;

    // Attribute reset and font choice: font B when lineChars exceeds
    // fontACharsPerLine (fontB receives 1 or 0).
    virtual mutil::MBufClassRef<mutil::MByteBuffer> getBasePrintMode(int lineChars, int& fontB) const = 0;
    // Character attribute commands of one print-mode word.
    virtual mutil::MBufClassRef<mutil::MByteBuffer> getPrintMode(int printMode, int rightRotation) const = 0;
    // Settings prefix of a print job.
    virtual mutil::MBufClassRef<mutil::MByteBuffer> getPrinterSettings(int characterSet, int internationalSet,
                                                                       int lineChars, int lineSpacing,
                                                                       int upsideDown, int rightRotation,
                                                                       int& fontB) const = 0;
    // Code page into which print text is converted: the character set
    // itself, but 858 for 998 and 1252 for 999.
    virtual int getCodePage(int characterSet, int internationalSet) const;
    // Appends the bytes of one operation; 1 when appended, 0 when the model
    // does not handle it (see PrintDataOp).
    virtual int addPrintData(mutil::MByteBuffer* out, PrintDataOp op, int arg, void* io) const = 0;

    // A whole barcode with its set-up commands. Throws MOposException* (106)
    // on a refused parameter or data; out then holds what was appended.
    // The fourth int is unused; widthDots selects the module width.
    virtual void addBarCodeData(mutil::MByteBuffer* out, int symbology, int height, int width, int alignment,
                                int textPosition, int widthDots, const mutil::MByteBuffer& data) const;
    // Checks and rewrites the data of one symbology and appends GS k.
    virtual void processBarCode(mutil::MByteBuffer* out, int symbology, const mutil::MByteBuffer& data) const;
    virtual void addPageModeControl(mutil::MByteBuffer* out, PageModeCtrlOp op, int a, int b) const;
    // Checks Code128 data carrying code-set characters; returns the error
    // text, empty when valid. Appends the checked bytes to out.
    virtual std::string processCode128Data(mutil::MByteBuffer* out, const mutil::MByteBuffer& data) const;
    // Families allowed for a bitmap (high: the high-quality table); the
    // int argument has no effect. True when out is not empty.
    virtual bool getPBIArray(std::vector<const PBIData*>& out, int n, int high) const;

    // Decoders: set *status to -1, then to the decoded word; 1 when decoded.
    virtual int parseRTS(const mutil::MByteBuffer* reply, int* status) const = 0;
    virtual int parseASB(const mutil::MByteBuffer* message, int* status) const = 0;
    // 0: not an automatic status message, 1: its beginning, 2: complete.
    virtual int isASB(const mutil::MByteBuffer* bytes) const = 0;

    // Line geometry from paper width and margins (mm); kiosk models only.
    virtual void calLineWidth(int lineWidth, int leftMargin, int rightMargin);

    // Usage counters. GetTallyInfo and UpdateTallyInfo do nothing here;
    // InitTallyInfo appends the eight counters without clearing the list.
    virtual void GetTallyInfo(mutil::MByteBuffer& report);
    virtual void InitTallyInfo();
    virtual void UpdateTallyInfo(mutil::MByteBuffer* report);

    // Fills twipsPerDot and the map-mode tables from the two resolutions.
    void StandardCalc();
    // What the receipt and kiosk families have alike: names and
    // descriptions from the model name, capability lists, feed and font
    // metrics, interfaces. The family sets what differs.
    void setSharedDefaults(const std::wstring& model);
    // Last step of a model's constructor: bitmap families for dotsPerLine,
    // flash bitmaps, the map-mode tables.
    void finishSetup();
    // Character height and width of a print-mode word as both families
    // send them: each at most 6.
    static void cappedScale(int printMode, int& height, int& width);
    // ESC ! and the commands after it for a print-mode word, with height
    // and width already capped, as both families send them.
    static void appendPrintMode(mutil::MByteBuffer& out, int printMode, int height, int width);
    // PDO_DRAWER_PULSE of both families: drawer 1 or 2, times the int[2]
    // {on ms, off ms} (each 0..510, sent in units of 2 ms). 0, and nothing
    // appended, without times.
    static int appendDrawerPulse(mutil::MByteBuffer& out, int drawer, const void* times);
    // The printer-settings sequence of both families around the base print
    // mode; escT is the n of ESC t, or -1 to send none.
    mutil::MBufClassRef<mutil::MByteBuffer> settingsSequence(int escT, int internationalSet, int lineChars,
                                                             int lineSpacing, int upsideDown, int& fontB) const;
    // Font 0, 1, 2: 910, 364, 303; any other font leaves the value.
    void calculateSideWaysMaxChars(int font);

    // Held by a printer open while it writes its options into the shared
    // description, so that two opens do not interleave (the last one wins).
    // The numbers among them are atomic; the texts are read through the
    // copies below.
    std::mutex& optionsLock() const { return optionsMutex; }
    std::wstring getLogicalDeviceName() const;
    std::wstring getRecLineCharsList() const;

    // Identity and descriptions
    int capPowerReporting;
    std::wstring serviceDescription;
    std::wstring deviceDescription;
    std::wstring deviceName;
    std::wstring logicalDeviceName;

    // Receipt-station capabilities (1 = supported)
    int capRecBold;
    int capRecEmptySensor;
    int capRecItalic;
    int capRecLeft90;
    int capRecMarkFeed;
    int capRecNearEndSensor;
    int capRecPapercut;
    int capRecRight90;
    int capRecRotate180;
    int capRecStamp;
    int capRecUnderline;
    int capRec2Color;

    // Options and property lists (comma-separated)
    int use2ST;
    int defaultCharacterSet;
    std::wstring characterSetList;
    std::wstring leftMarginList;
    std::wstring rightMarginList;
    std::atomic<int> leftMargin;  // mm
    std::atomic<int> rightMargin; // mm
    std::atomic<int> lineWidth;   // paper width, mm
    std::atomic<int> presenterEnable;
    std::atomic<int> presentStartLength;
    std::atomic<int> presenterWaitTime;
    std::atomic<int> presenterMode;
    std::wstring bitmapPrintTimesList;
    std::wstring cutFormatList;
    std::wstring letterQualityList;
    std::wstring code128CodeSetList;
    std::atomic<char> code128CodeSet; // 'A' or 'C' once opened
    std::wstring recBarCodeRotationList;
    std::wstring recBitmapRotationList;
    std::wstring recLineCharsList;
    std::atomic<int> recSidewaysMaxChars;
    std::wstring optionText1;
    std::wstring optionText2;
    std::wstring optionText3;
    std::wstring optionText4;
    std::wstring optionText5;
    std::wstring optionText6;
    std::atomic<int> recLineSpacing;
    std::atomic<int> asyncBlockSize;
    std::wstring optionText7;
    std::wstring optionText8;
    std::atomic<int> barcodeWidth; // nonzero: Code128 module width
    std::wstring presentList;
    std::wstring presenterText1;
    std::wstring presenterText2;
    std::wstring presenterText3;
    std::wstring presenterText4;
    std::wstring presenterModeList;
    std::wstring presenterText5;

    // Cash drawer
    std::wstring drawerDescription;
    std::wstring drawerName;
    int capStatus;
    int capStatusMultiDrawerDetect;
    std::atomic<int> crCommand;

    // Print geometry, in dots unless stated
    int capReverseVideo;
    int capSubSuperscript; // bit 1 subscript, bit 2 superscript
    int maxWidthScale;
    int maxHeightScale;
    std::atomic<int> fontACharsPerLine;
    std::atomic<int> fontBCharsPerLine;
    std::atomic<int> recLineChars;
    int maxFeedDots;
    int maxLineSpacingDots;
    int cutterDistanceDots;
    int lineGapDots;
    std::atomic<int> dotsPerLine;
    double pageWidthFactor;
    int rotatedGapDots;
    int hriTextHeightDots;
    int fontAWidth;
    int fontAHeight;
    int fontBWidth;
    int fontBHeight;
    int dpiVertical;
    int dpiHorizontal;

    // Map-mode tables, MAPMODE_TABLE_SIZE ints each (see above)
    int twipsPerDot;
    int dotsToUnitsV[MAPMODE_TABLE_SIZE];
    int unitsToDotsV[MAPMODE_TABLE_SIZE];
    int dotsToUnitsH[MAPMODE_TABLE_SIZE];
    int unitsToDotsH[MAPMODE_TABLE_SIZE];

    // Transports: RS232, Parallel, USB, Ethernet. 0 unsupported, bit 1
    // supported, bit 2 one status request per expected reply byte.
    int ioSupport[4];
    std::wstring modelName;
    PrinterBitmapInfo bitmapInfo;
    BmpHalftoneProcFun* halftoneOptions;

    // Usage counters, guarded by TallyCounters::mutex().
    std::list<TALLY_RECORD> tallyRecords;
    std::wstring tallyFilePath;
    std::atomic<int> tallyIntervalHours;

protected:
    // Appends the eight counters at zero; TallyCounters::mutex() is held.
    void appendZeroCounters();

private:
    mutable std::mutex optionsMutex;
};

int ToHByte(int v);
int ToLByte(int v);
