#include <gtest/gtest.h>

#include "MClassRef.h"
#include "MOposException.h"
#include "ReceiptTestUtil.h"

namespace {

using mutil::MByteBuffer;
using mutil::MClassRef;
using mutil::MOposException;

struct BarcodeArgs {
    int symbology;
    int height;
    int width;
    int alignment;
    int textPosition;
};

// Runs addBarCodeData; returns the refusal message, empty on success.
std::string encode(const ModelInfo& m, const BarcodeArgs& a, const std::string& data, MByteBuffer& out)
{
    try {
        m.addBarCodeData(&out, a.symbology, a.height, a.width, a.alignment, a.textPosition, a.width, bufferOf(data));
    } catch (MOposException* e) {
        MClassRef<MOposException> guard(e);
        EXPECT_EQ(e->GetErrorCode(), 106);
        return e->GetMessage().empty() ? std::string("<no message>") : e->GetMessage();
    } catch (...) {
        ADD_FAILURE() << "unexpected exception type";
        return "<other>";
    }
    return std::string();
}

class BarcodeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        model.code128CodeSet = 'A';
        model.barcodeWidth = 0;
    }
    Model_Orvel model;
};

TEST_F(BarcodeTest, EverySymbology)
{
    const struct {
        BarcodeArgs args;
        const char* data;
        const char* bytes;
    } cases[] = {
        {{101, 162, 300, -2, -13}, "01234567890",
         "1B 61 01 1D 48 02 1D 66 01 1D 68 A2 1D 77 03 1D 6B 41 0B 30 31 32 33 34 35 36 37 38 39 30 1B 61 00"},
        {{101, 300, 512, -1, -11}, "012345678905",
         "1B 61 00 1D 48 00 1D 68 FF 1D 77 05 1D 6B 41 0C 30 31 32 33 34 35 36 37 38 39 30 35 1B 61 00"},
        {{104, 100, 380, -1, -12}, "4901234567894",
         "1B 61 00 1D 48 01 1D 66 01 1D 68 64 1D 77 04 1D 6B 43 0D 34 39 30 31 32 33 34 35 36 37 38 39 34 1B 61 00"},
        {{102, 100, 150, -1, -11}, "123452",
         "1B 61 00 1D 48 00 1D 68 64 1D 77 02 1D 6B 42 0B 30 31 32 32 30 30 30 30 33 34 35 1B 61 00"},
        {{103, 300, 512, -3, -11}, "1234567",
         "1B 61 02 1D 48 00 1D 68 FF 1D 77 06 1D 6B 44 07 31 32 33 34 35 36 37 1B 61 00"},
        {{106, 5, 100, -3, -11}, "1234", "1B 61 02 1D 48 00 1D 68 0A 1D 77 06 1D 6B 46 04 31 32 33 34 1B 61 00"},
        {{107, 300, 1, -1, -11}, "12345",
         "1B 61 00 1D 48 00 1D 68 FF 1D 77 02 1D 6B 47 07 41 31 32 33 34 35 41 1B 61 00"},
        {{108, 80, 512, -2, -13}, "ABC",
         "1B 61 01 1D 48 02 1D 66 01 1D 68 50 1D 77 02 1D 6B 45 05 2A 41 42 43 2A 1B 61 00"},
        {{109, 50, 489, -1, -11}, "abc", "1B 61 00 1D 48 00 1D 68 32 1D 77 03 1D 6B 48 03 61 62 63 1B 61 00"},
        {{110, 50, 3, -1, -11}, "12A",
         "1B 61 00 1D 48 00 1D 68 32 1D 77 03 1D 6B 49 06 7B 43 0C 7B 42 41 1B 61 00"},
        {{123, 50, 2, -1, -11}, "{BNo.{C\x0C\x22",
         "1B 61 00 1D 48 00 1D 68 32 1D 77 02 1D 6B 49 09 7B 42 4E 6F 2E 7B 43 0C 22 1B 61 00"},
        {{201, 3, 9, -1, -11}, "AB", "1B 61 00 1D 48 00 1D 68 0A 1D 77 06 1D 6B 4B 02 41 42 1B 61 00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.args.symbology) + " " + c.data);
        MByteBuffer out;
        EXPECT_EQ(encode(model, c.args, c.data, out), "");
        EXPECT_EQ(hexOf(out), hexNorm(c.bytes));
    }
}

// The GS k part alone: 1D 6B m n data.
std::string gsk(const ModelInfo& m, int symbology, const std::string& data, std::string* error = nullptr)
{
    MByteBuffer out;
    std::string err;
    try {
        m.processBarCode(&out, symbology, bufferOf(data));
    } catch (MOposException* e) {
        MClassRef<MOposException> guard(e);
        err = e->GetMessage();
    }
    if (error)
        *error = err;
    return err.empty() ? hexOf(out) : "refused";
}

TEST_F(BarcodeTest, DataRewriting)
{
    const struct {
        int symbology;
        const char* data;
        const char* bytes;
    } cases[] = {
        // UPC-E expansion by the sixth digit, and the 11/12 digit form.
        {102, "123452", "1D 6B 42 0B 30 31 32 32 30 30 30 30 33 34 35"},
        {102, "123456", "1D 6B 42 0B 30 31 32 33 34 35 30 30 30 30 36"},
        {102, "01234565", "1D 6B 42 0C 30 31 32 33 34 35 30 30 30 30 36 35"},
        {102, "123433", "1D 6B 42 0B 30 31 32 33 30 30 30 30 30 34 33"},
        {102, "123444", "1D 6B 42 0B 30 31 32 33 34 30 30 30 30 30 34"},
        {102, "0123452", "1D 6B 42 0B 30 31 32 32 30 30 30 30 33 34 35"},
        {102, "01234567890", "1D 6B 42 0B 30 31 32 33 34 35 36 37 38 39 30"},
        {101, "01234567890", "1D 6B 41 0B 30 31 32 33 34 35 36 37 38 39 30"},
        // Codabar and Code 39 start and stop characters.
        {107, "B12C", "1D 6B 47 04 42 31 32 43"},
        {107, "B12", "1D 6B 47 04 42 31 32 41"},
        {107, "12D", "1D 6B 47 04 41 31 32 44"},
        {108, "*AB*", "1D 6B 45 04 2A 41 42 2A"},
        {108, "A-1 $", "1D 6B 45 07 2A 41 2D 31 20 24 2A"},
        // Code 128 automatic code sets; set C carries one byte per digit pair.
        {110, "A1B", "1D 6B 49 05 7B 42 41 31 42"},
        {110, "AB12345", "1D 6B 49 0B 7B 42 41 42 31 7B 41 32 33 34 35"},
        {110, "1234", "1D 6B 49 06 7B 41 31 32 33 34"},
        {110, "123", "1D 6B 49 07 7B 42 31 7B 41 32 33"},
        {110, "123A", "1D 6B 49 07 7B 43 0C 7B 42 33 41"},
        {110, "12A34", "1D 6B 49 0A 7B 43 0C 7B 42 41 7B 41 33 34"},
        {110, "9", "1D 6B 49 03 7B 42 39"},
        {110, "A", "1D 6B 49 03 7B 42 41"},
        {110, "99x00", "1D 6B 49 0A 7B 43 63 7B 42 78 7B 41 30 30"},
        // Parsed Code 128 is sent as given.
        {123, "{B{{", "1D 6B 49 04 7B 42 7B 7B"},
        {123, "{A\x01{SaZ", "1D 6B 49 07 7B 41 01 7B 53 61 5A"},
        {123, "{C\x63{1\x00", "1D 6B 49 06 7B 43 63 7B 31 00"},
        {123, "{B{4a{A{2\x1F", "1D 6B 49 0A 7B 42 7B 34 61 7B 41 7B 32 1F"},
        {201, "", "1D 6B 4B 02 00 FF"},
        {109, "\x7F", "1D 6B 48 01 7F"},
    };
    for (const auto& c : cases) {
        std::string data = c.data;
        if (c.symbology == 201 && data.empty())
            data = std::string("\x00\xFF", 2);
        if (c.symbology == 123 && data == "{C\x63{1")
            data += '\0';
        EXPECT_EQ(gsk(model, c.symbology, data), hexNorm(c.bytes)) << c.symbology << " " << c.data;
    }
}

TEST_F(BarcodeTest, CodeSetCPacksDigitPairs)
{
    model.code128CodeSet = 'C';
    EXPECT_EQ(gsk(model, 110, "1234"), "1D 6B 49 04 7B 43 0C 22");
    EXPECT_EQ(gsk(model, 110, "0099"), "1D 6B 49 04 7B 43 00 63");
    std::string err;
    EXPECT_EQ(gsk(model, 110, "123", &err), "refused");
    EXPECT_EQ(err, "Illegal data for symbology 110");
    EXPECT_EQ(gsk(model, 110, "12A4", &err), "refused");
    EXPECT_EQ(err, "Illegal data for symbology 110");
    EXPECT_EQ(gsk(model, 110, "12z", &err), "refused");
    EXPECT_EQ(err, "Illegal data for Code128 Parsed: Character 0x7A at 5 invalid; in CodeSet C");
}

TEST_F(BarcodeTest, Code128ModuleWidth)
{
    MByteBuffer out;
    model.barcodeWidth = 4;
    EXPECT_EQ(encode(model, {110, 50, 300, -1, -11}, "1", out), "");
    EXPECT_EQ(hexOf(out).substr(0, 35), "1B 61 00 1D 48 00 1D 68 32 1D 77 04");
    model.barcodeWidth = 0;
    for (auto c : {std::make_pair(300, "06"), std::make_pair(1, "02"), std::make_pair(-40, "02"),
                   std::make_pair(4, "04")}) {
        MByteBuffer o;
        EXPECT_EQ(encode(model, {110, 50, c.first, -1, -11}, "1", o), "");
        EXPECT_EQ(hexOf(o).substr(27, 8), std::string("1D 77 ") + c.second) << c.first;
    }
}

TEST_F(BarcodeTest, ModuleWidthTables)
{
    const struct {
        int symbology;
        int dots;
        int n; // -1: refused
    } cases[] = {
        {101, 0, 2},   {101, 284, 2}, {101, 285, 3}, {101, 379, 3}, {101, 380, 4}, {101, 474, 4},
        {101, 475, 5}, {101, 512, 5}, {101, 513, -1}, {101, -1, -1}, {104, 380, 4}, {104, 513, -1},
        {102, 152, 2}, {102, 153, 3}, {102, 203, 3}, {102, 204, 4}, {102, 254, 4}, {102, 255, 5},
        {102, 305, 5}, {102, 306, 6}, {102, 512, 6}, {102, 513, -1},
        {103, 200, 2}, {103, 201, 3}, {103, 267, 3}, {103, 268, 4}, {103, 334, 4}, {103, 335, 5},
        {103, 401, 5}, {103, 402, 6}, {103, 512, 6}, {103, 608, -1},
        {108, 0, 2},   {108, 512, 2}, {108, 513, -1},
        {109, 488, 2}, {109, 489, 3}, {109, 512, 3}, {109, 513, -1},
    };
    const char* data[] = {nullptr, "01234567890", "123456", "1234567", "4901234567894"};
    for (const auto& c : cases) {
        const char* d = c.symbology <= 104 ? data[c.symbology - 100] : "ABC";
        MByteBuffer out;
        const std::string err = encode(model, {c.symbology, 50, c.dots, -1, -11}, d, out);
        if (c.n < 0) {
            EXPECT_EQ(err, "Illegal 'width' parameter") << c.symbology << " " << c.dots;
            EXPECT_EQ(hexOf(out), "1B 61 00 1D 48 00 1D 68 32");
        } else {
            EXPECT_EQ(err, "") << c.symbology << " " << c.dots;
            char expect[16];
            std::snprintf(expect, sizeof expect, "1D 77 %02X", c.n);
            EXPECT_EQ(hexOf(out).substr(27, 8), expect) << c.symbology << " " << c.dots;
        }
    }
}

TEST_F(BarcodeTest, Refusals)
{
    const struct {
        BarcodeArgs args;
        std::string data;
        const char* message;
        const char* appended;
    } cases[] = {
        {{101, 50, 300, 0, -11}, "01234567890", "Illegal 'alignment' parameter", ""},
        {{101, 50, 300, -4, -11}, "01234567890", "Illegal 'alignment' parameter", ""},
        {{101, 50, 300, -1, -14}, "01234567890", "Illegal 'textPosition' parameter", "1B 61 00"},
        {{101, -1, 300, -1, -11}, "01234567890", "Illegal 'height' parameter", "1B 61 00 1D 48 00"},
        {{110, -1, 300, -1, -11}, "1", "Illegal 'height' parameter", "1B 61 00 1D 48 00"},
        {{101, 50, 513, -1, -11}, "01234567890", "Illegal 'width' parameter", "1B 61 00 1D 48 00 1D 68 32"},
        {{105, 50, 3, -1, -11}, "1", "Unsupported 'symbology' 105", "1B 61 00 1D 48 00 1D 68 32 1D 77 03"},
        {{0, 50, 3, -1, -11}, "1", "Unsupported 'symbology' 0", "1B 61 00 1D 48 00 1D 68 32 1D 77 03"},
        {{106, 50, 3, -1, -11}, "12345", "ITF ('symbology' 106) requires even number of digits",
         "1B 61 00 1D 48 00 1D 68 32 1D 77 03"},
        {{106, 50, 3, -1, -11}, "12A4", "Illegal data for symbology 106", "1B 61 00 1D 48 00 1D 68 32 1D 77 03"},
        {{101, 50, 300, -1, -11}, "0123456789012", "Illegal data for symbology 101",
         "1B 61 00 1D 48 00 1D 68 32 1D 77 03"},
        {{102, 50, 300, -1, -11}, "012345", "Illegal data for symbology 102", "1B 61 00 1D 48 00 1D 68 32 1D 77 05"},
        {{103, 50, 300, -1, -11}, "123456", "Illegal data for symbology 103", "1B 61 00 1D 48 00 1D 68 32 1D 77 04"},
        {{107, 50, 3, -1, -11}, "1", "Illegal data for symbology 107", "1B 61 00 1D 48 00 1D 68 32 1D 77 03"},
        {{107, 50, 3, -1, -11}, "", "Illegal data for symbology 107", "1B 61 00 1D 48 00 1D 68 32 1D 77 03"},
        {{108, 50, 3, -1, -11}, "abc", "Illegal data for symbology 108", "1B 61 00 1D 48 00 1D 68 32 1D 77 02"},
        {{109, 50, 3, -1, -11}, "\x80", "Illegal data for symbology 109", "1B 61 00 1D 48 00 1D 68 32 1D 77 02"},
        {{201, 50, 3, -1, -11}, "", "Illegal data for symbology 201", "1B 61 00 1D 48 00 1D 68 32 1D 77 03"},
        {{110, 50, 3, -1, -11}, "1{2", "Illegal data for symbology 110", "1B 61 00 1D 48 00 1D 68 32 1D 77 03"},
        {{110, 50, 3, -1, -11}, "", "Illegal data for symbology 110", "1B 61 00 1D 48 00 1D 68 32 1D 77 03"},
        {{110, 50, 3, -1, -11}, "\x80", "Illegal data for Code128 Parsed: Character 0x80 at 3 invalid; in CodeSet B",
         "1B 61 00 1D 48 00 1D 68 32 1D 77 03"},
        {{123, 50, 3, -1, -11}, "{A{A1", "Illegal data for Code128 Parsed: Bad special character {A at 4; in CodeSet A",
         "1B 61 00 1D 48 00 1D 68 32 1D 77 03"},
        {{123, 50, 3, -1, -11}, "{A{{", "Illegal data for Code128 Parsed: Bad special character {{ at 4; in CodeSet A",
         "1B 61 00 1D 48 00 1D 68 32 1D 77 03"},
        {{123, 50, 3, -1, -11}, "{C{S1", "Illegal data for Code128 Parsed: Bad special character {S at 4; in CodeSet C",
         "1B 61 00 1D 48 00 1D 68 32 1D 77 03"},
        {{123, 50, 3, -1, -11}, "{C{21", "Illegal data for Code128 Parsed: Bad special character {2 at 4; in CodeSet C",
         "1B 61 00 1D 48 00 1D 68 32 1D 77 03"},
        {{123, 50, 3, -1, -11}, "{Bx{Q", "Illegal data for Code128 Parsed: Bad special character {Q at 5; in CodeSet B",
         "1B 61 00 1D 48 00 1D 68 32 1D 77 03"},
        {{123, 50, 3, -1, -11}, "{Aa", "Illegal data for Code128 Parsed: Character 0x61 at 3 invalid; in CodeSet A",
         "1B 61 00 1D 48 00 1D 68 32 1D 77 03"},
        {{123, 50, 3, -1, -11}, "{B\x1F", "Illegal data for Code128 Parsed: Character 0x1F at 3 invalid; in CodeSet B",
         "1B 61 00 1D 48 00 1D 68 32 1D 77 03"},
        {{123, 50, 3, -1, -11}, "{Cd", "Illegal data for Code128 Parsed: Character 0x64 at 3 invalid; in CodeSet C",
         "1B 61 00 1D 48 00 1D 68 32 1D 77 03"},
        {{123, 50, 3, -1, -11}, "{B", "Illegal data for Code128 Parsed: Too little data",
         "1B 61 00 1D 48 00 1D 68 32 1D 77 03"},
        {{123, 50, 3, -1, -11}, "{Sx", "Illegal data for Code128 Parsed: Does not begin with Code Set characters",
         "1B 61 00 1D 48 00 1D 68 32 1D 77 03"},
        {{123, 50, 3, -1, -11}, "A{Bx", "Illegal data for Code128 Parsed: Does not begin with Code Set characters",
         "1B 61 00 1D 48 00 1D 68 32 1D 77 03"},
        // A brace with nothing after it is refused without reading past the data.
        {{123, 50, 3, -1, -11}, "{BA{", "Illegal data for Code128 Parsed: Bad special character { at 4; in CodeSet B",
         "1B 61 00 1D 48 00 1D 68 32 1D 77 03"},
        // One count byte cannot say more than 255.
        {{110, 50, 3, -1, -11}, std::string(300, 'A'), "Illegal data for symbology 110",
         "1B 61 00 1D 48 00 1D 68 32 1D 77 03"},
        {{110, 50, 3, -1, -11}, std::string(254, 'A'), "Illegal data for symbology 110",
         "1B 61 00 1D 48 00 1D 68 32 1D 77 03"},
        {{123, 50, 3, -1, -11}, "{B" + std::string(254, 'A'), "Illegal data for symbology 123",
         "1B 61 00 1D 48 00 1D 68 32 1D 77 03"},
        {{108, 50, 3, -1, -11}, std::string(254, 'A'), "Illegal data for symbology 108",
         "1B 61 00 1D 48 00 1D 68 32 1D 77 02"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.args.symbology) + " [" + c.data.substr(0, 20) + "]");
        MByteBuffer out;
        EXPECT_EQ(encode(model, c.args, c.data, out), c.message);
        EXPECT_EQ(hexOf(out), hexNorm(c.appended));
    }
}

TEST_F(BarcodeTest, LongestAcceptedTexts)
{
    // 252 data bytes after {B: 254 bytes, just inside one count byte.
    const std::string text(252, 'A');
    const std::string bytes = gsk(model, 110, text);
    ASSERT_NE(bytes, "refused");
    EXPECT_EQ(bytes.substr(0, 11), "1D 6B 49 FE");
    EXPECT_EQ(gsk(model, 123, "{B" + std::string(253, 'A')).substr(0, 11), "1D 6B 49 FF");
    EXPECT_EQ(gsk(model, 108, std::string(253, 'A')).substr(0, 11), "1D 6B 45 FF");
    EXPECT_EQ(gsk(model, 201, std::string(255, '\xFF')).substr(0, 11), "1D 6B 4B FF");
    EXPECT_EQ(gsk(model, 106, std::string(254, '1')).substr(0, 11), "1D 6B 46 FE");
    EXPECT_EQ(gsk(model, 123, "{A{Sa{Sa"), "1D 6B 49 08 7B 41 7B 53 61 7B 53 61");
}

TEST_F(BarcodeTest, ParsedCheckerReportsByText)
{
    MByteBuffer out;
    EXPECT_EQ(model.processCode128Data(&out, bufferOf("{BAb{1")), "");
    EXPECT_EQ(hexOf(out), "7B 42 41 62 7B 31");
    MByteBuffer out2;
    EXPECT_EQ(model.processCode128Data(&out2, bufferOf("{Bx{")), "Bad special character { at 4; in CodeSet B");
    EXPECT_EQ(model.processCode128Data(nullptr, bufferOf("{C12")), "");
}

TEST_F(BarcodeTest, SameOnEveryModel)
{
    for (const auto& e : allReceiptModels()) {
        e.model->code128CodeSet = 'A';
        MByteBuffer a;
        MByteBuffer b;
        EXPECT_EQ(encode(*e.model, {110, 50, 3, -1, -13}, "AB12345", a), "");
        EXPECT_EQ(encode(model, {110, 50, 3, -1, -13}, "AB12345", b), "");
        EXPECT_EQ(hexOf(a), hexOf(b)) << e.name;
    }
}

} // namespace
