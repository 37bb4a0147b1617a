#pragma once

#include "MBufClassRef.h"
#include "MByteBuffer.h"
#include "MClassBase.h"
#include "MClassRef.h"
#include "MTrace.h"

class BarCodeEscape;
class MPrinterBitmap;
class OposPrinter;
class ModelInfo;
class Model2ST;
class PrintData;
class RotatedPrintData;
struct S_2ST_ESC;

// Print-mode word bits.
enum {
    PMODE_FONT_B = 0x1,
    PMODE_BOLD = 0x8,
    PMODE_UNDERLINE = 0x80,
    PMODE_DOUBLE_UNDERLINE = 0x100,
    PMODE_REVERSE = 0x200,
    PMODE_ITALIC = 0x400,
    PMODE_SUBSCRIPT = 0x800,
    PMODE_SUPERSCRIPT = 0x1000,
    PMODE_ALT_COLOR = 0x2000,
    PMODE_2ST = 0x4000,
    PMODE_FILLER = 0x8000,
    PMODE_SCALES = 0xFF0000
};

// Bits 16-19 (height) and 20-23 (width) hold the scale minus one.
int PMODE_SetHeight(int mode, int height);
int PMODE_SetWidth(int mode, int width);

// Strict-mode results: 106 unless a 111 is already recorded; 111 always.
void ResultIllegal(long& result);
void ResultFailure(long& result);

// Interpreter of one call's print data (already in the printer's code page,
// the configured escape character already ESC): three columns of
// RecLineChars cells, attribute sequences turned into the model's mode
// commands, cut / feed / barcode commands, bitmap placeholders. Printing
// mode skips what it cannot carry out; strict mode reports the worst
// problem as 106 or 111.
class MData : public mutil::MClassBase {
public:
    explicit MData(OposPrinter* printer);
    ~MData();
    MData(const MData&) = delete;
    MData& operator=(const MData&) = delete;

    // Fills record (its data and bitmaps emptied first). 0, 106 or 111;
    // printing mode always 0. A logo sequence rewrites data in place.
    long parseData(bool strict, mutil::MByteBuffer& data, PrintData& record);

    // Lays the three columns out into output and ends the line with the
    // terminator byte (LF or CR).
    void parseDataEndLine(mutil::MByteBuffer& output, int terminator);

    // The sideways parser: the collected sideways data into lines of
    // cells (every cell with its own print mode) and barcodes. No wrap, no
    // commands. 0, 106 or 111 as parseData; printing mode always 0.
    long parseRotatedData(bool strict, mutil::MByteBuffer& data, RotatedPrintData& record);
    // Closes the current line, also an empty one, into the record.
    void parseRotatedDataEndLine(RotatedPrintData& record, int terminator);

    // The embedded kiosk data scan: 0x4000 with a kiosk extension, else 0.
    int parseData2ST(mutil::MByteBuffer& data, mutil::MByteBuffer& output, int count, int& flags, int index,
                     S_2ST_ESC& esc, int& consumed);

    mutil::MBufClassRef<mutil::MByteBuffer> getPrintMode();
    mutil::MBufClassRef<mutil::MByteBuffer> getBasePrintMode();

    // Decoders of one kiosk command (ESC "[2ST;" ...) into the model's
    // kiosk extension; nothing on a model without one. Fields and indexes
    // outside the extension's storage are ignored.
    void handleESC2ST_2_3_x_y_z(mutil::MByteBuffer command);
    void handleESC2ST_2_4_x_y_text(mutil::MByteBuffer command);
    void handleESC2ST_4_n_text(mutil::MByteBuffer command);
    void handleESC2ST_4_n_text_10_50(mutil::MByteBuffer command);
    void handleESC2ST_3_n_filename(mutil::MByteBuffer command);

    // Logo expansions allowed in one call; a logo that prints itself would
    // otherwise grow the data without end.
    static const int MaxLogoExpansions = 64;

    OposPrinter* printer;
    ModelInfo* model;
    Model2ST* model2ST;
    mutil::MByteBuffer leftColumn;
    mutil::MByteBuffer centerColumn;
    mutil::MByteBuffer rightColumn;
    int leftCells;
    int centerCells;
    int rightCells;
    int lineCells;
    mutil::MClassRef<mutil::MTrace> tracer;

private:
    // The model's kiosk extension, or null; also kept in model2ST.
    Model2ST* kioskExtension();

    struct ParseState;
    struct Sequence;

    mutil::MByteBuffer& columnBuffer(int column);
    int& columnCells(int column);

    // The grammar of one sequence at s.index: -1 when the ESC is to be
    // printed as a byte, 0 when the sequence was dropped, 1 with q filled
    // and s.index on its terminator.
    int readSequence(ParseState& s, Sequence& q);
    // The column, the base print mode and the scales a parse starts with;
    // the base print-mode command.
    mutil::MBufClassRef<mutil::MByteBuffer> startParse(ParseState& s);
    // The data byte by byte: line ends, sequences and printable bytes, to
    // the print-data or the sideways parser as s says.
    void scan(ParseState& s);
    void endLine(ParseState& s, int terminator);
    // False when the ESC is to be printed as a byte.
    bool parseSequence(ParseState& s);
    void doSequence(ParseState& s, const Sequence& q);
    // The column of an alignment sequence; -1 for a bad one.
    static int columnOf(const Sequence& q);
    void printable(ParseState& s);
    // A run of printable bytes from the current one on (single-byte text).
    void printableRun(ParseState& s);
    void wrapLine(ParseState& s);
    // Ends a pending line with LF; true when it did.
    bool endPendingLine(ParseState& s);
    void emitMode(ParseState& s);
    void switchColumn(ParseState& s, int column, bool normal);

    void doAttribute(ParseState& s, const Sequence& q);
    // The slot of the stored bitmap a bitmap sequence names (number its
    // index); null, the sequence rejected, for a bad number.
    const mutil::MClassRef<MPrinterBitmap>* storedBitmap(ParseState& s, const Sequence& q, int& number);
    void doBitmap(ParseState& s, const Sequence& q);
    void doEmbedded(ParseState& s, const Sequence& q);
    void doFeed(ParseState& s, const Sequence& q, bool endedLine);
    void doLogo(ParseState& s, const Sequence& q);
    void doNormal(ParseState& s);
    void doCut(ParseState& s, const Sequence& q);
    void doBarcode(ParseState& s, const Sequence& q);
    // The # bytes of a barcode sequence, taken out of the data.
    bool takeBarcodeBlock(ParseState& s, const Sequence& q, mutil::MByteBuffer& block);
    // The barcode of the block read and built into commands (height and
    // width in dots); false, the sequence rejected, when either fails.
    bool readBarcode(ParseState& s, const mutil::MByteBuffer& block, BarCodeEscape& barcode, int& height,
                     int& width, mutil::MByteBuffer& commands);
    // The model's commands; height and width receive the sizes in dots.
    bool buildBarcode(const BarCodeEscape& barcode, int alignment, int& height, int& width,
                      mutil::MByteBuffer& commands);

    // The sideways parser's own handling.
    void doRotatedSequence(ParseState& s, const Sequence& q);
    void rotatedPrintable(ParseState& s);
    void doRotatedBitmap(ParseState& s, const Sequence& q);
    void doRotatedFeed(ParseState& s, const Sequence& q);
    void doRotatedBarcode(ParseState& s, const Sequence& q);

    void feedDots(mutil::MByteBuffer& out, long long distance);
    void feedLines(mutil::MByteBuffer& out, long long lines);
    void feedDotsOnly(mutil::MByteBuffer& out, long long dots);
};
