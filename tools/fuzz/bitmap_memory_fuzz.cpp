// A BMP image from memory made into the printer's bytes, as PrintMemoryBitmap
// does it: loaded into an MDib, halftoned by the halftoning library that the
// build makes, built for the model's bit-image families and put together as
// output sends it.
//
// First byte: bits 0-1 the halftoning method; bit 2 contrast and
// brightness; bit 3 the width (one dot per pixel, or the second byte x 2 + 1
// dots); bits 4-5 the alignment (left, centre, right, or the second byte in
// dots); bit 6 upside-down printing; bit 7 the kiosk model instead of the
// receipt model. Second byte: as the first says. The rest is the image.

#include <dlfcn.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "MDib.h"
#include "MException.h"
#include "MOposException.h"
#include "MPaths.h"
#include "MPrinterBitmap.h"
#include "ModelInfo.h"
#include "ModelRegistry.h"
#include "OposPrinter.h"
#include "PBIData.h"

namespace {

OposPrinter* g_printers[2];
std::string* g_folder;

void removeFolder()
{
    if (g_folder)
        fuzz::removeTree(*g_folder);
}

OposPrinter* claimedPrinter(const wchar_t* model)
{
    OposPrinter* p = new OposPrinter();
    p->config().setModel(g_Models.find(model)->second);
    p->InitProperties();
    // As an open and a claim leave it.
    p->printMode().setLineWidthDots(p->model()->dotsPerLine);
    p->config().setBitmapHighDensity(1);
    p->config().setHalftoneThreshold(128);
    return p;
}

// The records of a built bitmap are what its family's commands announce,
// and they go out as output sends them.
void checkBuilt(const MPrinterBitmap& b)
{
    const PBIData* f = b.Family;
    FUZZ_CHECK(f != nullptr, "a family");
    FUZZ_CHECK(b.FlashNumber == -1, "carried by its own rows");
    FUZZ_CHECK(!b.PrintRows.empty(), "rows");
    FUZZ_CHECK(b.BitsWide > 0 && b.BitsWide <= f->maxWidth, "width within the family");
    mutil::MBufClassRef<mutil::MByteBuffer> out(new mutil::MByteBuffer());
    for (size_t i = 0; i < b.PrintRows.size(); ++i) {
        const mutil::MByteBuffer& row = b.PrintRows[i].ref();
        FUZZ_CHECK(row.length() == b.SizePerRow + 5, "row record length");
        if (b.isBand()) {
            FUZZ_CHECK(row.get(0) + 256 * row.get(1) == static_cast<int>(i & 0xFFFF), "band index");
            FUZZ_CHECK(row.get(4) >= 1 && row.get(4) <= b.DotsPerRow, "band rows");
            FUZZ_CHECK(f->lineFn(out, f->mode, b.BitsWide, row.get(4)) == b.SizePerRow, "band size");
            out->append(row.getConstBuffer(), 5, b.SizePerRow);
            f->printFn(out, f->mode, b.BitsWide, row.get(4));
        } else {
            FUZZ_CHECK(b.PrintRows.size() == 1, "one record");
            FUZZ_CHECK(f->lineFn(out, f->mode, b.BitsWide, b.DotsPerRow) == b.SizePerRow, "image size");
            out->append(row.getConstBuffer(), 5, b.SizePerRow);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    g_folder = new std::string(fuzz::makeTempFolder("upos-fuzz-bitmap"));
    mutil::MPaths::set(mutil::MPaths::SystemFolder, *g_folder + "/");
    const std::string library = std::string(UPOS_FUZZ_LIB_DIR) + "/libTarvash.so";
    mutil::MPaths::set(mutil::MPaths::HalftoneLibrary, library);
    // Held open for the whole run: the build loads and unloads it for every
    // bitmap, and the fuzzer reads its coverage counters after each input.
    if (!dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL))
        FUZZ_CHECK(false, "halftoning library not found");
    atexit(removeFolder);
    ModelInitialization();
    g_printers[0] = claimedPrinter(L"OLM-Orvel");
    g_printers[1] = claimedPrinter(L"WY-Vimba");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    const unsigned sel = data[0];
    const unsigned arg = data[1];
    OposPrinter& p = *g_printers[sel >> 7];
    p.config().setHalftoneMethod(static_cast<int>(sel & 3));
    p.config().setHalftoneContrast((sel & 4) ? 80 : 0);
    p.config().setHalftoneBrightness((sel & 4) ? -40 : 0);
    const int width = (sel & 8) ? static_cast<int>(arg) * 2 + 1 : -11;
    const int alignments[4] = {-1, -2, -3, static_cast<int>(arg)};
    const int alignment = alignments[(sel >> 4) & 3];
    p.printMode().setUpsideDown((sel >> 6) & 1);
    p.printMode().setRotation(p.printMode().upsideDown() ? 0x2103 : 0);

    MDib image;
    MDib::LoadStatus status;
    if (!image.Load(data + 2, static_cast<int>(size - 2), status))
        return 0;
    std::wstring noName;
    mutil::MClassRef<MPrinterBitmap> bitmap;
    try {
        p.buildBitmap(bitmap, 0, noName, width, alignment, &image);
    } catch (mutil::MOposException* e) {
        const int rc = e->GetErrorCode();
        // Refusals of the picture or its placement, never an internal error.
        FUZZ_CHECK(rc == 106 || rc == 114 || rc == 109, "refusal code");
        delete e;
        return 0;
    } catch (mutil::MException* e) {
        delete e;
        FUZZ_CHECK(false, "library exception");
    }
    FUZZ_CHECK(bitmap.IsSet(), "a bitmap when nothing failed");
    checkBuilt(bitmap.ref());
    return 0;
}
