#include "MData.h"

#include <climits>
#include <string>
#include <vector>

#include "BarCodeEscape.h"
#include "MDataParseState.h"
#include "Model2ST.h"
#include "ModelInfo.h"
#include "OposPrinter.h"
#include "PrintData.h"
#include "S_2ST_ESC.h"
#include "TLevel.h"

using mutil::MBufClassRef;
using mutil::MByteBuffer;
using mutil::MClassRef;
using mutil::TLevel;

namespace {

const wchar_t kMethod[] = L"MData.parseData";
const wchar_t kMethod2ST[] = L"MData.parseData2ST";

// ASCII classes only: the host's locale must not change the grammar.
bool isDigit(unsigned char c) { return c >= '0' && c <= '9'; }
bool isLower(unsigned char c) { return c >= 'a' && c <= 'z'; }
bool isUpper(unsigned char c) { return c >= 'A' && c <= 'Z'; }
unsigned char toLower(unsigned char c) { return isUpper(c) ? static_cast<unsigned char>(c + 32) : c; }

// Shift-JIS lead and trail bytes.
bool isSjisLead(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }
bool isSjisTrail(unsigned char c) { return (c >= 0x40 && c <= 0x7E) || (c >= 0x80 && c <= 0xFC); }

} // namespace

using namespace mdata;

int PMODE_SetHeight(int mode, int height)
{
    return (mode & ~0x0F0000) | (((height - 1) & 0x0F) << 16);
}

int PMODE_SetWidth(int mode, int width)
{
    return (mode & ~0xF00000) | (((width - 1) & 0x0F) << 20);
}

void ResultIllegal(long& result)
{
    if (result != 111)
        result = 106;
}

void ResultFailure(long& result)
{
    result = 111;
}

MData::MData(OposPrinter* p)
    : printer(p), model(p ? p->model() : nullptr), model2ST(nullptr), leftCells(0), centerCells(0), rightCells(0),
      lineCells(0)
{
    if (p)
        tracer = p->getTracer();
}

MData::~MData()
{
    tracer.Release();
}

MBufClassRef<MByteBuffer> MData::getPrintMode()
{
    return printer->getPrintMode();
}

MBufClassRef<MByteBuffer> MData::getBasePrintMode()
{
    return printer->getBasePrintMode();
}

MByteBuffer& MData::columnBuffer(int column)
{
    return column == LEFT ? leftColumn : column == CENTER ? centerColumn : rightColumn;
}

int& MData::columnCells(int column)
{
    return column == LEFT ? leftCells : column == CENTER ? centerCells : rightCells;
}

long MData::parseData(bool strict, MByteBuffer& data, PrintData& record)
{
    ParseState s;
    s.strict = strict;
    s.data = &data;
    s.record = &record;
    if (tracer.IsSet())
        tracer->TraceAndDump2(kMethod, TLevel::FINE, data, data.length(), L"+ ");

    s.length = data.length();
    s.output = new MByteBuffer();
    // Text laid out in columns grows by its padding; room for that at once.
    s.output->reserve(s.length < 0x3FFFFFFF - 256 ? s.length + s.length / 2 + 256 : s.length);
    record.data.clear();
    record.bitmaps.clear();
    leftColumn.setLen(0);
    centerColumn.setLen(0);
    rightColumn.setLen(0);
    leftCells = centerCells = rightCells = lineCells = 0;
    s.output->append(*startParse(s));
    model2ST = dynamic_cast<Model2ST*>(model);
    s.doubleByte = model->getCodePage(printer->properties().characterSet(), printer->printMode().internationalCharSet()) == 932;
    if (tracer.IsSet())
        tracer->TraceF(kMethod, L" begin parse data");

    scan(s);

    // An unterminated last line goes out as it stands.
    s.output->append(leftColumn);
    s.output->append(centerColumn);
    s.output->append(rightColumn);
    if (printer->printMode().currentPrintMode() != printer->printMode().basePrintMode())
        s.output->append(*getBasePrintMode());
    if (s.output->notEmpty())
        record.data.push_back(s.output);
    s.output.Release();

    if (tracer.IsSet()) {
        tracer->TraceF(kMethod, L"-Result %ld", s.result);
        if (tracer->IsTracing(TLevel::FINER)) {
            int n = 0;
            for (auto& buffer : record.data) {
                ++n;
                if (PrintData::isPlaceholder(buffer.ref()))
                    tracer->Trace(kMethod, TLevel::FINER, L" #%d Bitmap %d", n, buffer->get(PrintData::PDABitmapNumber));
                else
                    tracer->TraceAndDump2(kMethod, TLevel::FINER, buffer.ref(), buffer->length(), L" #%d; ", n);
            }
        }
    }
    return strict ? s.result : 0;
}

int MData::readSequence(ParseState& s, Sequence& q)
{
    const unsigned char* b = s.data->getConstBuffer();
    const int len = s.length;
    int p = s.index + 2;
    if (p < len && b[p] == '!') {
        q.negated = true;
        ++p;
    }
    if (p < len && isDigit(b[p])) {
        long long v = 0;
        while (p < len && isDigit(b[p])) {
            v = v * 10 + (b[p] - '0');
            if (v > INT_MAX)
                v = INT_MAX;
            ++p;
        }
        q.number = static_cast<int>(v);
    }
    if (p < len && isLower(b[p]))
        q.first = b[p++];
    if (p < len && isLower(b[p]))
        q.second = b[p++];
    if (p >= len || !isUpper(b[p])) {
        if (s.strict) {
            ResultFailure(s.result);
            return -1;
        }
        // Printing drops the prefix and the byte after it.
        s.index = p < len ? p : len - 1;
        return 0;
    }
    q.terminator = b[p];
    s.index = p;
    if (q.negated && q.terminator != 'C') {
        if (s.strict) {
            ResultFailure(s.result);
            return 0;
        }
        q.negated = false;
    }
    return 1;
}

MBufClassRef<MByteBuffer> MData::startParse(ParseState& s)
{
    s.column = LEFT;
    model = printer->config().model();
    MBufClassRef<MByteBuffer> base = getBasePrintMode();
    printer->printMode().setCurrentPrintMode(printer->printMode().basePrintMode());
    s.mode = printer->printMode().currentPrintMode();
    s.widthScale = 1;
    s.heightScale = 1;
    return base;
}

void MData::scan(ParseState& s)
{
    for (s.index = 0; s.index < s.length; ++s.index) {
        const unsigned char* b = s.data->getConstBuffer();
        const unsigned char c = b[s.index];
        if (c == CR) {
            if (s.index + 1 < s.length && b[s.index + 1] == LF)
                continue;
            if (s.linePending) {
                endLine(s, CR);
                s.linePending = 0;
            }
        } else if (c == LF) {
            endLine(s, LF);
            s.linePending = 0;
        } else if (c == ESC && s.length - s.index >= 3 && b[s.index + 1] == '|') {
            if (!parseSequence(s))
                s.rotated ? rotatedPrintable(s) : printable(s);
        } else if (s.rotated) {
            rotatedPrintable(s);
        } else if (s.doubleByte || c == ESC) {
            printable(s);
        } else {
            printableRun(s);
        }
    }
}

void MData::endLine(ParseState& s, int terminator)
{
    if (s.rotated)
        parseRotatedDataEndLine(*s.rotatedRecord, terminator);
    else
        parseDataEndLine(*s.output, terminator);
}

int MData::columnOf(const Sequence& q)
{
    if (q.number != -1 || q.second != '-' || (q.first != 'l' && q.first != 'c' && q.first != 'r'))
        return -1;
    return q.first == 'l' ? LEFT : q.first == 'c' ? CENTER : RIGHT;
}

bool MData::parseSequence(ParseState& s)
{
    Sequence q{0, false, -1, '-', '-'};
    const int form = readSequence(s, q);
    if (form != 1)
        return form == 0;
    if (s.rotated)
        doRotatedSequence(s, q);
    else
        doSequence(s, q);
    return true;
}

void MData::doSequence(ParseState& s, const Sequence& q)
{
    switch (q.terminator) {
    case 'A': {
        const int column = columnOf(q);
        if (column < 0)
            s.reject();
        else
            switchColumn(s, column, false);
        break;
    }
    case 'B':
        endPendingLine(s);
        doBitmap(s, q);
        break;
    case 'C':
        doAttribute(s, q);
        break;
    case 'E':
        doEmbedded(s, q);
        break;
    case 'F': {
        const bool ended = endPendingLine(s);
        doFeed(s, q, ended);
        break;
    }
    case 'L':
        doLogo(s, q);
        break;
    case 'N':
        if (q.number != -1 || q.first != '-')
            s.reject();
        else
            doNormal(s);
        break;
    case 'P':
        endPendingLine(s);
        doCut(s, q);
        break;
    case 'R':
        endPendingLine(s);
        doBarcode(s, q);
        break;
    default:
        s.reject();
        break;
    }
}

bool MData::endPendingLine(ParseState& s)
{
    if (!s.linePending)
        return false;
    endLine(s, LF);
    s.linePending = 0;
    return true;
}

void MData::emitMode(ParseState& s)
{
    MByteBuffer& column = columnBuffer(s.column);
    const int previous = printer->printMode().currentPrintMode();
    printer->printMode().setCurrentPrintMode(s.mode);
    // The model's mode command only ever turns the second colour on.
    if ((previous & PMODE_ALT_COLOR) && !(s.mode & PMODE_ALT_COLOR)) {
        const unsigned char off[3] = {0x1B, 0x72, 0x00};
        column.append(off, 3);
    }
    column.append(*getPrintMode());
}

void MData::printable(ParseState& s)
{
    const unsigned char* b = s.data->getConstBuffer();
    int bytes = 1;
    // A double-byte character is one unit: never split across lines.
    if (s.doubleByte && isSjisLead(b[s.index]) && s.index + 1 < s.length && isSjisTrail(b[s.index + 1]))
        bytes = 2;
    const long long cells = static_cast<long long>(bytes) * s.widthScale;
    if (lineCells + cells > printer->properties().recLineChars())
        wrapLine(s);
    if (s.mode != printer->printMode().currentPrintMode())
        emitMode(s);
    b = s.data->getConstBuffer();
    columnBuffer(s.column).append(b, s.index, bytes);
    columnCells(s.column) += static_cast<int>(cells);
    lineCells += static_cast<int>(cells);
    s.linePending = 1;
    s.index += bytes - 1;
}

void MData::printableRun(ParseState& s)
{
    // The run: printable bytes up to the next line end or escape.
    const unsigned char* b = s.data->getConstBuffer();
    int end = s.index;
    while (end < s.length && b[end] != CR && b[end] != LF && b[end] != ESC)
        ++end;
    const long long cells = s.widthScale;
    const long long lineChars = printer->properties().recLineChars();
    int at = s.index;
    // Byte by byte this would check the line, the mode and append for each
    // byte; the bytes that fit on the line go in at once instead.
    while (at < end) {
        if (lineCells + cells > lineChars)
            wrapLine(s);
        if (s.mode != printer->printMode().currentPrintMode())
            emitMode(s);
        long long room = lineChars - (lineCells + cells);
        long long extra = room > 0 ? room / cells : 0;
        int take = static_cast<int>(extra + 1 < end - at ? extra + 1 : end - at);
        columnBuffer(s.column).append(s.data->getConstBuffer(), at, take);
        columnCells(s.column) += static_cast<int>(cells * take);
        lineCells += static_cast<int>(cells * take);
        at += take;
    }
    s.linePending = 1;
    s.index = end - 1;
}

void MData::wrapLine(ParseState& s)
{
    if (rightCells != 0 && leftCells + centerCells != 0) {
        // The right column moves whole to the next line.
        MByteBuffer held(std::move(rightColumn));
        rightColumn = MByteBuffer();
        const int heldCells = rightCells;
        rightCells = 0;
        parseDataEndLine(*s.output, LF);
        rightColumn = std::move(held);
        rightCells = heldCells;
        lineCells = heldCells;
        if (printer->printMode().currentPrintMode() == s.mode)
            rightColumn.append(*getBasePrintMode());
    } else {
        parseDataEndLine(*s.output, LF);
    }
}

void MData::parseDataEndLine(MByteBuffer& output, int terminator)
{
    const int lineChars = printer->properties().recLineChars();
    if (printer->printMode().fontLineChars() > lineChars)
        output.append(static_cast<unsigned char>(' '), (printer->printMode().fontLineChars() - lineChars) / 2);
    output.append(leftColumn);
    int lead = leftCells;
    if (centerCells != 0) {
        int pad = (lineChars - centerCells) / 2 - lead;
        if (pad <= 0)
            pad = lead != 0 ? 1 : 0;
        else if (rightCells != 0 && pad > lineChars - centerCells - lead - 1 - rightCells)
            pad = lineChars - centerCells - lead - 1 - rightCells;
        // A completely full line leaves no room for a blank.
        if (pad < 0)
            pad = 0;
        output.append(static_cast<unsigned char>(' '), pad);
        output.append(centerColumn);
        lead += centerCells + pad;
    } else {
        output.append(centerColumn);
    }
    if (rightCells != 0) {
        int pad = lineChars - rightCells - lead;
        if (pad < 0)
            pad = 0;
        output.append(static_cast<unsigned char>(' '), pad);
    }
    output.append(rightColumn);
    output.append(static_cast<unsigned char>(terminator));
    if (printer->printMode().currentPrintMode() != printer->printMode().basePrintMode()) {
        output.append(*getBasePrintMode());
        printer->printMode().setCurrentPrintMode(printer->printMode().basePrintMode());
    }
    // The columns keep their storage for the next line.
    leftColumn.setLen(0);
    centerColumn.setLen(0);
    rightColumn.setLen(0);
    leftCells = centerCells = rightCells = lineCells = 0;
}

void MData::switchColumn(ParseState& s, int column, bool normal)
{
    if (s.column == column)
        return;
    const bool modeDiffers = printer->printMode().currentPrintMode() != printer->printMode().basePrintMode();
    if (modeDiffers)
        columnBuffer(s.column).append(*getBasePrintMode());
    if (column == CENTER && leftCells != 0)
        ++lineCells;
    if (column == RIGHT && columnCells(s.column) != 0)
        ++lineCells;
    s.column = column;
    if (modeDiffers && !normal)
        columnBuffer(s.column).append(*getPrintMode());
}

void MData::doNormal(ParseState& s)
{
    switchColumn(s, LEFT, true);
    s.mode &= ~kNormalClears;
    s.widthScale = 1;
    s.heightScale = 1;
}

void MData::doAttribute(ParseState& s, const Sequence& q)
{
    const bool off = q.negated;
    const bool noNumber = q.number == -1;
    const unsigned char a = q.first;
    const unsigned char b = q.second;

    if (a == 'b' && b == '-') {
        if (!noNumber || !model->capRecBold)
            s.reject();
        else
            s.mode = off ? (s.mode & ~PMODE_BOLD) : (s.mode | PMODE_BOLD);
    } else if (a == 'u' && b == '-') {
        if (!model->capRecUnderline || (off && !noNumber)) {
            s.reject();
        } else if (off) {
            s.mode &= ~(PMODE_UNDERLINE | PMODE_DOUBLE_UNDERLINE);
        } else if (q.number == 1 || q.number == 0) {
            s.mode = (s.mode | PMODE_UNDERLINE) & ~PMODE_DOUBLE_UNDERLINE;
            if (q.number == 0)
                s.illegal();
        } else {
            s.mode |= PMODE_UNDERLINE | PMODE_DOUBLE_UNDERLINE;
            if (q.number >= 3)
                s.illegal();
        }
    } else if (a == 'i' && b == '-') {
        if (!noNumber || !model->capRecItalic)
            s.reject();
        else
            s.mode = off ? (s.mode & ~PMODE_ITALIC) : (s.mode | PMODE_ITALIC);
    } else if (a == 'r' && b == '-') {
        if (!model->capRec2Color || off)
            s.reject();
        else if (noNumber || q.number == 1)
            s.mode |= PMODE_ALT_COLOR;
        else if (q.number == 0)
            s.mode &= ~PMODE_ALT_COLOR;
        else if (s.rotated)
            s.reject();
        else
            s.illegal();
    } else if (a == 'r' && b == 'v') {
        if (!noNumber || !model->capReverseVideo)
            s.reject();
        else
            s.mode = off ? (s.mode & ~PMODE_REVERSE) : (s.mode | PMODE_REVERSE);
    } else if (a == 't' && (b == 'b' || b == 'p')) {
        const int supported = model->capSubSuperscript & (b == 'b' ? 1 : 2);
        const int bit = b == 'b' ? PMODE_SUBSCRIPT : PMODE_SUPERSCRIPT;
        // Sideways cells have no sub- or superscript.
        if (!noNumber || !supported || s.rotated)
            s.reject();
        else
            s.mode = off ? (s.mode & ~bit) : (s.mode | bit);
    } else if (a == '-' && b == '-') {
        if (off) {
            s.reject();
        } else if (q.number >= 1 && q.number <= 4) {
            s.widthScale = (q.number == 2 || q.number == 4) ? 2 : 1;
            s.heightScale = (q.number == 3 || q.number == 4) ? 2 : 1;
            s.mode = PMODE_SetWidth(PMODE_SetHeight(s.mode, s.heightScale), s.widthScale);
        } else if (s.rotated) {
            s.reject();
        } else {
            s.illegal();
        }
    } else if (a == 'h' || a == 'v') {
        if (off) {
            s.reject();
            return;
        }
        int limit = a == 'h' ? model->maxWidthScale : model->maxHeightScale;
        if (limit < 1)
            limit = 1;
        int scale = noNumber ? 1 : q.number;
        if (!noNumber && (q.number == 0 || q.number > limit))
            s.illegal();
        if (scale < 1)
            scale = 1;
        if (scale > limit)
            scale = limit;
        if (a == 'h')
            s.widthScale = scale;
        else
            s.heightScale = scale;
        s.mode = PMODE_SetWidth(PMODE_SetHeight(s.mode, s.heightScale), s.widthScale);
    } else {
        s.reject();
    }
}

const MClassRef<MPrinterBitmap>* MData::storedBitmap(ParseState& s, const Sequence& q, int& number)
{
    const long long n = static_cast<long long>(q.number) - 1;
    if (n < 0 || n >= OposPrinter::StoredBitmapCount || q.first != '-') {
        s.reject();
        return nullptr;
    }
    number = static_cast<int>(n);
    return &printer->images().bitmap(number);
}

void MData::doBitmap(ParseState& s, const Sequence& q)
{
    int number = 0;
    const MClassRef<MPrinterBitmap>* stored = storedBitmap(s, q, number);
    if (!stored || stored->NotSet())
        return;
    const MClassRef<MPrinterBitmap>& slot = *stored;
    PrintData& record = *s.record;
    if (s.output->notEmpty()) {
        record.data.push_back(s.output);
        s.output = new MByteBuffer();
    }
    PrintData::appendPlaceholder(*s.output, static_cast<int>(record.bitmaps.size()), number);
    record.data.push_back(s.output);
    s.output = new MByteBuffer();
    record.bitmaps.push_back(slot);
}

void MData::doEmbedded(ParseState& s, const Sequence& q)
{
    if (q.number < 1 || q.first != '-') {
        s.reject();
        return;
    }
    const int remaining = s.length - s.index - 1;
    if (tracer.IsSet())
        tracer->TraceF(kMethod, L"maxData = %d,indexEnd = %d,indexData = %d,number = %d", remaining, s.length,
                       s.index, q.number);
    if (q.number > remaining) {
        s.reject();
        s.index = s.length - 1;
        return;
    }
    if (tracer.IsSet())
        tracer->TraceF(kMethod, L" Number smaller than remaining data");
    int flags = 0;
    int consumed = 0;
    S_2ST_ESC esc;
    const int r = parseData2ST(*s.data, *s.output, q.number, flags, s.index, esc, consumed);
    if (r == PMODE_2ST)
        s.mode |= PMODE_2ST;
    else
        s.mode &= ~PMODE_2ST;
    if (s.mode != printer->printMode().currentPrintMode())
        emitMode(s);
    s.index += consumed;
}

int MData::parseData2ST(MByteBuffer& data, MByteBuffer&, int count, int& flags, int index, S_2ST_ESC&,
                        int& consumed)
{
    consumed = 0;
    model2ST = dynamic_cast<Model2ST*>(model);
    if (!model2ST)
        return 0;
    flags = 0;
    if (tracer.IsSet())
        tracer->TraceF(kMethod2ST, L"begin number = %d", count);
    static const unsigned char marker[6] = {0x1B, '[', '2', 's', 't', ';'};
    const unsigned char* b = data.getConstBuffer();
    const int start = index + 1;
    const int remaining = data.length() - start;
    int chunkStart = 0;
    while (chunkStart < count) {
        int matches = 0;
        int stop = remaining;
        for (int pos = chunkStart; pos < remaining; ++pos) {
            bool match = pos + 6 <= remaining;
            for (int k = 0; match && k < 6; ++k)
                match = toLower(b[start + pos + k]) == marker[k];
            if (match && ++matches == 2) {
                stop = pos;
                break;
            }
        }
        if (stop > count)
            stop = count;
        if (stop <= chunkStart)
            stop = count;
        if (tracer.IsSet())
            tracer->TraceF(kMethod2ST, L"in loop iEveryLoop = %d number = %d", chunkStart, count);
        std::wstring chunk;
        for (int k = chunkStart; k < stop; ++k)
            chunk.push_back(static_cast<wchar_t>(b[start + k]));
        chunkStart = stop;
    }
    return PMODE_2ST;
}

void MData::feedDotsOnly(MByteBuffer& out, long long dots)
{
    while (dots > 0) {
        const int n = dots > 255 ? 255 : static_cast<int>(dots);
        model->addPrintData(&out, PDO_FEED_DOTS, n, nullptr);
        dots -= n;
    }
}

void MData::feedLines(MByteBuffer& out, long long lines)
{
    // One command carries at most 255 lines.
    while (lines > 0) {
        const int n = lines > 255 ? 255 : static_cast<int>(lines);
        model->addPrintData(&out, PDO_FEED_LINES, n, nullptr);
        lines -= n;
    }
}

void MData::feedDots(MByteBuffer& out, long long distance)
{
    const int spacing = printer->printMode().lineSpacingDots();
    if (distance <= 0)
        return;
    if (spacing <= 0) {
        feedDotsOnly(out, distance);
        return;
    }
    const long long lines = distance / spacing;
    const long long rest = distance % spacing;
    if (rest == 0) {
        feedLines(out, lines);
    } else if (distance <= 255) {
        feedDotsOnly(out, distance);
    } else {
        feedLines(out, lines);
        feedDotsOnly(out, rest);
    }
}

void MData::doFeed(ParseState& s, const Sequence& q, bool endedLine)
{
    if (q.second != '-' || (q.first != 'l' && q.first != 'u')) {
        s.reject();
        return;
    }
    long long n = q.number < 1 ? 1 : q.number;
    long long distance = 0;
    if (q.first == 'l') {
        // The line end this sequence made already fed one line.
        if (endedLine)
            --n;
        distance = n * printer->printMode().lineSpacingDots();
    } else {
        distance = printer->properties().mmConvert(static_cast<int>(n), model->unitsToDotsV);
    }
    if (distance <= 0)
        return;
    if (distance > model->maxFeedDots)
        distance = model->maxFeedDots;
    feedDots(*s.output, distance);
}

void MData::doCut(ParseState& s, const Sequence& q)
{
    const bool form = q.second == '-' && (q.first == '-' || q.first == 'f' || q.first == 's');
    if (!form) {
        s.reject();
        return;
    }
    if (!model->capRecPapercut && s.strict) {
        s.reject();
        return;
    }
    int percent = q.number == -1 ? 100 : q.number;
    if (percent > 100) {
        if (s.strict) {
            s.illegal();
            return;
        }
        percent = 100;
    }
    if (printer->config().cutFormat() == 1)
        percent = 50;
    else if (printer->config().cutFormat() == 3)
        percent = 100;
    MByteBuffer& out = *s.output;
    if (q.first != '-')
        feedLines(out, printer->properties().recLinesToPaperCut());
    model->addPrintData(&out, PDO_CUT, percent, nullptr);
    if (q.first == 's') {
        if (model->capRecStamp)
            model->addPrintData(&out, PDO_STAMP, 0, nullptr);
        else
            s.reject();
    }
}

bool MData::takeBarcodeBlock(ParseState& s, const Sequence& q, MByteBuffer& block)
{
    if (q.number < 1 || q.first != '-') {
        s.reject();
        return false;
    }
    const int remaining = s.length - s.index - 1;
    if (q.number > remaining) {
        s.reject();
        s.index = s.length - 1;
        return false;
    }
    block = MByteBuffer(s.data->getConstBuffer() + s.index + 1, q.number);
    s.index += q.number;
    return true;
}

bool MData::readBarcode(ParseState& s, const MByteBuffer& block, BarCodeEscape& barcode, int& height, int& width,
                        MByteBuffer& commands)
{
    // The sideways page carries the alignment: built left-aligned there.
    if (barcode.read(block.getConstBuffer(), block.length()) &&
        buildBarcode(barcode, s.rotated ? -1 : barcode.alignment, height, width, commands))
        return true;
    s.reject();
    return false;
}

bool MData::buildBarcode(const BarCodeEscape& barcode, int alignment, int& height, int& width,
                         MByteBuffer& commands)
{
    height = barcode.height;
    width = barcode.width;
    // The barcode's failure belongs to this parse, not to the method's
    // result codes.
    const int savedCode = printer->ResultCode;
    const int savedExtended = printer->ResultCodeExtended;
    const int ok = printer->parseBarCode(barcode.symbology, height, width, alignment, barcode.textPosition,
                                         barcode.data, commands);
    printer->ResultCode = savedCode;
    printer->ResultCodeExtended = savedExtended;
    return ok != 0;
}

void MData::doBarcode(ParseState& s, const Sequence& q)
{
    MByteBuffer block;
    if (!takeBarcodeBlock(s, q, block))
        return;
    if (printer->printMode().upsideDown() && !(printer->printMode().rotation() & PrintModeState::RotateBarcodes)) {
        s.reject();
        return;
    }
    BarCodeEscape barcode;
    int height = 0;
    int width = 0;
    MByteBuffer commands;
    if (readBarcode(s, block, barcode, height, width, commands))
        s.output->append(commands);
}

void MData::doLogo(ParseState& s, const Sequence& q)
{
    if (q.number != -1 || q.second != '-') {
        s.reject();
        return;
    }
    if (q.first == 's') {
        if (model->capRecStamp)
            model->addPrintData(s.output.ptr(), PDO_STAMP, 0, nullptr);
        else
            s.reject();
        return;
    }
    if (q.first != 't' && q.first != 'b') {
        s.reject();
        return;
    }
    if (s.logoExpansions >= MaxLogoExpansions) {
        s.reject();
        return;
    }
    ++s.logoExpansions;
    MBufClassRef<MByteBuffer> logo = printer->convertData(q.first == 't' ? printer->images().topLogo() : printer->images().bottomLogo());
    MByteBuffer joined(logo.ref());
    joined.append(*s.data, s.index + 1, s.length - s.index - 1);
    *s.data = std::move(joined);
    s.length = s.data->length();
    // The pass's advance brings the index to the first byte of the logo.
    s.index = -1;
}
