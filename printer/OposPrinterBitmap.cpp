// SetBitmap, PrintBitmap and PrintMemoryBitmap, and the road they share:
// the picture halftoned by the halftoning library, loaded for this one
// bitmap, then built for the first bit-image family of the model that fits.
#include "OposPrinter.h"

#include <cerrno>
#include <vector>

#include "HalftoneLibrary.h"
#include "HalftonedImage.h"
#include "MDib.h"
#include "MPaths.h"
#include "MString.h"
#include "MTrace.h"
#include "ModelInfo.h"
#include "PBIData.h"

using mutil::MClassRef;
using mutil::MOposException;

namespace {

// Print data of a bitmap request: the placeholder of bitmap 0.
const unsigned char kPlaceholder[6] = {0x00, 0x42, 0x4D, 0x00, 0x00, 0x00};

// Puts the rotation state back however the build ends; a request printed
// without rotation makes the next output send the rotation settings again.
class RotationRestore {
public:
    RotationRestore(PrintModeState& state, bool markSettings)
        : m_state(state), m_upsideDown(state.upsideDown()), m_sideways(state.sideways()),
          m_markSettings(markSettings)
    {
    }
    ~RotationRestore()
    {
        m_state.setUpsideDown(m_upsideDown);
        m_state.setSideways(m_sideways);
        if (m_markSettings && (m_upsideDown || m_sideways))
            m_state.setSettingsDirty(1);
    }
    RotationRestore(const RotationRestore&) = delete;
    RotationRestore& operator=(const RotationRestore&) = delete;

    bool sideways() const { return m_sideways != 0; }

private:
    PrintModeState& m_state;
    int m_upsideDown;
    int m_sideways;
    bool m_markSettings;
};

} // namespace

long OposPrinter::SetBitmap(long bitmapNumber, long station, wchar_t* fileName, long width, long alignment,
                            long* result)
{
    static const wchar_t* const M = L"Printer.SetBitmap";
    std::wstring name;
    mutil::MBstrToStr(fileName, name, 0);
    if (mutil::MTrace* t = tracer.ptr())
        t->TraceA(M, L"+BitmapNumber %ld, Station %ld, FileName <%ls>, Width %ld, Alignment %ld", bitmapNumber,
                  station, name.c_str(), width, alignment);
    return runMethod(M, result, 11, station, true, [&] {
        if (bitmapNumber < 1 || bitmapNumber > StoredBitmapCount)
            throw new MOposException(106, "Invalid BitmapNumber.");
        if (alignment < -3)
            throw new MOposException(106, "Invalid Alignment.");
        const long widthDots = width > 0 ? m_properties.mmConvert(static_cast<int>(width), model()->unitsToDotsH) : width;
        const long alignmentDots =
            alignment > 0 ? m_properties.mmConvert(static_cast<int>(alignment), model()->unitsToDotsH) : alignment;

        // A stored bitmap is built unrotated unless bitmaps rotate too.
        RotationRestore restore(m_printMode, false);
        if ((m_printMode.upsideDown() || m_printMode.sideways()) &&
            !(m_printMode.rotation() & PrintModeState::RotateBitmaps)) {
            m_printMode.setUpsideDown(0);
            m_printMode.setSideways(0);
        }
        MClassRef<MPrinterBitmap> bitmap;
        buildBitmap(bitmap, bitmapNumber, name, widthDots, alignmentDots, nullptr);
        bitmap->Stored = 1;
        // Requests that hold the old bitmap keep it until they are done.
        m_images.storeBitmap(static_cast<int>(bitmapNumber - 1), bitmap);
    });
}

long OposPrinter::PrintBitmap(long station, wchar_t* fileName, long width, long alignment, long* result)
{
    static const wchar_t* const M = L"Printer.PrintBitmap";
    std::wstring name;
    mutil::MBstrToStr(fileName, name, 0);
    if (mutil::MTrace* t = tracer.ptr())
        t->TraceA(M, L"+Station %ld, FileName <%ls>, Width %ld, Alignment %ld", station, name.c_str(), width,
                  alignment);
    return runMethod(M, result, 12, station, true, [&] { buildAndPrintBitmap(name, width, alignment, nullptr); });
}

long OposPrinter::PrintMemoryBitmap(long station, wchar_t* data, long type, long width, long alignment, long count,
                                    long* result)
{
    static const wchar_t* const M = L"Printer.PrintMemoryBitmap";
    // A negative count would read the host's text to its first 0.
    std::wstring bytes;
    mutil::MBstrToStr_Len(data, bytes, count < 0 ? 0 : count, BinaryConversion);
    if (mutil::MTrace* t = tracer.ptr())
        t->TraceA(M, L"+Station %ld, Bytes %d, Width %ld, Alignment %ld", station, static_cast<int>(bytes.size()),
                  width, alignment);
    return runMethod(M, result, 12, station, true, [&] {
        if (type != 1)
            throw new MOposException(114, 207, "Invalid Type - must be PTR_BMT_BMP");
        MDib image;
        MDib::LoadStatus status;
        if (!image.Load(bytes, status)) {
            if (status == MDib::NotBmp)
                throw new MOposException(114, 207, "Bad bitmap format");
            throw new MOposException(114, 207, "Not Found bitmap data");
        }
        bytes.clear();
        std::wstring noName;
        buildAndPrintBitmap(noName, width, alignment, &image);
    });
}

void OposPrinter::buildAndPrintBitmap(std::wstring& name, long width, long alignment, MDib* image)
{
    if ((m_printMode.upsideDown() || m_printMode.sideways()) &&
        !(m_printMode.rotation() & PrintModeState::RotateBitmaps))
        throw new MOposException(106, "In RotatePrint and bitmap rotation not selected");
    if (alignment < -3)
        throw new MOposException(106, "Invalid Alignment.");
    if (width > 0)
        width = m_properties.mmConvert(static_cast<int>(width), model()->unitsToDotsH);
    if (alignment > 0)
        alignment = m_properties.mmConvert(static_cast<int>(alignment), model()->unitsToDotsH);

    RotationRestore restore(m_printMode, true);
    MClassRef<MPrinterBitmap> bitmap;
    buildBitmap(bitmap, 0, name, width, alignment, image);

    // The picture is turned already: settings made for this request carry
    // no rotation.
    m_printMode.setUpsideDown(0);
    m_printMode.setSideways(0);
    MClassRef<PrintData> request(new PrintData());
    request->data.push_back(new mutil::MByteBuffer(kPlaceholder, sizeof kPlaceholder));
    request->bitmaps.push_back(bitmap);
    bitmap.Release();
    if (restore.sideways())
        m_sideways.addBitmap(request);
    else
        printOrEnqueue(m_properties.asyncMode(), request.ptr());
}

void OposPrinter::buildBitmap(MClassRef<MPrinterBitmap>& bitmap, long station, std::wstring& name, long width,
                              long alignment, MDib* image)
{
    static const wchar_t* const M = L"Printer.buildBitmap";
    mutil::MTrace* t = tracer.ptr();
    if (t)
        t->TraceF(M, L"+File %ls, Width %ld, Alignment %ld", name.c_str(), width, alignment);
    // No name and no picture: nothing to halftone.
    if (name.empty() && !image)
        throw new MOposException(106, "Failed to Get BmpFile Size");

    const std::string path = mutil::MPaths::get(mutil::MPaths::HalftoneLibrary);
    if (t)
        t->TraceF(M, L"  Loading DLL <%s>", path.c_str());
    // Unloaded when the build ends, whatever the outcome.
    HalftoneLibrary library(path);
    if (!library.loaded()) {
        if (t)
            t->TraceF(M, L"-Failed load - GetLastError=%d (%s)", errno, library.error().c_str());
        throw new MOposException(106, "Failed to load %s", path.c_str());
    }

    HalftonedImage::Settings settings;
    settings.method = m_config.halftoneMethod();
    settings.contrast = m_config.halftoneContrast();
    settings.brightness = m_config.halftoneBrightness();
    settings.threshold = m_config.halftoneThreshold();
    HalftonedImage halftoned(t, settings);
    if (name.empty())
        halftoned.fromImage(library, *image);
    else
        halftoned.fromFile(library, name);

    std::vector<const PBIData*> families;
    model()->getPBIArray(families, static_cast<int>(station), m_config.bitmapHighDensity());
    for (const PBIData* family : families) {
        bitmap = new MPrinterBitmap(this, family);
        bitmap->Stored = 0;
        if (bitmap->buildBitmap(halftoned.data(), halftoned.length(), static_cast<int>(width),
                                static_cast<int>(alignment), image) == 1) {
            if (t)
                t->TraceF(M, L"-");
            return;
        }
    }
    throw new MOposException(106, "Failed to find a usable bitmap type");
}
