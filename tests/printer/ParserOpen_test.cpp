// The parser and the code-page conversion on printers opened with the
// host's configuration: the options of the open reach the bytes.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "MData.h"
#include "MPaths.h"
#include "OposPrinter.h"
#include "PrintDataTestSupport.h"
#include "PrinterTestConfig.h"
#include "TempDir.h"

using namespace printdata_test;
using upostest::HostConfig;

namespace {

// Opens printers with one changed option each and checks the bytes that text turns into. print()
// follows the path of a request: convertData turns the wide text into code-page bytes, MData
// parses them into a PrintData, and its entries are joined and compared as hex. The string here is
// the style prefix that opens most of the expected outputs and comes back after a styled line.
const std::string B = "1B 21 00 1D 42 00 1B 72 00";

class ParserOnOpenPrinter : public ::testing::Test {
protected:
    void SetUp() override { mutil::MPaths::set(mutil::MPaths::SystemFolder, dir.path() + "/"); }

    void TearDown() override
    {
        // The printers go first, while the semaphores and paths they were opened with still exist.
        printers.clear();
        upostest::removeClaimSemaphores(dir.path());
        mutil::MPaths::reset();
    }

    // Opens a printer of its own logical name and address with the
    // configuration changed by the pairs.
    OposPrinter& open(std::vector<std::pair<std::wstring, std::wstring>> changes,
                      const std::wstring& model = L"OLM-Orvel")
    {
        // Counts over all tests of the process, so no two printers share a name or address. The
        // last address part starts at 241 and must stay below 255, which leaves room for 14 opens.
        static int n = 0;
        ++n;
        HostConfig config = upostest::receiptConfig(model, L"127.0.0." + std::to_wstring(240 + n));
        for (const auto& c : changes)
            config.set(c.first, c.second);
        // Held by pointer, so references returned earlier stay valid when the vector grows.
        printers.emplace_back(new OposPrinter());
        OposPrinter& p = *printers.back();
        std::wstring name = L"ParserPtr" + std::to_wstring(n);
        std::wstring deviceClass = L"POSPrinter";
        long result = -1;
        p.OpenService(&deviceClass[0], &name[0], &events, &result, config.pairs(), config.count());
        EXPECT_EQ(result, 0);
        return p;
    }

    // Converts and parses the text as a print request does.
    std::string print(OposPrinter& p, const std::wstring& text, bool strict = false)
    {
        mutil::MBufClassRef<mutil::MByteBuffer> bytes = p.convertData(text);
        PrintData record;
        MData parser(&p);
        EXPECT_EQ(parser.parseData(strict, bytes.ref(), record), 0);
        mutil::MByteBuffer all;
        // Joined, so the comparison does not depend on how the parser splits its output.
        for (auto& b : record.data)
            all.append(b.ref());
        return hex(all);
    }

    upostest::TempDir dir{"upos-ptr-parser"};
    std::vector<std::unique_ptr<OposPrinter>> printers;
    __EventStruct events{nullptr, nullptr, nullptr};
};

TEST_F(ParserOnOpenPrinter, ConfiguredOptionsShapeTheBytes)
{
    struct {
        std::vector<std::pair<std::wstring, std::wstring>> changes;
        std::wstring text;
        // With 30 characters on a line of 42 the text is centred by (42 - 30) / 2 = 6 blanks. An
        // accented letter alone becomes 82, but beside a character outside the 16-bit range it
        // stays E9 and the other becomes 00. Escape character 7E makes the tilde start a sequence;
        // 20 is refused, so the tilde prints as text.
        std::string bytes;
    } rows[] = {
        {{{L"OptionDefaultCharacterSet", L"437"}}, L"\u00e9\n", cat({B, "82 0A"})},
        {{{L"OptionDefaultCharacterSet", L"998"}}, L"\u20ac\u0100\n", cat({B, "D5 00 0A"})},
        {{{L"OptionDefaultCharacterSet", L"437"}}, L"\u00e9\U0001F600\n", cat({B, "E9 00 0A"})},
        {{{L"OptionRecLineChars", L"30"}}, L"ab\n", cat({B, times(6, "20"), "61 62 0A"})},
        {{{L"OptionRecLineChars", L"56"}}, L"\x1b|bCa\n",
         "1B 21 01 1D 42 00 1B 72 00 1B 21 09 1D 42 00 61 0A 1B 21 01 1D 42 00 1B 72 00"},
        {{{L"OptionDefaultCutFormat", L"all in partial cut"}}, L"\x1b|P\x1b|0P", cat({B, "1D 56 01 1D 56 01"})},
        {{{L"OptionDefaultCutFormat", L"all in full cut"}}, L"\x1b|50P", cat({B, "1D 56 00"})},
        {{{L"EscChar", L"7E"}}, L"~|bCa\n", cat({B, "1B 21 08 1D 42 00 61 0A", B})},
        {{{L"EscChar", L"20"}}, L"~|bCa\n", cat({B, "7E 7C 62 43 61 0A"})},
    };
    for (const auto& row : rows) {
        OposPrinter& p = open(row.changes);
        EXPECT_EQ(print(p, row.text), row.bytes) << row.changes.front().second;
    }
}

TEST_F(ParserOnOpenPrinter, KioskModelParsesItsOwnLineWidth)
{
    OposPrinter& p = open({{L"OptionRecLineChars", L"50"}}, L"WY-Halvo");
    ASSERT_EQ(p.properties().recLineChars(), 50);
    // One character more than the line holds, so the text must break into 50 and 1.
    const std::string out = print(p, std::wstring(51, L'x') + L"\n");
    // The kiosk font's line can be wider than RecLineChars: centred.
    const int lead = p.printMode().fontLineChars() > 50 ? (p.printMode().fontLineChars() - 50) / 2 : 0;
    // Both parts get the same lead: a font line of 56 would give 3 blanks each.
    const std::string line = cat({times(lead, "20"), times(50, "78"), "0A", times(lead, "20"), "78 0A"});
    EXPECT_NE(out.find(line), std::string::npos) << out;
}

} // namespace
