// PrintBarCode: one barcode printed normally, upside down, into the
// sideways output, or sideways on its own.
#include "OposPrinter.h"

#include <climits>

#include "BarCodeEscape.h"
#include "MString.h"
#include "MTrace.h"
#include "TLevel.h"

using mutil::MBufClassRef;
using mutil::MByteBuffer;
using mutil::MClassRef;
using mutil::MOposException;

namespace {

// Host values beyond an int are out of every range the model accepts.
int clampToInt(long v)
{
    if (v > INT_MAX)
        return INT_MAX;
    if (v < INT_MIN)
        return INT_MIN;
    return static_cast<int>(v);
}

// Puts the service's upsideDown back when the scope ends, also by
// exception; with resend, the next output sends the printer settings again.
class UpsideDownScope {
public:
    UpsideDownScope(PrintModeState& state, bool resend) : m_state(state), m_saved(state.upsideDown()), m_resend(resend)
    {
    }
    ~UpsideDownScope()
    {
        m_state.setUpsideDown(m_saved);
        if (m_resend)
            m_state.setSettingsDirty(1);
    }
    UpsideDownScope(const UpsideDownScope&) = delete;
    UpsideDownScope& operator=(const UpsideDownScope&) = delete;

private:
    PrintModeState& m_state;
    int m_saved;
    bool m_resend;
};

} // namespace

long OposPrinter::PrintBarCode(long station, wchar_t* data, long symbology, long height, long width, long alignment,
                               long textPosition, long length, long* result)
{
    static const wchar_t* const M = L"Printer.PrintBarCode";
    std::wstring text;
    if (length >= 0)
        mutil::MBstrToStr_Len(data, text, length, BinaryConversion);
    return runMethod(M, result, 12, station, false, [&] {
        if (length < 0)
            throw new MOposException(106, 0, "Illegal data length");
        // Barcode data is bytes: no escape character, no code page.
        MByteBuffer bytes;
        for (wchar_t c : text)
            bytes.append(static_cast<unsigned char>(static_cast<unsigned int>(c) & 0xFF));
        if (mutil::MTrace* t = tracer.ptr())
            t->TraceAndDump2(M, mutil::TLevel::API, bytes, bytes.length(),
                             L"+Station %ld, Symbology %ld, Height %ld, Width %ld, Align %ld, TextPos %ld. Data %d "
                             L"chars -> ",
                             station, symbology, height, width, alignment, textPosition, static_cast<int>(text.size()));
        validate2STinTranscation(modelGate());
        printBarCodeNow(station, data, symbology, height, width, alignment, textPosition, length, bytes);
    });
}

void OposPrinter::printBarCodeNow(long station, wchar_t* data, long symbology, long height, long width,
                                  long alignment, long textPosition, long length, const MByteBuffer& bytes)
{
    int dotsHigh = clampToInt(height);
    int dotsWide = clampToInt(width);
    MBufClassRef<MByteBuffer> commands(new MByteBuffer());
    // A refusal has set the result codes.
    if (!parseBarCode(clampToInt(symbology), dotsHigh, dotsWide, clampToInt(alignment), clampToInt(textPosition),
                      bytes, commands.ref()))
        return;

    if (m_printMode.sideways() && m_printMode.rotateBarcodes()) {
        // Built again, turned, when the sideways output is laid out.
        BarCodeEscape sequence;
        sequence.symbology = clampToInt(symbology);
        sequence.height = clampToInt(height);
        sequence.width = clampToInt(width);
        sequence.alignment = clampToInt(alignment);
        sequence.textPosition = clampToInt(textPosition);
        sequence.data = bytes;
        MByteBuffer escape;
        // Beyond the three digits of its count the sequence could not be
        // read back.
        if (!sequence.write(escape))
            throw new MOposException(106, "Illegal data for symbology %d", sequence.symbology);
        m_sideways.append(escape);
        return;
    }

    if (m_properties.rotateSpecial() == PrintModeState::RotateRight90 ||
        m_properties.rotateSpecial() == PrintModeState::RotateLeft90) {
        // One barcode on a sideways page of its own.
        long rc = 0;
        RotatePrint(station, m_properties.rotateSpecial() | PrintModeState::RotateBarcodes, &rc);
        if (rc != 0)
            return;
        long barcodeRc = 0;
        PrintBarCode(station, data, symbology, height, width, alignment, textPosition, length, &barcodeRc);
        const long barcodeExt = ResultCodeExtended;
        RotatePrint(station, PrintModeState::RotateNormal, &rc);
        if (barcodeRc != 0)
            setRC(barcodeRc, barcodeExt);
        return;
    }

    MClassRef<PrintData> request(new PrintData());
    request->data.push_back(commands);
    if (m_printMode.sideways()) {
        // Printed at once, not turned, with settings that carry no
        // upside-down printing.
        UpsideDownScope scope(m_printMode, false);
        m_printMode.setUpsideDown(0);
        printOrEnqueue(m_properties.asyncMode(), request.ptr());
        return;
    }

    const int turned = m_printMode.upsideDown() || m_properties.rotateSpecial() == PrintModeState::Rotate180 ? 1 : 0;
    if (turned == m_printMode.upsideDown()) {
        printOrEnqueue(m_properties.asyncMode(), request.ptr());
        return;
    }
    // The orientation of this request only: its own settings carry it, and
    // the next output sends the restored one.
    UpsideDownScope scope(m_printMode, true);
    m_printMode.setUpsideDown(turned);
    m_printMode.setSettingsDirty(1);
    request->settingsChanged = checkPrinterSettings();
    request->settings = m_printMode.settings();
    printOrEnqueue(m_properties.asyncMode(), request.ptr());
}
