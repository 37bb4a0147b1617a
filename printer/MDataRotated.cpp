// The sideways parser: the data collected while printing sideways, turned
// into character cells per line and built barcodes for the page layout.
// The grammar and the attribute rules are those of the print-data parser.
#include "MData.h"

#include <algorithm>

#include "BarCodeEscape.h"
#include "MDataParseState.h"
#include "MTrace.h"
#include "ModelInfo.h"
#include "OposPrinter.h"
#include "PrintData.h"
#include "RotatedPrintData.h"
#include "TLevel.h"

using mutil::MBufClassRef;
using mutil::MByteBuffer;
using mutil::MClassRef;
using mutil::TLevel;
using namespace mdata;

namespace {

const wchar_t kMethod[] = L"MData.parseRotatedData";

// A feed closes at most this many empty lines.
const int kMaxFeedLines = 20;

} // namespace

// The column buffers are members that outlive a call, so they are emptied before startParse and
// scan. Problems are collected in s.result while scanning goes on, and only strict mode records or
// returns them.
long MData::parseRotatedData(bool strict, MByteBuffer& data, RotatedPrintData& record)
{
    ParseState s;
    s.strict = strict;
    s.rotated = true;
    s.data = &data;
    s.rotatedRecord = &record;
    if (tracer.IsSet())
        tracer->TraceAndDump2(kMethod, TLevel::FINE, data, data.length(), L"+ ");

    s.length = data.length();
    leftColumn.clear();
    centerColumn.clear();
    rightColumn.clear();
    record.baseMode = startParse(s);
    scan(s);
    // Data may stop without a line end; this closes the cells still pending as the last line.
    endPendingLine(s);

    if (tracer.IsSet())
        tracer->TraceF(kMethod, L"-Result %ld", s.result);
    return strict ? s.result : 0;
}

// Joins the three columns into one run of characters in the order left, center, right. centerStart
// and rightStart take the run's length just before their column is added: with 3 characters from
// the left column, centerStart becomes 3. An empty column leaves its start as the new line had it.
void MData::parseRotatedDataEndLine(RotatedPrintData& record, int)
{
    MClassRef<RotatedPrintLine> line(new RotatedPrintLine());
    if (leftColumn.notEmpty())
        printer->parseRDELHelper(line.ref(), leftColumn);
    if (centerColumn.notEmpty()) {
        line->centerStart = static_cast<int>(line->chars.size());
        printer->parseRDELHelper(line.ref(), centerColumn);
    }
    if (rightColumn.notEmpty()) {
        line->rightStart = static_cast<int>(line->chars.size());
        printer->parseRDELHelper(line.ref(), rightColumn);
    }
    record.lines.push_back(line);
    record.sidewaysMaxChars = model->recSidewaysMaxChars;
}

void MData::rotatedPrintable(ParseState& s)
{
    // Each cell carries its own mode: the byte, then the mode word low
    // byte first.
    MByteBuffer& column = s.column == LEFT ? leftColumn : s.column == CENTER ? centerColumn : rightColumn;
    // Shifting an unsigned copy keeps the top byte free of sign extension. A cell is five bytes:
    // 'A' in bold at double height (mode 0x10008) is stored as 41 08 00 01 00.
    const unsigned int mode = static_cast<unsigned int>(s.mode);
    column.append(s.data->getConstBuffer()[s.index]);
    for (int shift = 0; shift < 32; shift += 8)
        column.append(static_cast<unsigned char>((mode >> shift) & 0xFF));
    // Marks the line as unfinished, so that endPendingLine closes it before a bitmap, feed or
    // barcode and at the end of the data.
    s.linePending = 1;
}

void MData::doRotatedSequence(ParseState& s, const Sequence& q)
{
    switch (q.terminator) {
    case 'A': {
        // Columns are laid out on the page: switching emits nothing.
        const int column = columnOf(q);
        if (column < 0)
            s.reject();
        else
            s.column = column;
        break;
    }
    case 'B':
        endPendingLine(s);
        doRotatedBitmap(s, q);
        break;
    case 'C':
        doAttribute(s, q);
        break;
    case 'F':
        // The text line is closed first and not counted, so a feed of 1 after text gives the text
        // line and then one empty line.
        endPendingLine(s);
        doRotatedFeed(s, q);
        break;
    case 'L':
        if (q.first == 's')
            s.reject();
        else
            doLogo(s, q);
        break;
    case 'N':
        // -1 and '-' mean absent: this sequence takes neither a number nor letters.
        if (q.number != -1 || q.first != '-') {
            s.reject();
        } else {
            s.column = LEFT;
            // Font B and the filler bit survive the mask. The scale bits hold the scale minus one,
            // so clearing them means scale 1, and the two scale fields must be reset with them to
            // agree.
            s.mode &= ~kNormalClears;
            s.widthScale = 1;
            s.heightScale = 1;
        }
        break;
    case 'R':
        // Must come before the barcode is read: its lineIndex is the count of finished lines,
        // which would be one too low with text still pending.
        endPendingLine(s);
        doRotatedBarcode(s, q);
        break;
    default:
        s.reject();
        break;
    }
}

void MData::doRotatedBitmap(ParseState& s, const Sequence& q)
{
    int number = 0;
    // A bad number comes back as null, already rejected; an empty slot is skipped here without an
    // error.
    const MClassRef<MPrinterBitmap>* stored = storedBitmap(s, q, number);
    // Validation only looks: a queued bitmap would print when the
    // rotation ends.
    if (!stored || stored->NotSet() || s.strict)
        return;
    const MClassRef<MPrinterBitmap>& slot = *stored;
    MBufClassRef<MByteBuffer> placeholder(new MByteBuffer());
    PrintData::appendPlaceholder(*placeholder, 0, 0);
    MClassRef<PrintData> request(new PrintData());
    request->data.push_back(placeholder);
    request->bitmaps.push_back(slot);
    // Printed after the page.
    printer->sidewaysCollector().addBitmap(request);
}

void MData::doRotatedFeed(ParseState& s, const Sequence& q)
{
    if (q.first != 'l' || q.second != '-') {
        s.reject();
        return;
    }
    // No number means one line and 0 means none; 50 is cut to 20.
    int lines = q.number == -1 ? 1 : q.number;
    if (lines > kMaxFeedLines)
        lines = kMaxFeedLines;
    for (int i = 0; i < lines; ++i)
        parseRotatedDataEndLine(*s.rotatedRecord, LF);
}

void MData::doRotatedBarcode(ParseState& s, const Sequence& q)
{
    MByteBuffer block;
    // The block leaves the data before the rotation is checked, so a refused barcode does not have
    // its bytes printed as text.
    if (!takeBarcodeBlock(s, q, block))
        return;
    const int rotation = printer->printMode().rotation();
    // Allowed when the rotation includes barcodes, or when it equals the rotateSpecial property
    // once the bitmap bit is ignored.
    if (!(rotation & PrintModeState::RotateBarcodes) &&
        (rotation & ~PrintModeState::RotateBitmaps) != printer->properties().rotateSpecial()) {
        s.reject();
        return;
    }
    BarCodeEscape barcode;
    MClassRef<RotatedPrintBarcode> built(new RotatedPrintBarcode());
    int height = 0;
    int width = 0;
    // readBarcode has already rejected the sequence on failure, and nothing has reached the record
    // yet.
    if (!readBarcode(s, block, barcode, height, width, built->commands))
        return;
    RotatedPrintData& record = *s.rotatedRecord;
    // The index the next line will get: after three finished lines it is 3.
    built->lineIndex = static_cast<int>(record.lines.size());
    built->height = height;
    built->width = width;
    built->alignment = barcode.alignment;
    built->textPosition = barcode.textPosition;
    record.barcodes.push_back(built);
    record.maxBarcodeWidth = std::max(record.maxBarcodeWidth, width);
}
