// The service's side of the kiosk 2ST family: the predefined-image commands,
// what the print-mode command of a 2ST mode word carries, and the decoders
// of single kiosk commands, with indexes and file names from print data.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "MData.h"
#include "MOposException.h"
#include "Model2ST.h"
#include "PrintDataTestSupport.h"
#include "TempDir.h"

using namespace printdata_test;
using mutil::MByteBuffer;

namespace {

const char* const kPrintImage7 = "1F 68 1F 67 07 1D 5E 01 00 00 1F 68";

void writeFile(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::wstring wide(const std::string& s)
{
    return std::wstring(s.begin(), s.end());
}

// A kiosk printer as the open leaves it. The model's kiosk extension is
// shared by the process; each test gets it back as it found it.
class Kiosk2ST : public ::testing::Test {
protected:
    void SetUp() override
    {
        printer = printerOn(L"WY-Halvo", 50);
        kiosk = dynamic_cast<Model2ST*>(printer->model());
        ASSERT_NE(kiosk, nullptr);
        saved.mode2ST = kiosk->mode2ST;
        saved.sentMode2ST = kiosk->sentMode2ST;
        saved.option61 = kiosk->option61;
        saved.option64 = kiosk->option64;
        saved.imageNumber = kiosk->imageNumber;
        saved.imageFile = kiosk->imageFile;
        saved.macroNumber = kiosk->macroNumber;
        saved.macroText = kiosk->macroText;
        saved.macroTexts = kiosk->macroTexts;
        saved.selections = kiosk->selections;
        saved.messageTexts = kiosk->messageTexts;
        saved.messageAttrs = kiosk->messageAttrs;
    }

    void TearDown() override
    {
        kiosk->mode2ST = saved.mode2ST;
        kiosk->sentMode2ST = saved.sentMode2ST;
        kiosk->option61 = saved.option61;
        kiosk->option64 = saved.option64;
        kiosk->imageNumber = saved.imageNumber;
        kiosk->imageFile = saved.imageFile;
        kiosk->macroNumber = saved.macroNumber;
        kiosk->macroText = saved.macroText;
        kiosk->macroTexts = saved.macroTexts;
        kiosk->selections = saved.selections;
        kiosk->messageTexts = saved.messageTexts;
        kiosk->messageAttrs = saved.messageAttrs;
    }

    // The print-mode command of the base word with the 2ST bit.
    std::string kioskPrintMode()
    {
        printer->printMode().setCurrentPrintMode(printer->printMode().basePrintMode() | PMODE_2ST);
        return hex(printer->getPrintMode().ref());
    }
    std::string modelPrintMode()
    {
        return hex(printer->model()->getPrintMode(printer->printMode().basePrintMode() | PMODE_2ST, 0).ref());
    }

    void decode(void (MData::*decoder)(MByteBuffer), const std::string& command)
    {
        MData parser(printer.get());
        (parser.*decoder)(bytesOf(command));
    }

    std::unique_ptr<OposPrinter> printer;
    Model2ST* kiosk = nullptr;
    struct {
        int mode2ST, sentMode2ST, option61, option64, imageNumber, macroNumber;
        std::wstring imageFile, macroText;
        std::vector<std::wstring> macroTexts;
        std::vector<int> selections;
        DPMODE_ESC_2_4_X_Y_TEXT messageTexts;
        DPMODE_ESC_2_3_X_Y_Z messageAttrs;
    } saved;
    upostest::TempDir dir{"upos-2st"};
};

TEST_F(Kiosk2ST, PrintBinFile)
{
    EXPECT_EQ(hex(printer->printBinFile(0, -1).ref()), "");
    EXPECT_EQ(hex(printer->printBinFile(0, 7).ref()), kPrintImage7);
    // The printer gets the number's low byte; the gate changes nothing.
    EXPECT_EQ(hex(printer->printBinFile(1, 0x107).ref()), kPrintImage7);
    EXPECT_EQ(hex(printer->printBinFile(0, 0).ref()), "1F 68 1F 67 00 1D 5E 01 00 00 1F 68");
}

TEST_F(Kiosk2ST, BuildBinFileReadsOnlyConfiguredImages)
{
    const std::string image = std::string("\x10\x20\x85\x01\x02", 5);
    writeFile(dir.file("logo.bin"), image);
    writeFile(dir.file("short.bin"), "ab");
    writeFile(dir.file("other.bin"), "secret");
    writeFile(dir.file("large.bin"), std::string(OposPrinter::MaxBinFileBytes + 5, '\x03'));
    printer->images().setPredefinedImage(0, wide(dir.file("logo.bin")));
    printer->images().setPredefinedImage(4, wide(dir.file("short.bin")));
    printer->images().setPredefinedImage(24, wide(dir.file("large.bin")));
    printer->images().setPredefinedImage(7, wide(dir.file("missing.bin")));

    struct Row {
        std::string file;
        std::string bytes;
        int number;
    };
    const Row rows[] = {
        // The third byte, signed, is the number the printer keeps it under.
        {dir.file("logo.bin"), hex(image), -123},
        {dir.file("short.bin"), "61 62", 0},
        // A file the configuration does not name is not read.
        {dir.file("other.bin"), "", -1},
        {"", "", -1},
    };
    for (const Row& r : rows) {
        std::wstring name = wide(r.file);
        int number = 99;
        EXPECT_EQ(hex(printer->buildBinFile(0, name, number).ref()), r.bytes) << r.file;
        EXPECT_EQ(number, r.number) << r.file;
    }

    std::wstring large = wide(dir.file("large.bin"));
    int number = 99;
    EXPECT_EQ(printer->buildBinFile(0, large, number)->length(), OposPrinter::MaxBinFileBytes);
    EXPECT_EQ(number, 3);

    std::wstring missing = wide(dir.file("missing.bin"));
    try {
        printer->buildBinFile(0, missing, number);
        ADD_FAILURE() << "a configured image that cannot be read";
    } catch (mutil::MOposException* e) {
        EXPECT_EQ(e->GetErrorCode(), 106);
        delete e;
    }
}

TEST_F(Kiosk2ST, PrintModeCarriesThePendingImage)
{
    writeFile(dir.file("logo.bin"), std::string("\x10\x20\x07", 3));
    writeFile(dir.file("other.bin"), std::string("\x10\x20\x08", 3));
    printer->images().setPredefinedImage(2, wide(dir.file("logo.bin")));
    printer->images().setImageId(3, 7);
    const std::string mode = modelPrintMode();

    struct Row {
        const char* what;
        int imageNumber;
        std::string imageFile;
        std::string added;
    };
    const Row rows[] = {
        {"nothing pending", -1, "", ""},
        {"configured image 3, stored as 7", 3, "", kPrintImage7},
        {"configured image 4, never stored", 4, "", ""},
        {"no file named", 0, "", "1F 68 1F 68"},
        {"a configured file", 0, dir.file("logo.bin"), cat({"10 20 07", kPrintImage7})},
        {"a file print data named", 0, dir.file("other.bin"), ""},
        {"out of range", 26, "", ""},
    };
    for (const Row& r : rows) {
        kiosk->imageNumber = r.imageNumber;
        kiosk->imageFile = wide(r.imageFile);
        EXPECT_EQ(kioskPrintMode(), cat({mode, r.added})) << r.what;
        // One print-mode command uses it up.
        EXPECT_EQ(kiosk->imageNumber, -1) << r.what;
        EXPECT_EQ(kioskPrintMode(), mode) << r.what;
    }

    // A receipt model has no kiosk side: the 2ST bit adds nothing.
    auto receipt = printerOn(L"OLM-Orvel", 42);
    receipt->printMode().setCurrentPrintMode(PMODE_2ST);
    EXPECT_EQ(hex(receipt->getPrintMode().ref()), hex(receipt->model()->getPrintMode(PMODE_2ST, 0).ref()));
}

TEST_F(Kiosk2ST, PendingCommandsHaveABufferWithoutEnable)
{
    // A 2ST mode with pending attribute and option commands: those for the
    // kiosk buffer land there, the others follow the print mode.
    kiosk->mode2ST = 2;
    kiosk->sentMode2ST = 0;
    kiosk->option64 = 1;
    kiosk->option61 = 0;
    const std::string added = kioskPrintMode().substr(modelPrintMode().size());
    EXPECT_EQ(added.substr(0, 9), " 1F 60 02");
    EXPECT_EQ(added.substr(added.size() - 8), "1F 61 00");
    EXPECT_EQ(hex(printer->printMode().kioskCommands()), "1F 64 01");
}

TEST_F(Kiosk2ST, ParsedEmbeddedKioskCommandAddsOnlyThePrintMode)
{
    MByteBuffer data = bytesOf(std::string("\x1b|11E\x1b[2ST;5;0!v", 16));
    PrintData record;
    printer->parseData(false, data, record);
    MByteBuffer all;
    for (auto& b : record.data)
        all.append(b.ref());
    const std::string base = hex(printer->getBasePrintMode().ref());
    EXPECT_EQ(hex(all), cat({base, modelPrintMode(), "1B 5B 32 53 54 3B 35 3B 30 21 76", base}));
}

TEST_F(Kiosk2ST, MessageAttributeAndTextDecoders)
{
    decode(&MData::handleESC2ST_2_3_x_y_z, "\x1b[2ST;2;3;1;2;123!v");
    EXPECT_EQ(kiosk->messageAttrs.x[1], 1);
    EXPECT_EQ(kiosk->messageAttrs.y[1], 1);
    EXPECT_EQ(kiosk->messageAttrs.z[1][1], 123);

    decode(&MData::handleESC2ST_2_4_x_y_text, "\x1b[2ST;2;4;2;1;=hello");
    EXPECT_EQ(kiosk->messageTexts.x[2], 1);
    EXPECT_EQ(kiosk->messageTexts.y[0], 1);
    const size_t fixedLength = DPMODE_ESC_2_4_X_Y_TEXT::TextLength;
    EXPECT_EQ(kiosk->messageTexts.text[2][0].size(), fixedLength);
    EXPECT_EQ(std::wstring(kiosk->messageTexts.text[2][0].c_str()), L"hello");

    // Positions outside the three columns and two rows only set the first
    // column's or row's flag; no attribute or text is stored anywhere.
    kiosk->messageAttrs = DPMODE_ESC_2_3_X_Y_Z();
    kiosk->messageTexts = DPMODE_ESC_2_4_X_Y_TEXT();
    const char* const outside[] = {"9;1", "1;7", "-;2", "2;0"};
    for (const char* position : outside) {
        decode(&MData::handleESC2ST_2_3_x_y_z, std::string("\x1b[2ST;2;3;") + position + ";44!v");
        decode(&MData::handleESC2ST_2_4_x_y_text, std::string("\x1b[2ST;2;4;") + position + ";=bad");
    }
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 2; ++j) {
            EXPECT_EQ(kiosk->messageAttrs.z[i][j], -1) << i << "," << j;
            EXPECT_EQ(kiosk->messageTexts.text[i][j][0], L'\0') << i << "," << j;
        }
    EXPECT_EQ(kiosk->messageAttrs.x[0], 1);
    EXPECT_EQ(kiosk->messageAttrs.y[0], 1);

    // Commands too short for their fields change nothing.
    kiosk->messageAttrs.SetDataInit();
    decode(&MData::handleESC2ST_2_3_x_y_z, "\x1b[2ST;2;3;1");
    decode(&MData::handleESC2ST_2_4_x_y_text, "\x1b[2ST");
    EXPECT_EQ(kiosk->messageAttrs.x[1], -1);
    EXPECT_EQ(kiosk->messageAttrs.x[0], -1);
}

TEST_F(Kiosk2ST, MessageDecodersStayInsideTheirLists)
{
    decode(&MData::handleESC2ST_4_n_text, "\x1b[2ST;4;3;=abc");
    EXPECT_EQ(kiosk->macroNumber, 3);
    EXPECT_EQ(kiosk->macroText, L"abc");
    EXPECT_EQ(kiosk->macroTexts[3], L"abc");
    // An empty text marks the message instead.
    decode(&MData::handleESC2ST_4_n_text, "\x1b[2ST;4;7;=");
    EXPECT_EQ(kiosk->selections[7], 1);
    EXPECT_EQ(kiosk->macroNumber, 3);

    decode(&MData::handleESC2ST_4_n_text_10_50, "\x1b[2ST;4;42;=xyz");
    EXPECT_EQ(kiosk->macroTexts[42], L"xyz");
    decode(&MData::handleESC2ST_4_n_text_10_50, "\x1b[2ST;4;50;=");
    EXPECT_EQ(kiosk->selections[50], 1);

    // Numbers past the lists (60 texts, 51 marks) and fields that are no
    // number are ignored.
    const std::vector<std::wstring> texts = kiosk->macroTexts;
    const std::vector<int> marks = kiosk->selections;
    decode(&MData::handleESC2ST_4_n_text_10_50, "\x1b[2ST;4;75;=far");
    decode(&MData::handleESC2ST_4_n_text_10_50, "\x1b[2ST;4;99;=");
    decode(&MData::handleESC2ST_4_n_text_10_50, "\x1b[2ST;4;55;=");
    decode(&MData::handleESC2ST_4_n_text, "\x1b[2ST;4;x;=abc");
    decode(&MData::handleESC2ST_4_n_text, "\x1b[2ST;4");
    EXPECT_EQ(kiosk->macroTexts, texts);
    EXPECT_EQ(kiosk->selections, marks);
    EXPECT_EQ(kiosk->macroNumber, 42);
}

TEST_F(Kiosk2ST, ImageDecoderAndAFileNameFromPrintData)
{
    decode(&MData::handleESC2ST_3_n_filename, "\x1b[2ST;3;4;x");
    EXPECT_EQ(kiosk->imageNumber, 4);
    decode(&MData::handleESC2ST_3_n_filename, "\x1b[2ST;3;12;x");
    EXPECT_EQ(kiosk->imageNumber, 12);

    // Print data may name any file; the print-mode command reads none
    // that the configuration does not name.
    writeFile(dir.file("private"), "top secret");
    decode(&MData::handleESC2ST_3_n_filename, "\x1b[2ST;3;0;=" + dir.file("private"));
    EXPECT_EQ(kiosk->imageNumber, 0);
    EXPECT_EQ(kiosk->imageFile, wide(dir.file("private")));
    const std::string mode = modelPrintMode();
    EXPECT_EQ(kioskPrintMode(), mode);
    EXPECT_EQ(printer->images().imageId(0), -1);
}

TEST(Kiosk2STReceipt, DecodersLeaveAReceiptModelAlone)
{
    auto printer = printerOn(L"OLM-Orvel", 42);
    MData parser(printer.get());
    parser.handleESC2ST_2_3_x_y_z(bytesOf("\x1b[2ST;2;3;1;2;123!v"));
    parser.handleESC2ST_2_4_x_y_text(bytesOf("\x1b[2ST;2;4;2;1;=hello"));
    parser.handleESC2ST_4_n_text(bytesOf("\x1b[2ST;4;3;=abc"));
    parser.handleESC2ST_4_n_text_10_50(bytesOf("\x1b[2ST;4;42;=xyz"));
    parser.handleESC2ST_3_n_filename(bytesOf("\x1b[2ST;3;0;=x"));
    EXPECT_EQ(parser.model2ST, nullptr);
}

} // namespace
