// The shared library shows the host exactly the functions and data listed in
// exported-symbols.txt: nothing internal leaks out, nothing listed is missing.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace {

// Blank lines and lines with '#' in the first column are skipped. Any other line is taken whole,
// so a trailing space would become part of the name and match no symbol. Repeated lines collapse
// in the set. A file that cannot be opened gives an empty set, not an error here, and the tests
// below then fail on their name comparisons.
std::set<std::string> readList(const std::string& path) {
    std::set<std::string> names;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        names.insert(line);
    }
    return names;
}

// Runs nm on the library's dynamic symbol table and keeps the last word of each output line.
// --defined-only matters because the symbols the library merely imports would otherwise be counted
// as exports. The quotes keep a path with spaces as one shell word. If the pipe cannot be started
// the set is empty, and the callers then report the listed names as missing.
std::set<std::string> exportedSymbols(const std::string& lib) {
    std::set<std::string> names;
    std::string cmd = "nm -D --defined-only '" + lib + "'";
    FILE* p = popen(cmd.c_str(), "r");
    if (!p)
        return names;
    char buf[1024];
    while (fgets(buf, sizeof buf, p)) {
        // "<address> <type> <name>"
        std::string line(buf);
        // fgets keeps the line end. Left in place, it would become part of the name and no lookup
        // would match.
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
            line.pop_back();
        // Searching from the right works whatever the width of the address. In "0000000000001139 T
        // COpen" the last space is at index 18, so the name starts at 19.
        size_t sp = line.rfind(' ');
        if (sp == std::string::npos)
            continue;
        names.insert(line.substr(sp + 1));
    }
    // pclose waits for nm and gives its exit status, so a failed run shows up as such and not only
    // as missing names. It has to be an EXPECT: gtest's ASSERT macros return without a value,
    // which does not compile in a function that returns a set.
    EXPECT_EQ(0, pclose(p)) << cmd;
    return names;
}

// The whole host interface by family: the printer's C functions and the
// drawer's D functions.
const char* const kPrinterFrame[] = {
    "CSueWithCallback", "COceWithCallback", "CEeWithCallback",
    "COpen", "CGetOpenResult", "CReleaseResource",
};

// CSetLogo and CSetBitmap belong here although they begin with CSet; the number setters have a
// table of their own.
const char* const kPrinterMethods[] = {
    "CClaimDevice", "CReleaseDevice", "CClose",
    "CClearOutput", "CCheckHealth", "CPrintNormal",
    "CPrintImmediate", "CSetLogo", "CRotatePrint",
    "CValidateData", "CTransactionPrint", "CPrintBarCode",
    "CCutPaper", "CMarkFeed", "CSetBitmap",
    "CPrintBitmap", "CPrintTwoNormal", "CDrawRuledLine",
    "CPageModePrint", "CClearPrintArea", "CChangePrintSide",
    "CBeginInsertion", "CEndInsertion", "CBeginRemoval",
    "CEndRemoval", "CUpdateFirmware", "CCompareFirmwareVersion",
    "CUpdateStatistics", "CResetStatistics",
};

const char* const kPrinterNumberGetters[] = {
    "CGetClaimed", "CGetDeviceEnabled", "CGetFreezeEvents",
    "CGetOutputID", "CGetResultCode", "CGetResultCodeExtended",
    "CGetServiceObjectVersion", "CGetState", "CGetBinaryConversion",
    "CGetPowerNotify", "CGetPowerState", "CGetCapPowerReporting",
    "CGetCapStatisticsReporting", "CGetCapUpdateStatistics", "CGetCapCompareFirmwareVersion",
    "CGetCapUpdateFirmware", "CGetAsyncMode", "CGetCharacterSet",
    "CGetCoverOpen", "CGetErrorStation", "CGetFlagWhenIdle",
    "CGetJrnEmpty", "CGetJrnLetterQuality", "CGetJrnLineChars",
    "CGetJrnLineHeight", "CGetJrnLineSpacing", "CGetJrnLineWidth",
    "CGetJrnNearEnd", "CGetMapMode", "CGetRecEmpty",
    "CGetRecLetterQuality", "CGetRecLineChars", "CGetRecLineHeight",
    "CGetRecLineSpacing", "CGetRecLinesToPaperCut", "CGetRecLineWidth",
    "CGetRecNearEnd", "CGetRecSidewaysMaxChars", "CGetRecSidewaysMaxLines",
    "CGetSlpEmpty", "CGetSlpLetterQuality", "CGetSlpLineChars",
    "CGetSlpLineHeight", "CGetSlpLinesNearEndToEnd", "CGetSlpLineSpacing",
    "CGetSlpLineWidth", "CGetSlpMaxLines", "CGetSlpNearEnd",
    "CGetSlpSidewaysMaxChars", "CGetSlpSidewaysMaxLines", "CGetErrorLevel",
    "CGetRotateSpecial", "CGetCartridgeNotify", "CGetJrnCartridgeState",
    "CGetJrnCurrentCartridge", "CGetRecCartridgeState", "CGetRecCurrentCartridge",
    "CGetSlpPrintSide", "CGetSlpCartridgeState", "CGetSlpCurrentCartridge",
    "CGetMapCharacterSet", "CGetPageModeDescriptor", "CGetPageModeHorizontalPosition",
    "CGetPageModePrintDirection", "CGetPageModeStation", "CGetPageModeVerticalPosition",
    "CGetCapConcurrentJrnRec", "CGetCapConcurrentJrnSlp", "CGetCapConcurrentRecSlp",
    "CGetCapCoverSensor", "CGetCapJrn2Color", "CGetCapJrnBold",
    "CGetCapJrnDhigh", "CGetCapJrnDwide", "CGetCapJrnDwideDhigh",
    "CGetCapJrnEmptySensor", "CGetCapJrnItalic", "CGetCapJrnNearEndSensor",
    "CGetCapJrnPresent", "CGetCapJrnUnderline", "CGetCapRec2Color",
    "CGetCapRecBarCode", "CGetCapRecBitmap", "CGetCapRecBold",
    "CGetCapRecDhigh", "CGetCapRecDwide", "CGetCapRecDwideDhigh",
    "CGetCapRecEmptySensor", "CGetCapRecItalic", "CGetCapRecLeft90",
    "CGetCapRecNearEndSensor", "CGetCapRecPapercut", "CGetCapRecPresent",
    "CGetCapRecRight90", "CGetCapRecRotate180", "CGetCapRecStamp",
    "CGetCapRecUnderline", "CGetCapSlp2Color", "CGetCapSlpBarCode",
    "CGetCapSlpBitmap", "CGetCapSlpBold", "CGetCapSlpDhigh",
    "CGetCapSlpDwide", "CGetCapSlpDwideDhigh", "CGetCapSlpEmptySensor",
    "CGetCapSlpFullslip", "CGetCapSlpItalic", "CGetCapSlpLeft90",
    "CGetCapSlpNearEndSensor", "CGetCapSlpPresent", "CGetCapSlpRight90",
    "CGetCapSlpRotate180", "CGetCapSlpUnderline", "CGetCapCharacterSet",
    "CGetCapTransaction", "CGetCapJrnCartridgeSensor", "CGetCapJrnColor",
    "CGetCapRecCartridgeSensor", "CGetCapRecColor", "CGetCapRecMarkFeed",
    "CGetCapSlpBothSidesPrint", "CGetCapSlpCartridgeSensor", "CGetCapSlpColor",
    "CGetCapMapCharacterSet", "CGetCapConcurrentPageMode", "CGetCapRecPageMode",
    "CGetCapSlpPageMode", "CGetCapRecRuledLine", "CGetCapSlpRuledLine",
};

// Each of these 30 has its counterpart CGet name in the number getters above.
const char* const kPrinterNumberSetters[] = {
    "CSetDeviceEnabled", "CSetFreezeEvents", "CSetBinaryConversion",
    "CSetPowerNotify", "CSetAsyncMode", "CSetCharacterSet",
    "CSetFlagWhenIdle", "CSetJrnLetterQuality", "CSetJrnLineChars",
    "CSetJrnLineHeight", "CSetJrnLineSpacing", "CSetMapMode",
    "CSetRecLetterQuality", "CSetRecLineChars", "CSetRecLineHeight",
    "CSetRecLineSpacing", "CSetSlpLetterQuality", "CSetSlpLineChars",
    "CSetSlpLineHeight", "CSetSlpLineSpacing", "CSetRotateSpecial",
    "CSetCartridgeNotify", "CSetJrnCurrentCartridge", "CSetRecCurrentCartridge",
    "CSetSlpCurrentCartridge", "CSetMapCharacterSet", "CSetPageModeHorizontalPosition",
    "CSetPageModePrintDirection", "CSetPageModeStation", "CSetPageModeVerticalPosition",
};

// CSetPageModePrintArea is the only setter among these 17 names, which is why the family is
// labelled "getters and setter".
const char* const kPrinterStrings[] = {
    "CGetCheckHealthText", "CGetDeviceDescription", "CGetDeviceName",
    "CGetServiceObjectDescription", "CGetCharacterSetList", "CGetJrnLineCharsList",
    "CGetRecLineCharsList", "CGetSlpLineCharsList", "CGetErrorString",
    "CGetFontTypefaceList", "CGetRecBarCodeRotationList", "CGetSlpBarCodeRotationList",
    "CGetRecBitmapRotationList", "CGetSlpBitmapRotationList", "CGetPageModeArea",
    "CGetPageModePrintArea", "CSetPageModePrintArea",
};

const char* const kPrinterByteWrappers[] = {
    "CPrintMemoryBitmap", "CRetrieveStatistics", "CDirectIO",
};

const char* const kDrawerFrame[] = {
    "DSueWithCallback", "DOceWithCallback", "DEeWithCallback",
    "DOpen", "DGetOpenResult", "DReleaseResource",
};

// Only DOpenDrawer and DWaitForDrawerClose are the drawer's own; the other eight match printer
// methods apart from the first letter.
const char* const kDrawerMethods[] = {
    "DClaimDevice", "DReleaseDevice", "DClose",
    "DOpenDrawer", "DWaitForDrawerClose", "DCheckHealth",
    "DUpdateFirmware", "DCompareFirmwareVersion", "DUpdateStatistics",
    "DResetStatistics",
};

const char* const kDrawerNumberGetters[] = {
    "DGetClaimed", "DGetDeviceEnabled", "DGetFreezeEvents",
    "DGetResultCode", "DGetResultCodeExtended", "DGetServiceObjectVersion",
    "DGetState", "DGetBinaryConversion", "DGetPowerNotify",
    "DGetPowerState", "DGetCapPowerReporting", "DGetCapStatisticsReporting",
    "DGetCapUpdateStatistics", "DGetCapCompareFirmwareVersion", "DGetCapUpdateFirmware",
    "DGetDrawerOpened", "DGetCapStatus", "DGetCapStatusMultiDrawerDetect",
};

const char* const kDrawerNumberSetters[] = {
    "DSetDeviceEnabled", "DSetFreezeEvents", "DSetBinaryConversion",
    "DSetPowerNotify",
};

const char* const kDrawerStringGetters[] = {
    "DGetCheckHealthText", "DGetDeviceDescription", "DGetDeviceName",
    "DGetServiceObjectDescription",
};

const char* const kDrawerByteWrappers[] = {
    "DRetrieveStatistics", "DDirectIO",
};

// One table with its label for failure messages and its size written out by hand. The size is kept
// apart from the table so that a name dropped or added by accident is noticed.
struct Family {
    const char* name;
    std::vector<std::string> names;
    size_t expected;
};

// Taking the array by reference lets the compiler deduce N, for example 4 for
// kDrawerStringGetters; as a plain pointer the length would be lost.
template <size_t N>
std::vector<std::string> toList(const char* const (&names)[N]) {
    return std::vector<std::string>(names, names + N);
}

// A new host function needs its name in a table, the count here raised, the device total in the
// first test raised and a line in the export list. The printer counts add up as 6 + 29 + 129 + 30
// + 17 + 3 = 214, the drawer's as 6 + 10 + 18 + 4 + 4 + 2 = 44.
std::vector<Family> families() {
    return {
        {"printer frame", toList(kPrinterFrame), 6},
        {"printer methods", toList(kPrinterMethods), 29},
        {"printer number getters", toList(kPrinterNumberGetters), 129},
        {"printer number setters", toList(kPrinterNumberSetters), 30},
        {"printer string getters and setter", toList(kPrinterStrings), 17},
        {"printer byte-data wrappers", toList(kPrinterByteWrappers), 3},
        {"drawer frame", toList(kDrawerFrame), 6},
        {"drawer methods", toList(kDrawerMethods), 10},
        {"drawer number getters", toList(kDrawerNumberGetters), 18},
        {"drawer number setters", toList(kDrawerNumberSetters), 4},
        {"drawer string getters", toList(kDrawerStringGetters), 4},
        {"drawer byte-data wrappers", toList(kDrawerByteWrappers), 2},
    };
}

} // namespace

// Holds the library and the export list against the names written out above. A function removed
// from both the library and the list would still leave those two in agreement, so only this test
// would notice it.
TEST(ExportedSymbols, TheWholeHostInterfaceByName) {
    std::set<std::string> printer;
    std::set<std::string> drawer;
    for (const Family& f : families()) {
        EXPECT_EQ(f.names.size(), f.expected) << f.name;
        for (const std::string& name : f.names) {
            // The first letter picks the device. A name with any other letter falls into the
            // drawer's set, but the next check reports it.
            std::set<std::string>& device = name[0] == 'C' ? printer : drawer;
            EXPECT_TRUE(name[0] == 'C' || name[0] == 'D') << name;
            // insert returns false in second for a name already present, so a repeat is caught
            // within one table and across the tables of a device.
            EXPECT_TRUE(device.insert(name).second) << "listed twice: " << name;
        }
    }
    // These are sizes after duplicates have collapsed: one printer name listed twice in place of
    // another gives 213, even though the family count still fits.
    EXPECT_EQ(printer.size(), 214u);
    EXPECT_EQ(drawer.size(), 44u);

    const std::string lib = std::string(UPOS_TEST_LIB_DIR) + "/libuposdevice.so";
    const std::set<std::string> listed = readList(UPOS_EXPORT_LIST);
    const std::set<std::string> actual = exportedSymbols(lib);
    for (const std::set<std::string>* device : {&printer, &drawer}) {
        for (const std::string& name : *device) {
            // The name must be in both sets. The message does not say which one lacks it; the
            // other test's messages tell the two cases apart when only one does.
            const bool exported = actual.count(name) && listed.count(name);
            EXPECT_TRUE(exported) << "host interface function missing: " << name;
        }
    }
}

// Compares the two sets in both directions, since either loop alone would accept a surplus on the
// other side. Two empty sets would agree here, but the test above demands 258 names and would
// fail.
TEST(ExportedSymbols, ExactlyTheHostInterface) {
    const std::string lib = std::string(UPOS_TEST_LIB_DIR) + "/libuposdevice.so";
    std::set<std::string> expected = readList(UPOS_EXPORT_LIST);
    std::set<std::string> actual = exportedSymbols(lib);

    for (const std::string& name : actual)
        EXPECT_TRUE(expected.count(name)) << "exported but not part of the host interface: " << name;
    for (const std::string& name : expected)
        EXPECT_TRUE(actual.count(name)) << "part of the host interface but not exported: " << name;
}
