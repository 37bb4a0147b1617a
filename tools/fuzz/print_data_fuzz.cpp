// The print-data parser on the road of a print request: the application's
// wide text is put into the printer's code page and parsed, in printing
// mode (print requests) or strict mode (validation).
//
// First byte: bit 0 strict mode; bits 1-3 the model; bits 4-5 the line
// width in characters; bits 6-7 cut format, MapMode, character set and
// (value 3) upside-down printing.
// The rest is the text, read as UTF-8 (a byte that is not part of a valid
// sequence stands for the character of the same value).

#include <cstdint>
#include <cstdio>
#include <string>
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

namespace {

OposPrinter* g_printer;

std::wstring decodeUtf8(const uint8_t* p, size_t n)
{
    std::wstring out;
    out.reserve(n);
    size_t i = 0;
    while (i < n) {
        const unsigned b = p[i];
        int extra = b >= 0xF0 && b < 0xF5 ? 3 : b >= 0xE0 ? 2 : b >= 0xC2 && b < 0xE0 ? 1 : 0;
        if (b >= 0xF5)
            extra = 0;
        unsigned long c = extra == 3 ? (b & 0x07) : extra == 2 ? (b & 0x0F) : extra == 1 ? (b & 0x1F) : b;
        bool ok = extra > 0 && i + static_cast<size_t>(extra) < n;
        for (int k = 1; ok && k <= extra; ++k) {
            const unsigned cb = p[i + static_cast<size_t>(k)];
            if ((cb & 0xC0) != 0x80)
                ok = false;
            else
                c = (c << 6) | (cb & 0x3F);
        }
        if (ok && (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)))
            ok = false;
        if (ok) {
            out += static_cast<wchar_t>(c);
            i += static_cast<size_t>(extra) + 1;
        } else {
            out += static_cast<wchar_t>(b);
            ++i;
        }
    }
    return out;
}

// The record a parse hands to output: no empty buffer, and the
// placeholders refer to the bitmaps in order, one each.
void checkRecord(PrintData& record)
{
    size_t placeholders = 0;
    for (auto& buffer : record.data) {
        FUZZ_CHECK(buffer.IsSet(), "unset buffer in the record");
        FUZZ_CHECK(buffer->notEmpty(), "empty buffer in the record");
        if (!PrintData::isPlaceholder(*buffer))
            continue;
        FUZZ_CHECK(buffer->length() == 7, "placeholder length");
        FUZZ_CHECK(static_cast<size_t>(buffer->get(5)) == placeholders, "placeholder order");
        const int slot = buffer->get(6);
        FUZZ_CHECK(slot >= 0 && slot < OposPrinter::StoredBitmapCount, "placeholder slot");
        FUZZ_CHECK(placeholders < record.bitmaps.size(), "placeholder without bitmap");
        FUZZ_CHECK(record.bitmaps[placeholders].ptr() == g_printer->images().bitmap(slot).ptr(),
                   "placeholder names another bitmap");
        ++placeholders;
    }
    FUZZ_CHECK(placeholders == record.bitmaps.size(), "bitmap without placeholder");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    g_printer = fuzz::makeParserPrinter("upos-fuzz-print", L"\x1b|2CBOTTOM\x1b|1C\x1b|tL");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const unsigned sel = data[0];
    const bool strict = (sel & 1) != 0;
    ModelInfo* model = fuzz::parserModel(sel);
    const int width = (sel >> 4) & 3;
    const int variant = (sel >> 6) & 3;

    OposPrinter& p = *g_printer;
    try {
        p.config().setModel(model);
        p.InitProperties();
        static const int kCharacterSets[4] = {850, 998, 932, 1252};
        static const int kCutFormats[4] = {1, 2, 3, 2};
        p.properties().setCharacterSet(kCharacterSets[variant]);
        p.config().setCutFormat(kCutFormats[variant]);
        const int lineChars[4] = {model->fontACharsPerLine, model->fontBCharsPerLine, 30, 48};
        p.properties().doRecLineChars(lineChars[width]);
        p.properties().setMapMode(variant + 1);
        // The last variant prints upside down, where barcodes are refused.
        p.printMode().setUpsideDown(variant == 3 ? 1 : 0);
        p.printMode().setRotation(0);
    } catch (mutil::MException* e) {
        delete e;
        FUZZ_CHECK(false, "printer set-up threw");
    }

    const std::wstring text = decodeUtf8(data + 1, size - 1);
    mutil::MBufClassRef<mutil::MByteBuffer> bytes = p.convertData(text);
    PrintData* record = new PrintData();
    mutil::MClassRef<PrintData> hold(record);
    const bool parsed = fuzz::parsedWithin(strict, [&] {
        MData parser(&p);
        return parser.parseData(strict, bytes.ref(), *record);
    });
    if (parsed)
        checkRecord(*record);
    return 0;
}
