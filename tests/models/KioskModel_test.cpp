#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ModelConstants.h"
#include "Model_Halvo.h"
#include "Model_Vimba.h"

namespace {

typedef std::vector<int> Bytes;

Bytes bytesOf(const mutil::MByteBuffer& b)
{
    Bytes v;
    for (int i = 0; i < b.length(); ++i)
        v.push_back(b.get(i));
    return v;
}

mutil::MByteBuffer bufferOf(const Bytes& v)
{
    mutil::MByteBuffer b;
    for (int x : v)
        b.append(x);
    return b;
}

Bytes operator+(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

std::unique_ptr<KioskModel> makeModel(const std::string& name)
{
    if (name == "Halvo")
        return std::unique_ptr<KioskModel>(new Model_Halvo());
    return std::unique_ptr<KioskModel>(new Model_Vimba());
}

class KioskBoth : public testing::TestWithParam<std::string> {
protected:
    void SetUp() override { model = makeModel(GetParam()); }
    std::unique_ptr<KioskModel> model;
};

INSTANTIATE_TEST_SUITE_P(Kiosk, KioskBoth, testing::Values("Halvo", "Vimba"));

TEST_P(KioskBoth, Description)
{
    const std::wstring name = GetParam() == "Halvo" ? L"WY-Halvo" : L"WY-Vimba";
    const ModelInfo& m = *model;
    EXPECT_EQ(L"QALV " + name + L" POS Printer", m.deviceDescription);
    EXPECT_EQ(name + L" Printer", m.deviceName);
    EXPECT_EQ(L"QALV " + name + L" Cash Drawer", m.drawerDescription);
    EXPECT_EQ(name + L" Drawer", m.drawerName);
    EXPECT_EQ(name, m.modelName);
    EXPECT_EQ(L"QALV Printer Service", m.serviceDescription);
    EXPECT_EQ(L"437,850,852,858,860,863,865,866,1252,932", m.characterSetList);
    EXPECT_EQ(L"50,67", m.recLineCharsList);
    EXPECT_EQ(L"0,180,R90,L90", m.recBarCodeRotationList);
    EXPECT_EQ(L"0,180,R90,L90", m.recBitmapRotationList);
    EXPECT_EQ(L"disable,enable", m.presentList);
    EXPECT_EQ(L"Retraction mode,Ejection mode,Holding waiting mode,Spit out mode", m.presenterModeList);
    std::wstring down80, down100 = L",";
    for (int i = 80; i >= 56; --i)
        down80 += std::to_wstring(i) + (i > 56 ? L"," : L"");
    for (int i = 100; i >= 10; --i)
        down100 += std::to_wstring(i) + (i > 10 ? L"," : L"");
    EXPECT_EQ(down80, m.optionText3);
    EXPECT_EQ(down100, m.presenterText3);

    const struct {
        const char* field;
        double value;
        double expect;
    } values[] = {
        {"capPowerReporting", double(m.capPowerReporting), 1},
        {"capRecMarkFeed", double(m.capRecMarkFeed), 1},
        {"capRec2Color", double(m.capRec2Color), 1},
        {"use2ST", double(m.use2ST), 0},
        {"leftMargin", double(m.leftMargin), 2},
        {"rightMargin", double(m.rightMargin), 2},
        {"presenterEnable", double(m.presenterEnable), 0},
        {"presentStartLength", double(m.presentStartLength), 10},
        {"presenterWaitTime", double(m.presenterWaitTime), 3},
        {"presenterMode", double(m.presenterMode), 1},
        {"fontACharsPerLine", double(m.fontACharsPerLine), 50},
        {"fontBCharsPerLine", double(m.fontBCharsPerLine), 67},
        {"dotsPerLine", double(m.dotsPerLine), 608},
        {"pageWidthFactor", m.pageWidthFactor, 1.0},
        {"dpiVertical", double(m.dpiVertical), 203},
        {"dpiHorizontal", double(m.dpiHorizontal), 203},
        {"recSidewaysMaxChars", double(m.recSidewaysMaxChars), 116},
        {"maxFeedDots", double(m.maxFeedDots), 640000},
        {"maxLineSpacingDots", double(m.maxLineSpacingDots), 180},
        {"cutterDistanceDots", double(m.cutterDistanceDots), 112},
        {"lineGapDots", double(m.lineGapDots), 6},
        {"rotatedGapDots", double(m.rotatedGapDots), 3},
        {"hriTextHeightDots", double(m.hriTextHeightDots), 24},
        {"fontAWidth", double(m.fontAWidth), 12},
        {"fontAHeight", double(m.fontAHeight), 24},
        {"fontBWidth", double(m.fontBWidth), 9},
        {"fontBHeight", double(m.fontBHeight), 17},
        {"ioSupport0", double(m.ioSupport[0]), 1},
        {"ioSupport1", double(m.ioSupport[1]), 1},
        {"ioSupport2", double(m.ioSupport[2]), 3},
        {"ioSupport3", double(m.ioSupport[3]), 3},
        {"twipsPerDot", double(m.twipsPerDot), 7},
        {"families", double(m.bitmapInfo.families.size()), 6},
        {"family0 width", double(m.bitmapInfo.families[0]->maxWidth), 304},
        {"family1 width", double(m.bitmapInfo.families[1]->maxWidth), 608},
        {"flashSupported", double(m.bitmapInfo.flashSupported), 1},
        {"tallyRecords", double(m.tallyRecords.size()), 0},
    };
    for (const auto& v : values)
        EXPECT_EQ(v.expect, v.value) << v.field;
    EXPECT_TRUE(m.tallyFilePath.empty());
    EXPECT_EQ(model.get(), dynamic_cast<KioskModel*>(static_cast<ModelInfo*>(model.get())));
    EXPECT_NE(nullptr, dynamic_cast<Model2ST*>(static_cast<ModelInfo*>(model.get())));
}

struct OpCase {
    const char* what;
    PrintDataOp op;
    int arg;
    std::vector<int> io;  // empty: null io
    Bytes bytes;
    int result;
    int out;  // expected io[0] afterwards, -99 to skip
};

Bytes tallyRequest()
{
    return Bytes({0x1D, 0x99, SETTINGS_WRITE_GUARD[0], SETTINGS_WRITE_GUARD[1], SETTINGS_WRITE_GUARD[2],
                  SETTINGS_WRITE_GUARD[3], 0x3E, 0xFF});
}

TEST_P(KioskBoth, CommandBytes)
{
    const OpCase cases[] = {
        {"cut 0", PDO_CUT, 0, {}, {}, 1, -99},
        {"cut -5", PDO_CUT, -5, {}, {}, 1, -99},
        {"cut 1", PDO_CUT, 1, {}, {0x1D, 0x56, 0x01}, 1, -99},
        {"cut 99", PDO_CUT, 99, {}, {0x1D, 0x56, 0x01}, 1, -99},
        {"cut 100", PDO_CUT, 100, {}, {0x1D, 0x56, 0x00}, 1, -99},
        {"cut 150", PDO_CUT, 150, {}, {0x1D, 0x56, 0x00}, 1, -99},
        {"stamp", PDO_STAMP, 0, {}, {}, 0, -99},
        {"feed lines 3", PDO_FEED_LINES, 3, {}, {0x1B, 0x64, 0x03}, 1, -99},
        {"feed lines 300", PDO_FEED_LINES, 300, {}, {0x1B, 0x64, 0xFF}, 1, -99},
        {"feed dots 24", PDO_FEED_DOTS, 24, {}, {0x1B, 0x4A, 0x18}, 1, -99},
        {"feed dots -6", PDO_FEED_DOTS, -6, {}, {0x1B, 0x4A, 0xFA}, 1, -99},
        {"paper status", PDO_PAPER_STATUS, 0, {}, {0x1F, 0x06, 0x00}, 1, -99},
        {"rts", PDO_REALTIME_STATUS, 0, {0}, {0x10, 0x04, 0x0C}, 1, 1},
        {"rts null", PDO_REALTIME_STATUS, 0, {}, {0x10, 0x04, 0x0C}, 0, -99},
        {"asb on", PDO_ASB, 1, {0}, {0x1D, 0x61, 0x0F}, 1, 8},
        {"asb off", PDO_ASB, 0, {0}, {0x1D, 0x61, 0x00}, 1, 8},
        {"asb null", PDO_ASB, 1, {}, {0x1D, 0x61, 0x0F}, 0, -99},
        {"clear", PDO_CLEAR, 0, {}, {0x10, 0x05, 0x02}, 1, -99},
        {"nv bitmap", PDO_NV_BITMAP, 0, {3, 0}, {0x1C, 0x70, 0x03, 0x00}, 1, -99},
        {"nv bitmap null", PDO_NV_BITMAP, 0, {}, {}, 0, -99},
        {"mark feed 0", PDO_MARK_FEED, 0, {}, {0x1B, 0x63, 0x30, 0x99}, 1, -99},
        {"mark feed 2", PDO_MARK_FEED, 2, {}, {0x1D, 0x0C}, 1, -99},
        {"mark feed 8", PDO_MARK_FEED, 8, {}, {}, 0, -99},
        {"mark feed 1", PDO_MARK_FEED, 1, {}, {}, 0, -99},
        {"drawer 1", PDO_DRAWER_PULSE, 1, {200, 200}, {0x1B, 0x3D, 0x01, 0x1B, 0x70, 0x00, 0x64, 0x64}, 1, -99},
        {"drawer 2", PDO_DRAWER_PULSE, 2, {600, -5}, {0x1B, 0x3D, 0x01, 0x1B, 0x70, 0x01, 0xFF, 0x00}, 1, -99},
        {"drawer 2 short", PDO_DRAWER_PULSE, 2, {100, 50}, {0x1B, 0x3D, 0x01, 0x1B, 0x70, 0x01, 0x32, 0x19}, 1, -99},
        {"drawer limits", PDO_DRAWER_PULSE, 1, {1, 511}, {0x1B, 0x3D, 0x01, 0x1B, 0x70, 0x00, 0x00, 0xFF}, 1, -99},
        {"drawer null", PDO_DRAWER_PULSE, 1, {}, {}, 0, -99},
        {"tally", PDO_TALLY, 0, {0}, tallyRequest(), 1, 400},
        {"tally null", PDO_TALLY, 0, {}, tallyRequest(), 0, -99},
        {"op 13", static_cast<PrintDataOp>(13), 0, {0}, {}, 0, 0},
        {"op 15", static_cast<PrintDataOp>(15), 0, {0}, {}, 0, 0},
    };
    for (const OpCase& c : cases) {
        SCOPED_TRACE(c.what);
        mutil::MByteBuffer out = bufferOf({0xAA});
        std::vector<int> io = c.io;
        int r = model->addPrintData(&out, c.op, c.arg, io.empty() ? nullptr : io.data());
        EXPECT_EQ(c.result, r);
        EXPECT_EQ(Bytes({0xAA}) + c.bytes, bytesOf(out));
        if (c.out != -99) {
            EXPECT_EQ(c.out, io[0]);
        }
    }
    EXPECT_EQ(0, model->addPrintData(nullptr, PDO_CUT, 100, nullptr));
}

TEST_P(KioskBoth, TallyRequestGuardDiffersFromInitialisationGuard)
{
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(SETTINGS_WRITE_GUARD[i], KIOSK_CR_WRITE_GUARD[i]);
    EXPECT_NE(SETTINGS_WRITE_GUARD[3], KIOSK_CR_WRITE_GUARD[3]);
}

Bytes initialisation(int cr, bool reset)
{
    Bytes b(250, 0);
    b = b + Bytes({0x1B, 0x73, KIOSK_CR_WRITE_GUARD[0], KIOSK_CR_WRITE_GUARD[1], KIOSK_CR_WRITE_GUARD[2],
                   KIOSK_CR_WRITE_GUARD[3], cr, 0x00, 0x00});
    b = b + Bytes({0x1B, 0x4A, 0x00});
    if (reset)
        b = b + Bytes({0x1B, 0x40});
    return b + Bytes({0x10, 0x05, 0x02, 0x1B, 0x3D, 0x01, 0x1B, 0x63, 0x33, 0x0F, 0x1B, 0x63, 0x34, 0x00, 0x1D,
                      0x50, 0xCB, 0x00, 0xCB, 0x00, 0x1D, 0x61, 0x0F});
}

TEST_P(KioskBoth, Initialisation)
{
    const struct {
        int crCommand;
        int arg;
        std::size_t length;
        int crByte;
    } cases[] = {{1, 1, 287, 1}, {1, 0, 285, 1}, {0, 1, 287, 0}, {0, 0, 285, 0}, {2, 1, 287, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "cr " << c.crCommand << " arg " << c.arg);
        model->crCommand = c.crCommand;
        mutil::MByteBuffer out;
        EXPECT_EQ(1, model->addPrintData(&out, PDO_INITIALIZE, c.arg, nullptr));
        Bytes b = bytesOf(out);
        EXPECT_EQ(c.length, b.size());
        EXPECT_EQ(initialisation(c.crByte, c.arg == 1), b);
    }
    // A caller's bytes stay in front.
    mutil::MByteBuffer out = bufferOf({0x41, 0x41});
    model->crCommand = 0;
    model->addPrintData(&out, PDO_INITIALIZE, 1, nullptr);
    EXPECT_EQ(Bytes({0x41, 0x41}) + initialisation(0, true), bytesOf(out));
}

TEST_P(KioskBoth, PrintModes)
{
    const struct {
        int mode;
        Bytes bytes;
    } cases[] = {
        {0, {0x1C, 0x21, 0x00, 0x1B, 0x21, 0x00, 0x1D, 0x42, 0x00}},
        {0x88, {0x1C, 0x21, 0x88, 0x1B, 0x21, 0x88, 0x1B, 0x2D, 0x01, 0x1D, 0x42, 0x00}},
        {0x180, {0x1C, 0x21, 0x80, 0x1B, 0x21, 0x80, 0x1B, 0x2D, 0x02, 0x1D, 0x42, 0x00}},
        {0x110000, {0x1C, 0x21, 0x0C, 0x1B, 0x21, 0x30, 0x1D, 0x42, 0x00}},
        {0x020000, {0x1C, 0x21, 0x08, 0x1B, 0x21, 0x10, 0x1D, 0x42, 0x00, 0x1D, 0x21, 0x02}},
        {0x770000, {0x1C, 0x21, 0x0C, 0x1B, 0x21, 0x30, 0x1D, 0x42, 0x00, 0x1D, 0x21, 0x55}},
        {0x2200, {0x1C, 0x21, 0x00, 0x1B, 0x21, 0x00, 0x1D, 0x42, 0x01, 0x1B, 0x72, 0x01, 0x1B, 0x43, 0x00}},
        {0xCC01, {0x1C, 0x21, 0x01, 0x1B, 0x21, 0x01, 0x1D, 0x42, 0x00}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.bytes, bytesOf(*model->getPrintMode(c.mode, 1))) << std::hex << c.mode;

    int fontB = -1;
    EXPECT_EQ(Bytes({0x1C, 0x21, 0x00, 0x1B, 0x21, 0x00, 0x1D, 0x42, 0x00, 0x1B, 0x72, 0x00, 0x1B, 0x61, 0x00}),
              bytesOf(*model->getBasePrintMode(50, fontB)));
    EXPECT_EQ(0, fontB);
    EXPECT_EQ(Bytes({0x1C, 0x21, 0x01, 0x1B, 0x21, 0x01, 0x1D, 0x42, 0x00, 0x1B, 0x72, 0x00, 0x1B, 0x61, 0x00}),
              bytesOf(*model->getBasePrintMode(51, fontB)));
    EXPECT_EQ(1, fontB);
}

TEST_P(KioskBoth, PrinterSettingsAndCodePages)
{
    const Bytes head = {0x1B, 0x3D, 0x01, 0x1B, 0x4A, 0x00, 0x1B, 0x61, 0x00};
    const Bytes base = {0x1C, 0x21, 0x00, 0x1B, 0x21, 0x00, 0x1D, 0x42, 0x00, 0x1B, 0x72, 0x00, 0x1B, 0x61, 0x00};
    const Bytes tail = {0x1B, 0x7B, 0x00, 0x1B, 0x33, 0x1E};
    const struct {
        int characterSet;
        int international;
        Bytes middle;
    } cases[] = {
        {437, -1, {0x1B, 0x74, 0x00}}, {932, -1, {}},  {998, -1, {0x1B, 0x74, 0x13}},
        {999, -1, {0x1B, 0x74, 0x10}}, {1252, -1, {0x1B, 0x74, 0x10}}, {936, -1, {}},
        {-1, -1, {}},                  {850, 0, {0x1B, 0x74, 0x02, 0x1B, 0x52, 0x00}},
    };
    for (const auto& c : cases) {
        int fontB = -1;
        EXPECT_EQ(head + c.middle + base + tail,
                  bytesOf(*model->getPrinterSettings(c.characterSet, c.international, 50, 30, 0, 0, fontB)))
            << c.characterSet;
        EXPECT_EQ(0, fontB);
    }
    int fontB = 0;
    Bytes b = bytesOf(*model->getPrinterSettings(437, -1, 67, 24, 1, 0, fontB));
    EXPECT_EQ(1, fontB);
    EXPECT_EQ(Bytes({0x1B, 0x7B, 0x01, 0x1B, 0x33, 0x18}), Bytes(b.end() - 6, b.end()));

    const int pages[][2] = {{998, 858}, {999, 1252}, {932, 932}, {936, 936}, {437, 437}};
    for (const auto& p : pages)
        EXPECT_EQ(p[1], model->getCodePage(p[0], 5));
}

TEST_P(KioskBoth, LineWidth)
{
    const struct {
        int width, left, right;
        int dots, a, b;
        const wchar_t* list;
    } cases[] = {
        {58, 0, 0, 464, 38, 51, L"38,51"},
        {58, 7, 9, 336, 28, 37, L"28,37"},
        {80, 2, 2, 608, 50, 67, L"50,67"},
    };
    for (const auto& c : cases) {
        model->recSidewaysMaxChars = 116;
        model->calLineWidth(c.width, c.left, c.right);
        EXPECT_EQ(c.dots, model->dotsPerLine);
        EXPECT_EQ(c.a, model->fontACharsPerLine);
        EXPECT_EQ(c.b, model->fontBCharsPerLine);
        EXPECT_EQ(c.list, model->recLineCharsList);
        EXPECT_EQ(364, model->recSidewaysMaxChars);
        // The bit-image limits keep the width the model was made with.
        EXPECT_EQ(608, model->bitmapInfo.families[1]->maxWidth);
    }
    model->calLineWidth(58, 0, 0);
    int fontB = 0;
    model->getBasePrintMode(39, fontB);
    EXPECT_EQ(1, fontB);
}

TEST_P(KioskBoth, RealTimeStatusCarriesNoInformation)
{
    const struct {
        Bytes reply;
        int result, status;
    } cases[] = {{{0x40}, 1, 0}, {{0x00, 0xFF}, 1, 0}, {{0x12}, 1, 0}, {{}, 0, -1}};
    for (const auto& c : cases) {
        mutil::MByteBuffer b = bufferOf(c.reply);
        int status = 77;
        EXPECT_EQ(c.result, model->parseRTS(&b, &status));
        EXPECT_EQ(c.status, status);
    }
}

TEST(KioskModel, HalvoStatusMessages)
{
    Model_Halvo m;
    const struct {
        Bytes bytes;
        int kind;
    } framing[] = {{{}, 1},
                   {{0x00}, 1},
                   {{0x40}, 0},
                   {{0x00, 0x80}, 0},
                   {{0x00, 0x00, 0xFF}, 1},
                   {{0x00, 0x00, 0xFF, 0xF0}, 2},
                   {{0x00, 0x00, 0x00, 0xF3}, 2},
                   {{0x00, 0x00, 0x00, 0xE0}, 0},
                   {{0x00, 0x00, 0x00, 0xF0, 0xFF}, 2}};
    for (const auto& f : framing) {
        mutil::MByteBuffer b = bufferOf(f.bytes);
        EXPECT_EQ(f.kind, m.isASB(&b)) << testing::PrintToString(f.bytes);
    }

    const struct {
        Bytes bytes;
        int result, status;
    } decode[] = {
        {{0x01, 0x00, 0x00, 0xF0}, 1, 0x4},      {{0x02, 0x00, 0x00, 0xF0}, 1, 0x1},
        {{0x04, 0x00, 0x00, 0xF0}, 1, 0x2},      {{0x10, 0x00, 0x00, 0xF0}, 1, 0x30},
        {{0x20, 0x00, 0x00, 0xF0}, 1, 0x2000},   {{0x80, 0x00, 0x00, 0xF0}, 1, 0x4000},
        {{0x08, 0x00, 0x00, 0xF0}, 1, 0x0},      {{0x00, 0x02, 0x00, 0xF0}, 1, 0x8000},
        {{0x00, 0x04, 0x00, 0xF0}, 1, 0x10000},  {{0x00, 0x10, 0x00, 0xF0}, 1, 0x20000},
        {{0xB7, 0x16, 0x00, 0xF0}, 1, 0x3E037},  {{0x00, 0x00, 0x00, 0xF0, 0x00, 0x08, 0x00, 0xF4}, 1, 0},
        {{0x00, 0x00, 0x00}, 0, -1},             {{0x40, 0x00, 0x00, 0xF0}, 0, -1},
    };
    for (const auto& d : decode) {
        mutil::MByteBuffer b = bufferOf(d.bytes);
        int status = 77;
        EXPECT_EQ(d.result, m.parseASB(&b, &status)) << testing::PrintToString(d.bytes);
        EXPECT_EQ(d.status, status) << testing::PrintToString(d.bytes);
    }
}

TEST(KioskModel, VimbaStatusMessages)
{
    Model_Vimba m;
    const Bytes head = {0x00, 0x00, 0x00, 0xF0};
    const struct {
        Bytes bytes;
        int kind;
    } framing[] = {{{}, 1},
                   {head, 1},
                   {head + Bytes({0x00, 0x00, 0x00, 0xF4}), 2},
                   {head + Bytes({0x00, 0x00, 0x00, 0xFF}), 2},
                   {head + Bytes({0x00, 0x00, 0x00, 0xF0}), 0},
                   {head + Bytes({0x00, 0x08, 0x00, 0xF4}), 2},
                   {head + Bytes({0x01}), 0},
                   {head + Bytes({0x80}), 0},
                   {head + Bytes({0x00, 0x01}), 0},
                   {head + Bytes({0x00, 0x10}), 0},
                   {head + Bytes({0x00, 0x00, 0x01}), 0},
                   {head + Bytes({0x00, 0x00, 0x00, 0xF4, 0xFF}), 2},
                   {{0x00, 0x00, 0x00, 0xE0}, 0}};
    for (const auto& f : framing) {
        mutil::MByteBuffer b = bufferOf(f.bytes);
        EXPECT_EQ(f.kind, m.isASB(&b)) << testing::PrintToString(f.bytes);
    }

    const struct {
        Bytes bytes;
        int result, status;
    } decode[] = {
        {head + Bytes({0x00, 0x08, 0x00, 0xF4}), 1, 0x40000},
        {Bytes({0xB7, 0x16, 0x00, 0xF0, 0x00, 0x08, 0x00, 0xF4}), 1, 0x7E037},
        {Bytes({0x10, 0x00, 0x00, 0xF0, 0x00, 0x00, 0x00, 0xF4}), 1, 0x30},
        {head, 0, -1},
    };
    for (const auto& d : decode) {
        mutil::MByteBuffer b = bufferOf(d.bytes);
        int status = 77;
        EXPECT_EQ(d.result, m.parseASB(&b, &status)) << testing::PrintToString(d.bytes);
        EXPECT_EQ(d.status, status) << testing::PrintToString(d.bytes);
    }
}

TEST(KioskModel, TwoSTSideAsConstructed)
{
    Model_Vimba m;
    Model2ST* s = dynamic_cast<Model2ST*>(static_cast<ModelInfo*>(&m));
    ASSERT_NE(nullptr, s);
    EXPECT_EQ(1, s->get2STSettings(nullptr, nullptr, 0, nullptr));
    EXPECT_EQ(-1, s->attrRequestA);
    EXPECT_EQ(-1, s->messagesPending);
    EXPECT_EQ(-1, s->lineEnded);
    mutil::MByteBuffer out;
    EXPECT_TRUE(s->get2STPrintMode(1, &out)->isEmpty());
    EXPECT_TRUE(out.isEmpty());
}

} // namespace
