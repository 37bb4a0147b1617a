#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Model2ST.h"
#include "S_2ST_ESC.h"

namespace {

typedef std::vector<int> Bytes;

Bytes bytesOf(const mutil::MByteBuffer& b)
{
    Bytes v;
    for (int i = 0; i < b.length(); ++i)
        v.push_back(b.get(i));
    return v;
}

// The 2ST state on its own, as a kiosk model carries it.
class Kiosk2ST : public Model2ST {
public:
    Kiosk2ST() { setKioskDefaults(); }
    int get2STSettings(OposPrinter*, mutil::MByteBuffer*, int, const std::wstring*) override
    {
        return 1;
    }
};

Bytes selectionCommands()
{
    Bytes v;
    for (int k = 1; k <= 50; ++k) {
        v.push_back(0x1F);
        v.push_back(0x6A);
        v.push_back(k);
    }
    return v;
}

Bytes concat(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(Model2ST, InitialKioskStateSendsNothing)
{
    Kiosk2ST s;
    mutil::MByteBuffer out;
    out.append(0xAA);
    mutil::MBufClassRef<mutil::MByteBuffer> r = s.get2STPrintMode(1, &out);
    ASSERT_TRUE(r.IsSet());
    EXPECT_TRUE(bytesOf(*r).empty());
    EXPECT_EQ(Bytes({0xAA}), bytesOf(out));
    EXPECT_EQ(-1, s.lineEnded);
    EXPECT_EQ(-1, s.imageNumber);
    EXPECT_EQ(60u, s.macroTexts.size());
    EXPECT_EQ(51u, s.selections.size());
}

TEST(Model2ST, ModeTwoSendsModeSelectionsAndOptionsOnce)
{
    Kiosk2ST s;
    s.mode2ST = 2;
    mutil::MByteBuffer out;
    Bytes r = bytesOf(*s.get2STPrintMode(1, &out));
    EXPECT_EQ(concat(concat(Bytes({0x1F, 0x60, 0x02}), selectionCommands()),
                     Bytes({0x1F, 0x61, 0x00})),
              r);
    EXPECT_EQ(Bytes({0x1F, 0x64, 0x00}), bytesOf(out));
    EXPECT_EQ(-1, s.option61);
    EXPECT_EQ(-1, s.option64);
    EXPECT_EQ(2, s.sentMode2ST);

    mutil::MByteBuffer out2;
    EXPECT_EQ(selectionCommands(), bytesOf(*s.get2STPrintMode(1, &out2)));
    EXPECT_TRUE(out2.isEmpty());
}

TEST(Model2ST, ModeBackToZeroSendsOnlyTheMode)
{
    Kiosk2ST s;
    s.sentMode2ST = 1;
    mutil::MByteBuffer out;
    EXPECT_EQ(Bytes({0x1F, 0x60, 0x00}), bytesOf(*s.get2STPrintMode(1, &out)));
    EXPECT_TRUE(out.isEmpty());
    EXPECT_EQ(0, s.sentMode2ST);
}

TEST(Model2ST, MacroTextsGoToOutOnceUpToTheirEnd)
{
    Kiosk2ST s;
    s.mode2ST = 1;
    s.sentMode2ST = 1;
    s.option61 = s.option64 = -1;
    s.selections.assign(51, -1);
    s.macroTexts[3] = L"AB";
    s.macroTexts[7] = std::wstring(L"C\0D", 3);
    mutil::MByteBuffer out;
    EXPECT_TRUE(bytesOf(*s.get2STPrintMode(1, &out)).empty());
    EXPECT_EQ(Bytes({0x1F, 0x6B, 3, 'A', 'B', 0, 0x1F, 0x6B, 7, 'C', 0}), bytesOf(out));
    EXPECT_TRUE(s.macroTexts[3].empty());
    EXPECT_TRUE(s.macroTexts[7].empty());
}

TEST(Model2ST, NullOutKeepsItsCommandsPending)
{
    Kiosk2ST s;
    s.mode2ST = 2;
    s.macroTexts[0] = L"X";
    s.attrRequestC = 1;
    Bytes r = bytesOf(*s.get2STPrintMode(1, nullptr));
    EXPECT_EQ(3u + 150u + 3u, r.size());
    EXPECT_EQ(0, s.option64);
    EXPECT_EQ(1, s.attrRequestC);
    EXPECT_EQ(L"X", s.macroTexts[0]);
}

struct AttrCase {
    int reqA, reqB, reqC;
    int stA, stB, stC;
    int byte;
    int afterReqA, afterReqB, afterReqC;
    int afterStA, afterStB, afterStC;
};

TEST(Model2ST, AttributeRequestsApplyOneAtATime)
{
    const AttrCase cases[] = {
        // C on with A = 0, B = 1: 4*0 + 2*1 + 1; A and B stay pending
        {1, 1, 1, 0, 1, 0, 0x03, 1, 1, -1, 0, 1, 1},
        {-1, 1, -1, 1, 0, 0, 0x05, -1, -1, -1, 1, 1, 0},
        {1, -1, -1, 0, 0, 1, 0x06, -1, -1, -1, 1, 0, 1},
        // an off request clears all three
        {0, -1, 0, 1, 1, 1, 0x03, -1, -1, -1, 0, 1, 1},
        // an on request wins over an earlier off request
        {0, 1, 0, 1, 0, 1, 0x07, 0, -1, 0, 1, 1, 1},
        {-1, 0, 0, 1, 1, 1, 0x05, -1, -1, -1, 1, 1, 0},
        {-1, 0, -1, 1, 1, 1, 0x06, -1, -1, -1, 1, 0, 1},
        // a request that matches nothing sends 00 and stays
        {5, -1, -1, 1, 1, 1, 0x00, 5, -1, -1, 1, 1, 1},
    };
    for (const AttrCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "req " << c.reqA << c.reqB << c.reqC);
        Kiosk2ST s;
        s.mode2ST = 1;
        s.sentMode2ST = 1;
        s.option64 = -1;
        s.attrRequestA = c.reqA;
        s.attrRequestB = c.reqB;
        s.attrRequestC = c.reqC;
        s.attrStateA = c.stA;
        s.attrStateB = c.stB;
        s.attrStateC = c.stC;
        mutil::MByteBuffer out;
        s.get2STPrintMode(1, &out);
        EXPECT_EQ(Bytes({0x1F, 0x66, c.byte}), bytesOf(out));
        EXPECT_EQ(c.afterReqA, s.attrRequestA);
        EXPECT_EQ(c.afterReqB, s.attrRequestB);
        EXPECT_EQ(c.afterReqC, s.attrRequestC);
        EXPECT_EQ(c.afterStA, s.attrStateA);
        EXPECT_EQ(c.afterStB, s.attrStateB);
        EXPECT_EQ(c.afterStC, s.attrStateC);
    }
}

TEST(Model2ST, MessagesSentWhereTextAndFlagsMatch)
{
    Kiosk2ST s;
    s.mode2ST = 3;
    s.sentMode2ST = 3;
    s.option64 = -1;
    s.messagesPending = 1;
    s.messageTexts.x[0] = s.messageAttrs.x[0] = 1;
    s.messageTexts.y[1] = s.messageAttrs.y[1] = 1;
    s.messageTexts.y[0] = 1;  // attrs y[0] stays -1: position (0,0) is not sent
    s.messageTexts.text[0][0].replace(0, 2, L"NO");
    s.messageTexts.text[0][1].replace(0, 2, L"HI");
    s.messageAttrs.z[0][1] = 1111;
    s.messageTexts.x[2] = s.messageAttrs.x[2] = 1;  // (2,1) has no text
    mutil::MByteBuffer out;
    s.get2STPrintMode(1, &out);
    EXPECT_EQ(Bytes({0x1F, 0x65, 1, 0x56, 'H', 'I', 0}), bytesOf(out));
    EXPECT_EQ(-1, s.messagesPending);
}

TEST(Model2ST, AttributeCodePacking)
{
    const struct {
        int code;
        int byte;
    } cases[] = {{0, 0x00},    {1, 0x04},    {40, 0x01},   {44, 0x09},   {1040, 0x02}, {1111, 0x56},
                 {4444, 0xA9}, {5555, 0xFE}, {5556, 0x00}, {-1, 0x00},   {10, 0x10},   {100, 0x40},
                 {400, 0x80},  {4000, 0x20}, {1000, 0x02}, {5, 0x0C}};
    for (const auto& c : cases)
        EXPECT_EQ(c.byte, Model2ST::calMsgAttrValue(c.code, 4000, 1000, 400, 100, 40, 10, 4, 1))
            << c.code;
}

TEST(Model2ST, MessageTextRecordKeepsOneHundredCharacters)
{
    DPMODE_ESC_2_4_X_Y_TEXT t;
    EXPECT_EQ(100u, t.text[2][1].size());
    t.text[0][0] = L"ABCDE";
    t.text[1][0] = std::wstring(150, L'x');
    t.x[1] = 1;
    t.SetDataInit();
    EXPECT_EQ(std::wstring(L"ABCDE") + std::wstring(95, L'\0'), t.text[0][0]);
    EXPECT_EQ(std::wstring(100, L'x'), t.text[1][0]);
    EXPECT_EQ(-1, t.x[1]);

    DPMODE_ESC_2_3_X_Y_Z z;
    z.z[2][1] = 5;
    z.y[0] = 1;
    z.SetDataInit();
    EXPECT_EQ(-1, z.z[2][1]);
    EXPECT_EQ(-1, z.y[0]);
}

TEST(Model2ST, EscapeRecordDefaultsAndCopies)
{
    S_2ST_ESC e;
    const int ints[] = {e.n[0],
                        e.n[1],
                        e.n[2],
                        e.threeMsgFormat.n[0],
                        e.threeMsgFormat.n[1],
                        e.threeMsgFormat.n[2],
                        e.threeMsgString.n[0],
                        e.threeMsgString.n[1],
                        e.backImage.n,
                        e.macroString.n,
                        e.param1,
                        e.param2};
    for (int v : ints)
        EXPECT_EQ(9999, v);
    EXPECT_TRUE(e.threeMsgString.text.empty());
    EXPECT_TRUE(e.backImage.fileName.empty());
    EXPECT_TRUE(e.macroString.text.empty());

    e.macroString.text.set("hello");
    S_2ST_ESC copy(e);
    EXPECT_STREQ("hello", copy.macroString.text.c_str());
    EXPECT_NE(e.macroString.text.c_str(), copy.macroString.text.c_str());
    copy.macroString.text.set("other");
    EXPECT_STREQ("hello", e.macroString.text.c_str());

    S_2ST_ESC assigned;
    assigned = e;
    EXPECT_STREQ("hello", assigned.macroString.text.c_str());
    EXPECT_NE(e.macroString.text.c_str(), assigned.macroString.text.c_str());
}

TEST(Model2ST, EscapeTextsAreCutToTheirBuffers)
{
    S_2ST_ESC e;
    e.threeMsgString.text.set(std::string(300, 'a').c_str());
    EXPECT_EQ(99u, e.threeMsgString.text.length());
    e.backImage.fileName.set(std::string(1000, 'f'));
    EXPECT_EQ(259u, e.backImage.fileName.length());
    e.macroString.text.set(static_cast<const char*>(nullptr));
    EXPECT_TRUE(e.macroString.text.empty());
    // The neighbouring fields are untouched.
    EXPECT_EQ(9999, e.macroString.n);
    EXPECT_EQ(9999, e.param1);
}

} // namespace
