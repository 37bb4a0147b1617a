// RotatePrint and sideways printing: the rotation state, the collected
// sideways output laid out in the printer's page mode, and ValidateData.
#include "OposPrinter.h"

#include <algorithm>

#include "MData.h"
#include "MString.h"
#include "MTrace.h"
#include "ModelBitmap.h"
#include "ModelInfo.h"
#include "RotatedPrintData.h"
#include "TLevel.h"

using mutil::MBufClassRef;
using mutil::MByteBuffer;
using mutil::MClassRef;
using mutil::MException;
using mutil::MOposException;

namespace {

// Page directions: the text runs down the paper, or up it.
const int kDirectionRight = 0x33;
const int kDirectionLeft = 0x31;

// A page buffer that grows past this goes out as a buffer of its own.
const int kPageChunkBytes = 0xBFF;

const wchar_t* rotationName(long kind)
{
    switch (kind) {
    case PrintModeState::RotateRight90: return L"R90";
    case PrintModeState::RotateLeft90: return L"L90";
    case PrintModeState::Rotate180: return L"180";
    default: return L"0";
    }
}

} // namespace

long OposPrinter::RotatePrint(long station, long value, long* result)
{
    static const wchar_t* const M = L"Printer.RotatePrint";
    if (mutil::MTrace* t = tracer.ptr())
        t->TraceA(M, L"+Station %d, Rotation 0x%X", static_cast<int>(station), static_cast<unsigned int>(value));
    return runMethod(M, result, 12, station, true, [&] { rotate(value); });
}

void OposPrinter::rotate(long value)
{
    static const wchar_t* const M = L"Printer.RotatePrint";
    mutil::MTrace* t = tracer.ptr();
    const long kind = value & ~(PrintModeState::RotateBarcodes | PrintModeState::RotateBitmaps);
    const wchar_t* name = rotationName(kind);
    if ((value & PrintModeState::RotateBarcodes) && model()->recBarCodeRotationList.find(name) == std::wstring::npos)
        throw new MOposException(106, "RotatePrint barcode rotation %ls is not supported", name);
    if ((value & PrintModeState::RotateBitmaps) && model()->recBitmapRotationList.find(name) == std::wstring::npos)
        throw new MOposException(106, "RotatePrint bitmap rotation %ls is not supported", name);

    const bool right = m_printMode.sideways() && !m_printMode.upsideDown();
    const bool left = m_printMode.sideways() && m_printMode.upsideDown();
    const bool turned = !m_printMode.sideways() && m_printMode.upsideDown();
    switch (kind) {
    case PrintModeState::RotateNormal:
        if (!m_printMode.sideways() && !m_printMode.upsideDown()) {
            if (t)
                t->TraceN(M, L" No rotation in progress - ignoring");
        } else {
            endRotation();
        }
        break;
    case PrintModeState::RotateRight90:
    case PrintModeState::RotateLeft90: {
        const bool toRight = kind == PrintModeState::RotateRight90;
        const wchar_t* label = toRight ? L"Right90" : L"Left90";
        if (toRight ? right : left) {
            if (t)
                t->TraceN(M, L" %ls continuing", label);
            break;
        }
        if (!(toRight ? model()->capRecRight90 : model()->capRecLeft90))
            throw new MOposException(106, "%ls: Not suported!", label);
        if (toRight ? left : right)
            throw new MOposException(106, toRight ? "Right90: Cannot switch from Left90!"
                                                  : "Left90: Cannot switch from Right90!");
        // Each sideways page starts empty.
        m_sideways.begin();
        m_printMode.setUpsideDown(toRight ? 0 : 1);
        m_printMode.setSideways(1);
        m_printMode.setSettingsDirty(1);
        if (t)
            t->TraceN(M, L" %ls is on", label);
        break;
    }
    case PrintModeState::Rotate180:
        if (turned) {
            if (t)
                t->TraceN(M, L" Rotate180 continuing");
            break;
        }
        if (!model()->capRecRotate180)
            throw new MOposException(106, "Rotate180: Not suported!");
        if (m_printMode.sideways())
            throw new MOposException(106, "Rotate180: Cannot switch from Left90 or Right90!");
        m_printMode.setUpsideDown(1);
        m_printMode.setSettingsDirty(1);
        if (t)
            t->TraceN(M, L" Rotate180 is on");
        break;
    default:
        throw new MOposException(106, "Invalid or unsupported rotation");
    }
    m_printMode.setRotation(static_cast<int>(value));
    // Barcodes go into the sideways output only while the rotation in
    // force asked for them, so that the layout does not drop them.
    m_printMode.setRotateBarcodes(m_printMode.sideways() && (value & PrintModeState::RotateBarcodes) ? 1 : 0);
}

void OposPrinter::endRotation()
{
    static const wchar_t* const M = L"Printer.RotatePrint";
    mutil::MTrace* t = tracer.ptr();
    // Whatever the printing throws, the state is back to normal before the
    // failure is reported.
    MException* held = nullptr;
    if (m_printMode.sideways()) {
        try {
            printRotatedData();
        } catch (MException* e) {
            held = e;
        } catch (std::exception& e) {
            held = new MOposException(104, 0, "Sideways printing failed: %s", e.what());
        } catch (...) {
            held = new MOposException(104, 0, "Sideways printing failed");
        }
    }
    m_printMode.setSideways(0);
    m_sideways.clear();
    if (t)
        t->TraceN(M, L" Rotated printing is off");
    m_printMode.setUpsideDown(0);
    m_printMode.setSettingsDirty(1);
    if (held)
        throw held;
}

void OposPrinter::parseRotatedData(bool strict, MByteBuffer& data, RotatedPrintData& record)
{
    throwParseResult(MData(this).parseRotatedData(strict, data, record));
}

void OposPrinter::parseRDELHelper(RotatedPrintLine& line, MByteBuffer& column)
{
    const unsigned char* b = column.getConstBuffer();
    const int n = column.length();
    for (int i = 0; i + 5 <= n; i += 5) {
        const unsigned int word = static_cast<unsigned int>(b[i + 1]) | (static_cast<unsigned int>(b[i + 2]) << 8) |
                                  (static_cast<unsigned int>(b[i + 3]) << 16) |
                                  (static_cast<unsigned int>(b[i + 4]) << 24);
        const int mode = static_cast<int>(word);
        line.chars.emplace_back(mode, b[i]);
        for (int extra = PMODE_GetWidth(mode) - 1; extra > 0; --extra)
            line.chars.emplace_back(RotatedPrintChar::FillerMode, 0);
        line.maxHeight = std::max(line.maxHeight, PMODE_GetHeight(mode));
    }
    column.clear();
}

void OposPrinter::printRotatedData()
{
    static const wchar_t* const M = L"Printer.printRotatedData";
    mutil::MTrace* t = tracer.ptr();
    if (t)
        t->TraceN(M, L" Printing data rotated 90 %ls", m_printMode.upsideDown() ? L"left" : L"right");

    RotatedPrintData page;
    MByteBuffer* collected = m_sideways.data();
    if (collected && collected->notEmpty())
        parseRotatedData(false, *collected, page);
    if (!page.lines.empty() || !page.barcodes.empty()) {
        const int W = page.sidewaysMaxChars;
        const RotatedPrintChar blank(m_printMode.basePrintMode(), ' ');
        // The area must reach the last cell the aligned columns occupy, or
        // the printer wraps what lies beyond it.
        int longest = 0;
        for (auto it = page.lines.rbegin(); it != page.lines.rend(); ++it) {
            const int n = static_cast<int>((*it)->chars.size());
            const int used = (*it)->alignColumns(W, blank);
            longest = std::max(longest, std::max(n, used));
        }

        MClassRef<PrintData> request(new PrintData());
        // Its own settings: the page needs no printer settings.
        request->settings = page.baseMode;
        MBufClassRef<MByteBuffer> out(new MByteBuffer());
        if (page.baseMode.IsSet())
            out->append(page.baseMode.ref());
        const double factor = model()->pageWidthFactor;
        const int pageWidth = static_cast<int>(model()->dotsPerLine * factor);
        const int area = std::max(m_printMode.charWidthDots() * std::min(longest, W), page.maxBarcodeWidth);
        model()->addPageModeControl(out.ptr(), PMC_ENTER_PAGE_MODE, 0, 0);
        model()->addPageModeControl(out.ptr(), PMC_SET_PRINT_AREA, area, 0);
        model()->addPageModeControl(out.ptr(), PMC_SET_DIRECTION, m_printMode.upsideDown() ? kDirectionLeft : kDirectionRight, 0);

        const int lineCount = static_cast<int>(page.lines.size());
        const int barcodeCount = static_cast<int>(page.barcodes.size());
        int y = 0;
        int lineNo = 0;
        int barcodeNo = 0;
        while (lineNo < lineCount || barcodeNo < barcodeCount) {
            if (barcodeNo < barcodeCount && page.barcodes[barcodeNo]->lineIndex <= lineNo) {
                const RotatedPrintBarcode& bc = page.barcodes[barcodeNo].ref();
                if (barcodeCount == 1 && lineCount == 0)
                    y = static_cast<int>((model()->dotsPerLine + bc.height * factor) / 2);
                else
                    y += model()->rotatedGapDots + static_cast<int>(bc.height * factor);
                if (y >= pageWidth) {
                    if (t)
                        t->TraceN(M, L"   Not enough room for barcodes %d-%d or lines %d-%d; ignoring",
                                  barcodeNo + 1, barcodeCount, lineNo + 1, lineCount);
                    break;
                }
                int offset = 0;
                if (bc.alignment != -1) {
                    const int room = area - bc.width;
                    if (room > 0)
                        offset = bc.alignment == -2 ? room / 2 : room;
                }
                if (bc.textPosition == -12)
                    y += model()->hriTextHeightDots;
                model()->addPageModeControl(out.ptr(), PMC_SET_POSITION, offset, y);
                if (bc.textPosition == -13)
                    y += model()->hriTextHeightDots;
                y += model()->rotatedGapDots + m_printMode.spacingFeedDots();
                out->append(bc.commands);
                ++barcodeNo;
                continue;
            }
            const RotatedPrintLine& line = page.lines[lineNo].ref();
            y += m_printMode.lineSpacingDots() * line.maxHeight;
            if (y >= pageWidth) {
                if (t)
                    t->TraceN(M, L"   Not enough room for lines %d-%d or barcodes %d-%d; ignoring", lineNo + 1,
                              lineCount, barcodeNo + 1, barcodeCount);
                break;
            }
            model()->addPageModeControl(out.ptr(), PMC_SET_POSITION, 0, y);
            int last = std::min(W, static_cast<int>(line.chars.size())) - 1;
            while (last >= 0 && line.chars[last].isBlank(m_printMode.basePrintMode()))
                --last;
            m_printMode.setCurrentPrintMode(m_printMode.basePrintMode());
            for (int i = 0; i <= last; ++i) {
                const RotatedPrintChar& cell = line.chars[i];
                if (cell.isFiller())
                    continue;
                if (cell.mode != m_printMode.currentPrintMode())
                    appendPrintModeChange(out.ref(), cell.mode);
                out->append(cell.ch);
            }
            if (m_printMode.currentPrintMode() != m_printMode.basePrintMode())
                appendPrintModeChange(out.ref(), m_printMode.basePrintMode());
            if (out->length() > kPageChunkBytes) {
                request->data.push_back(out);
                out = new MByteBuffer();
            }
            ++lineNo;
        }
        page.lines.clear();
        page.barcodes.clear();
        model()->addPageModeControl(out.ptr(), PMC_PRINT_PAGE, 0, 0);
        request->data.push_back(out);
        printOrEnqueue(m_properties.asyncMode(), request.ptr());
    }

    MClassRef<PrintData> bitmap;
    while (m_sideways.takeBitmap(bitmap)) {
        printOrEnqueue(m_properties.asyncMode(), bitmap.ptr());
    }
}

void OposPrinter::appendPrintModeChange(MByteBuffer& out, int mode)
{
    const int previous = m_printMode.currentPrintMode();
    m_printMode.setCurrentPrintMode(mode);
    // The model's mode command only ever turns the second colour on.
    if ((previous & PMODE_ALT_COLOR) && !(mode & PMODE_ALT_COLOR)) {
        const unsigned char off[3] = {0x1B, 0x72, 0x00};
        out.append(off, 3);
    }
    out.append(getPrintMode().ref());
}

long OposPrinter::ValidateData(long station, wchar_t* data, long length, long* result)
{
    static const wchar_t* const M = L"Printer.ValidateData";
    std::wstring text;
    if (length >= 0)
        mutil::MBstrToStr_Len(data, text, length, BinaryConversion);
    return runMethod(M, result, 11, station, false, [&] {
        if (length < 0)
            throw new MOposException(106, 0, "Illegal data length");
        MBufClassRef<MByteBuffer> converted = convertData(text);
        if (mutil::MTrace* t = tracer.ptr())
            t->TraceAndDump2(M, mutil::TLevel::API, converted.ref(), converted->length(),
                             L"+Station %ld, Data %d chars -> ", station, static_cast<int>(text.size()));
        // Parsed as it would print, into scratch records: nothing is queued.
        if (m_printMode.sideways()) {
            RotatedPrintData scratch;
            parseRotatedData(true, converted.ref(), scratch);
        } else {
            PrintData scratch;
            parseData(true, converted.ref(), scratch);
        }
    });
}
