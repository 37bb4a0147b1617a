// The sideways road: the bytes collected while printing turned by 90
// degrees, parsed into lines and barcodes (printing or strict mode), and in
// printing mode laid out as the page. The page is collected into an open
// transaction, so no printer is needed.
//
// First byte: bit 0 strict mode; bits 1-3 the model; bits 4-5 the rotation
// (right, left, right with barcodes, left with bitmaps); bits 6-7
// RotateSpecial (normal, right, left, upside down).
// The rest is the collected data, already in the printer's code page.

#include <algorithm>
#include <cstdint>
#include <vector>

#include "FuzzSupport.h"
#include "MByteBuffer.h"
#include "MData.h"
#include "MException.h"
#include "MPrinterBitmap.h"
#include "Model2ST.h"
#include "ModelInfo.h"
#include "OposPrinter.h"
#include "ParserFuzzSupport.h"
#include "PrintData.h"
#include "RotatedPrintData.h"

namespace {

OposPrinter* g_printer;

// Counts the cells that are not blank in the given base mode. checkRecord takes this count before
// and after aligning a line.
size_t nonBlank(const RotatedPrintLine& line, int baseMode)
{
    return static_cast<size_t>(std::count_if(line.chars.begin(), line.chars.end(),
                                             [baseMode](const RotatedPrintChar& c) { return !c.isBlank(baseMode); }));
}

// Checks what the parser promises to the page layout, and tries out the column alignment on each
// line. Both modes come through here, as long as the parse did not throw.
void checkRecord(const RotatedPrintData& record, const ModelInfo& model, int baseMode)
{
    FUZZ_CHECK(record.baseMode.IsSet(), "no base mode");
    if (!record.lines.empty())
        FUZZ_CHECK(record.sidewaysMaxChars == model.recSidewaysMaxChars, "sideways line length");
    for (const auto& ref : record.lines) {
        FUZZ_CHECK(ref.IsSet(), "unset line");
        // A copy, because alignColumns changes the line while the record is to stay as parsed.
        RotatedPrintLine line = ref.ref();
        const int n = static_cast<int>(line.chars.size());
        FUZZ_CHECK(line.maxHeight >= 1 && line.maxHeight <= 16, "line height");
        // -1 means that the column was never started. On an empty line n is 0 and the limit
        // becomes 1, so a start of 0 is still accepted.
        FUZZ_CHECK(line.centerStart >= -1 && line.centerStart < std::max(n, 1), "centre start");
        FUZZ_CHECK(line.rightStart >= -1 && line.rightStart < std::max(n, 1), "right start");
        if (line.centerStart >= 0 && line.rightStart >= 0)
            FUZZ_CHECK(line.centerStart < line.rightStart, "column order");
        // Alignment moves cells; it neither loses nor makes any.
        const size_t before = nonBlank(line, baseMode);
        const int width = record.sidewaysMaxChars;
        // The filler is a space in the base mode, so padding does not add to the non-blank count.
        const int used = line.alignColumns(width, RotatedPrintChar(baseMode, ' '));
        // Short lines are filled up and long ones are not cut: with a width of 56, 30 cells become
        // 56 and 60 stay 60.
        FUZZ_CHECK(static_cast<int>(line.chars.size()) == std::max(n, width), "aligned length");
        FUZZ_CHECK(used >= 0 && used <= static_cast<int>(line.chars.size()), "used cells");
        FUZZ_CHECK(nonBlank(line, baseMode) == before, "alignment lost or made cells");
    }
    int widest = 0;
    for (const auto& b : record.barcodes) {
        FUZZ_CHECK(b.IsSet(), "unset barcode");
        // An index equal to the number of lines is valid and places the barcode behind the last
        // line: with three lines, 0 to 3.
        FUZZ_CHECK(b->lineIndex >= 0 && b->lineIndex <= static_cast<int>(record.lines.size()), "barcode place");
        FUZZ_CHECK(b->commands.notEmpty(), "barcode without commands");
        widest = std::max(widest, b->width);
    }
    // Without barcodes the recorded maximum must be 0.
    FUZZ_CHECK(record.maxBarcodeWidth == widest, "widest barcode");
}

// Each collected request must carry one buffer, a placeholder, and the one bitmap it stands for.
void checkBitmapRequests(const OposPrinter& p, size_t expected)
{
    FUZZ_CHECK(p.sidewaysCollector().bitmaps().size() == expected, "collected bitmap requests");
    for (const auto& request : p.sidewaysCollector().bitmaps()) {
        FUZZ_CHECK(request->data.size() == 1 && request->bitmaps.size() == 1, "bitmap request shape");
        FUZZ_CHECK(PrintData::isPlaceholder(request->data[0].ref()), "bitmap request without placeholder");
        FUZZ_CHECK(request->bitmaps[0].IsSet(), "bitmap request without bitmap");
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    g_printer = fuzz::makeParserPrinter("upos-fuzz-sideways", L"\x1b|rA\x1b|2CBOTTOM\x1b|1C\x1b|tL");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const unsigned sel = data[0];
    const bool strict = (sel & 1) != 0;
    ModelInfo* model = fuzz::parserModel(sel);
    // The low byte gives the direction, and the upper bits add barcodes or bitmaps. A first byte
    // of 0x34 picks 0x2102, whose low byte 0x02 also turns on upside-down printing below.
    static const int kRotations[4] = {0x101, 0x102, 0x1101, 0x2102};
    static const int kRotateSpecial[4] = {1, 0x101, 0x102, 0x103};
    const int rotation = kRotations[(sel >> 4) & 3];

    // The printer outlives the input, so the settings are made anew each time; otherwise a result
    // could depend on the inputs before it.
    OposPrinter& p = *g_printer;
    try {
        p.config().setModel(model);
        p.InitProperties();
        p.properties().setCharacterSet(437);
        p.properties().doRecLineChars(model->fontACharsPerLine);
        p.properties().setRotateSpecial(kRotateSpecial[(sel >> 6) & 3]);
        p.printMode().setRotation(rotation);
        p.printMode().setSideways(1);
        p.printMode().setUpsideDown((rotation & 0xFF) == 0x02 ? 1 : 0);
        // Requests may be left from an earlier input that returned early, and they would spoil the
        // counts below.
        p.sidewaysCollector().clearBitmaps();
    } catch (mutil::MException* e) {
        delete e;
        FUZZ_CHECK(false, "printer set-up threw");
    }

    mutil::MByteBuffer bytes(data + 1, static_cast<int>(size - 1));
    RotatedPrintData record;
    const bool parsed = fuzz::parsedWithin(strict, [&] {
        MData parser(&p);
        return parser.parseRotatedData(strict, bytes, record);
    });
    if (!parsed)
        return 0;
    // Validation must not collect any bitmap for printing.
    if (strict)
        checkBitmapRequests(p, 0);
    // Taken before the requests are cleared, because the finished page must hold just as many
    // placeholders.
    const size_t collected = p.sidewaysCollector().bitmaps().size();
    // The count is compared with itself here, so this call is about the shape of the requests.
    checkBitmapRequests(p, collected);
    checkRecord(record, *model, p.printMode().basePrintMode());
    if (strict)
        return 0;

    // The page itself, collected into a transaction with the bitmaps.
    p.sidewaysCollector().clearBitmaps();
    // The collector gets the raw bytes again, as printing would have left them. The requests of
    // the first parse have to be gone by now, or they could be counted twice.
    p.sidewaysCollector().begin();
    p.sidewaysCollector().append(mutil::MByteBuffer(data + 1, static_cast<int>(size - 1)));
    // Has to be open before printRotatedData, so that the page ends up in the transaction and not
    // at a printer.
    p.transaction().begin(0, mutil::MBufClassRef<mutil::MByteBuffer>());
    // Unlike in the parse above, an exception of any kind is a failure here. It is noted first,
    // and checked after the handler has deleted it.
    bool threw = false;
    try {
        p.printRotatedData();
    } catch (mutil::MException* e) {
        delete e;
        threw = true;
    } catch (...) {
        threw = true;
    }
    FUZZ_CHECK(!threw, "the page layout threw");
    FUZZ_CHECK(p.sidewaysCollector().bitmaps().empty(), "bitmap requests left behind");
    // A reference into the transaction, so the checks that use page must come before the reset.
    const PrintData& page = *p.transaction().collected();
    size_t placeholders = 0;
    for (const auto& buffer : page.data) {
        FUZZ_CHECK(buffer.IsSet(), "unset page buffer");
        if (PrintData::isPlaceholder(buffer.ref()))
            ++placeholders;
    }
    FUZZ_CHECK(placeholders == page.bitmaps.size(), "page bitmaps and placeholders");
    FUZZ_CHECK(placeholders == collected, "bitmaps printed after the page");
    // Without lines and barcodes there is no page to print, and no form feed is asked for.
    if (!record.lines.empty() || !record.barcodes.empty()) {
        // The request's own settings, maybe the printer's, then the page.
        bool ended = false;
        for (const auto& buffer : page.data) {
            const mutil::MByteBuffer& b = buffer.ref();
            // 0x0C is the form feed that prints the page; one at the end of any buffer will do.
            // Placeholders are skipped because their bytes are not printer data, and the test for
            // empty buffers keeps the index from being -1.
            if (!PrintData::isPlaceholder(b) && b.notEmpty() && b.get(b.length() - 1) == 0x0C)
                ended = true;
        }
        FUZZ_CHECK(ended, "page not printed");
    }
    // Closes the transaction and empties the collector, so that the next input starts with
    // neither.
    p.transaction().reset();
    p.sidewaysCollector().clear();
    return 0;
}
