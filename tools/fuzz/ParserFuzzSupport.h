#pragma once

#include <exception>

#include "FuzzSupport.h"
#include "MException.h"

class ModelInfo;
class OposPrinter;

namespace fuzz {

// The printer the two parser targets drive, made once: a folder of its
// own for the system folder (removed at exit), the registered models,
// three stored bitmaps so that placeholders are made (the parser only
// refers to them) and logos that hold sequences and print each other.
OposPrinter* makeParserPrinter(const char* folderPrefix, const wchar_t* bottomLogo);

// The registered model bits 1-3 of the first byte name.
ModelInfo* parserModel(unsigned selector);

// Runs parse, which gives the parser's result, and checks that result:
// 0, 106 or 111 in strict mode, 0 in printing mode. False when the parse
// threw: the method frame turns those into result codes (a refused
// barcode, for one); they are no fault of the parse.
template <class Parse>
bool parsedWithin(bool strict, Parse&& parse)
{
    long result = 0;
    try {
        result = parse();
    } catch (mutil::MException* e) {
        delete e;
        return false;
    } catch (...) {
        return false;
    }
    if (strict)
        FUZZ_CHECK(result == 0 || result == 106 || result == 111, "strict result");
    else
        FUZZ_CHECK(result == 0, "printing mode reports nothing");
    return true;
}

} // namespace fuzz
