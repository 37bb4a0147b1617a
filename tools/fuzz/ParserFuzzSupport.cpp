/*
 * Makes the printer that a parser target keeps for its whole run and picks a registered model by a
 * few bits of the input. makeParserPrinter has to run before parserModel, because it fills the
 * model list that parserModel indexes.
 */
#include "ParserFuzzSupport.h"

#include <stdlib.h>

#include <string>
#include <vector>

#include "MPaths.h"
#include "MPrinterBitmap.h"
#include "ModelInfo.h"
#include "ModelRegistry.h"
#include "OposPrinter.h"

namespace fuzz {

namespace {

std::vector<ModelInfo*>* g_models;
std::string* g_folder;

void removeFolder()
{
    if (g_folder)
        removeTree(*g_folder);
}

} // namespace

OposPrinter* makeParserPrinter(const char* folderPrefix, const wchar_t* bottomLogo)
{
    // Nothing here should reach the product's system folder.
    g_folder = new std::string(makeTempFolder(folderPrefix));
    mutil::MPaths::set(mutil::MPaths::SystemFolder, *g_folder + "/");
    atexit(removeFolder);

    ModelInitialization();
    g_models = new std::vector<ModelInfo*>;
    for (const auto& entry : g_Models)
        g_models->push_back(entry.second);

    OposPrinter* printer = new OposPrinter();
    for (int slot : {0, 4, 19})
        printer->images().storeBitmap(slot, new MPrinterBitmap(printer, nullptr));
    printer->images().setTopLogo(L"\x1b|cA\x1b|bCTOP\x1b|!bC\x1b|bL\n");
    printer->images().setBottomLogo(bottomLogo);
    return printer;
}

ModelInfo* parserModel(unsigned selector)
{
    // Three bits give 0 to 7, and the modulo folds them into the list: 0x0D gives 6, which with
    // four models is entry 2.
    return (*g_models)[((selector >> 1) & 7) % g_models->size()];
}

} // namespace fuzz
